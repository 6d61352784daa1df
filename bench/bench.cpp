// Measures what a user of the programs feels, beside the floor of this
// machine, and prints one table:
//   - interrupt latency: from the interrupt character written to the
//     terminal to the program's first byte of answer;
//   - idle cost: CPU time and wake-ups while a program waits;
//   - timekeeping: how far rootloop's progress lines stray from whole
//     seconds;
//   - footprint: time to the first prompt and peak resident memory.
// Every program runs on a pseudo-terminal of its own, as under a user.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "messages.h"
#include "pauses.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string programs_dir = BENCH_PROGRAMS_DIR;
const std::string tools_dir = BENCH_TOOLS_DIR;

// The programs' texts as the terminal shows them: puts ends a line with \n.
const std::string prompt = msg_enter_task;
const std::string waiting = std::string(msg_waiting) + "\n";
const std::string single_letter_menu = std::string(msg_menu) + "\n";
const std::string two_key_choices = std::string(msg_menu_options) + "\n";
// rootloop's progress line of a pass on [0, 10].
const std::string rootloop_line = [] {
    char line[64];
    std::snprintf(line, sizeof line, fmt_bounds, 0.0, 10.0);
    return std::string(line);
}();

// The benchmark runs on one processor and every program it starts on
// another, the same for all: where a process wakes up (an idle core nearby
// or far off) changes its latency by tens of microseconds, more than the
// differences measured here.
cpu_set_t bench_cpu, program_cpu;
bool pinned = false;

void pin_processors() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    int chosen[2] = {-1, -1};
    for (int cpu = 0, found = 0; cpu < CPU_SETSIZE && found < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) chosen[found++] = cpu;
    if (chosen[1] < 0) return;  // one processor: nothing to choose
    CPU_ZERO(&bench_cpu);
    CPU_SET(chosen[0], &bench_cpu);
    CPU_ZERO(&program_cpu);
    CPU_SET(chosen[1], &program_cpu);
    pinned = sched_setaffinity(0, sizeof bench_cpu, &bench_cpu) == 0;
}

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A program on a pseudo-terminal of its own, with the kernel's default
// modes except that a Ctrl+C is not echoed as "^C".
class Child {
  public:
    explicit Child(const std::string& path) : path_(path) {
        termios modes{};
        int m = -1, s = -1;
        if (openpty(&m, &s, nullptr, nullptr, nullptr) != 0) throw Failure("openpty failed");
        tcgetattr(s, &modes);
        close(m);
        close(s);
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        std::string argv0 = path;
        char* argv[] = {argv0.data(), nullptr};
        pid_ = forkpty(&master_, nullptr, &modes, &size);
        if (pid_ < 0) throw Failure("forkpty failed");
        if (pid_ == 0) {
            if (pinned) sched_setaffinity(0, sizeof program_cpu, &program_cpu);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            signal(SIGINT, SIG_DFL);
            execve(argv[0], argv, environ);
            _exit(127);
        }
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& output() const { return out_; }

    // Reads what is there now, without waiting.
    void drain() {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return;
            append(buf, static_cast<size_t>(n));
        }
    }

    // Waits at most until `deadline` for more output; true if some came.
    bool pump(Clock::time_point deadline) {
        const size_t before = out_.size();
        for (;;) {
            drain();
            if (out_.size() != before) return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{master_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
            if (fd.revents & (POLLHUP | POLLERR) && !(fd.revents & POLLIN))
                throw Failure(path_ + " closed the terminal; output so far: " + out_);
        }
    }

    // Waits until `text` stands in the output at or after `from`; returns
    // the position after it.
    size_t wait_for(std::string_view text, size_t from = 0,
                    std::chrono::milliseconds timeout = 10s) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            const size_t at = out_.find(text, from);
            if (at != std::string::npos) return at + text.size();
            if (!pump(deadline))
                throw Failure(path_ + ": timed out waiting for \"" + std::string(text) +
                              "\"; output so far: " + out_);
        }
    }

    void type(std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = write(master_, text.data(), text.size());
            if (n > 0)
                text.remove_prefix(static_cast<size_t>(n));
            else if (errno != EINTR && errno != EAGAIN)
                throw Failure("write to the terminal failed");
        }
    }

    // Writes the interrupt character and times the first byte of the answer.
    // Output still pending must have been read before: an interrupt discards
    // unread terminal output.
    double time_interrupt() {
        termios modes{};
        tcgetattr(master_, &modes);
        const char intr = static_cast<char>(modes.c_cc[VINTR]);
        const size_t before = out_.size();
        const auto start = Clock::now();
        type(std::string_view(&intr, 1));
        const auto deadline = start + 5s;
        for (;;) {
            pollfd fd{master_, POLLIN, 0};
            poll(&fd, 1, 100);
            drain();
            if (out_.size() != before) return micros(Clock::now() - start);
            if (Clock::now() > deadline) throw Failure(path_ + " does not answer Ctrl+C");
        }
    }

  private:
    void append(const char* data, size_t size) {
        // Programs write "\n"; the terminal turns it into "\r\n". With echo on
        // and ECHOCTL off the terminal itself echoes the interrupt character as
        // it is, before the program can answer: that byte is not the answer.
        for (size_t i = 0; i < size; ++i)
            if (data[i] != '\r' && data[i] != '\x03') out_ += data[i];
    }

    std::string path_;
    pid_t pid_ = -1;
    int master_ = -1;
    std::string out_;
};

// ---- figures ----

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    // Nearest rank.
    const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

std::string fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

struct Row {
    std::string measure, subject, figure, floor, ratio, target, verdict;
};

std::vector<Row> table;

void add_row(Row row) { table.push_back(std::move(row)); }

std::string verdict(bool met) { return met ? "met" : "MISSED"; }

// ---- interrupt latency ----

std::mt19937 rng(20240601);  // seeded: the same pauses between presses every run

// A pause before each press, so that the program is settled in its wait
// and presses do not fall on a fixed phase of anything.
void settle() {
    std::uniform_int_distribution<int> ms(10, 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms(rng)));
}

// One program answering Ctrl+C again and again, brought back to its wait
// after each answer.
struct Responder {
    enum class Kind { floor, single_letter, two_key } kind;
    const char* name;
    std::unique_ptr<Child> child;
    size_t pos = 0;  // output read up to the wait
    std::vector<double> samples;

    // Starts the program and brings it into the wait where it is pressed:
    // the floor waits at once; rootstep in its endless wait after a first
    // step (eps 0: the search never ends); rootloop in the pause of a pass on
    // [0, 10], where no bound ever moves, so that it never ends by itself.
    void start() {
        if (kind == Kind::floor) {
            child = std::make_unique<Child>(tools_dir + "/min_responder");
            pos = child->wait_for("ready\n");
            return;
        }
        child = std::make_unique<Child>(programs_dir +
                                        (kind == Kind::single_letter ? "/rootstep" : "/rootloop"));
        pos = child->wait_for(prompt);
        child->type("0 10 0\n");
        pos = child->wait_for(kind == Kind::single_letter ? waiting : rootloop_line, pos);
    }

    // One press; false if the program was not quietly waiting (a progress
    // line of rootloop came meanwhile), and then nothing is counted.
    bool press() {
        child->drain();
        const size_t before = child->output().size();
        if (before != pos) {
            pos = child->wait_for(rootloop_line, pos);
            return false;
        }
        samples.push_back(child->time_interrupt());
        std::string_view end = "!";
        if (kind == Kind::single_letter) end = single_letter_menu;
        if (kind == Kind::two_key) end = two_key_choices;
        pos = child->wait_for(end, before);
        if (kind != Kind::floor && child->output().compare(before, 1, "\n") != 0)
            throw Failure(std::string(name) + " answered oddly: " + child->output().substr(before));
        if (kind == Kind::floor) return true;
        // C: rootstep takes a step and waits again; rootloop's next pass
        // starts at once.
        child->type("C\n");
        pos = child->wait_for(kind == Kind::single_letter ? waiting : rootloop_line, pos);
        return true;
    }
};

// The three take turns, press by press, so that whatever else the machine
// does meanwhile falls on all of them alike.
void bench_latency(int samples) {
    std::fprintf(stderr, "interrupt latency: %d presses each ...\n", samples);
    Responder subjects[] = {
        {Responder::Kind::floor, "min_responder (floor)", {}, 0, {}},
        {Responder::Kind::single_letter, "rootstep (single-letter)", {}, 0, {}},
        {Responder::Kind::two_key, "rootloop (two-key)", {}, 0, {}},
    };
    for (auto& r : subjects) r.start();
    for (bool more = true; more;) {
        more = false;
        for (auto& r : subjects) {
            if (static_cast<int>(r.samples.size()) >= samples) continue;
            settle();
            r.press();
            more = more || static_cast<int>(r.samples.size()) < samples;
        }
    }
    const double floor_med = percentile(subjects[0].samples, 50);
    const double floor_p99 = percentile(subjects[0].samples, 99);
    const std::string floor_text = fixed(floor_med, 0) + " / " + fixed(floor_p99, 0);
    add_row({"interrupt latency, median / p99 (µs)", subjects[0].name, floor_text, "", "", "", ""});
    for (int i = 1; i < 3; ++i) {
        const auto& v = subjects[i].samples;
        const double med = percentile(v, 50);
        const double ratio = med / floor_med;
        add_row({"interrupt latency, median / p99 (µs)", subjects[i].name,
                 fixed(med, 0) + " / " + fixed(percentile(v, 99), 0), floor_text,
                 fixed(ratio, 2) + "x", "median <= 1.5x floor", verdict(ratio <= 1.5)});
    }
}

// ---- idle cost ----

struct Usage {
    double cpu_ms = 0;
    long long voluntary = 0;
    long long involuntary = 0;
};

Usage usage_of(pid_t pid) {
    Usage u;
    const std::string dir = "/proc/" + std::to_string(pid);
    // Nanoseconds on the CPU; finer than the clock ticks of /proc/<pid>/stat.
    std::ifstream sched(dir + "/schedstat");
    unsigned long long ns = 0;
    if (sched >> ns) {
        u.cpu_ms = static_cast<double>(ns) / 1e6;
    } else {
        std::ifstream stat(dir + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::string field;
        for (int i = 0; i < 11; ++i) fields >> field;
        unsigned long long utime = 0, stime = 0;
        fields >> utime >> stime;
        u.cpu_ms =
            static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status(dir + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            u.voluntary = std::stoll(line.substr(line.find(':') + 1));
        else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            u.involuntary = std::stoll(line.substr(line.find(':') + 1));
    }
    return u;
}

struct Idler {
    std::string name;
    std::unique_ptr<Child> child;
    Usage start;
};

// Runs `during` (the timekeeping, which only reads one other program) while
// the idle programs are watched, then waits out the rest of the span.
void bench_idle(int seconds, void (*during)(int), int passes) {
    std::fprintf(stderr, "idle cost: %d s, with the timekeeping run meanwhile ...\n", seconds);
    std::vector<Idler> idlers;

    {
        auto c = std::make_unique<Child>(tools_dir + "/min_responder");
        c->wait_for("ready\n");
        idlers.push_back({"min_responder, sigwait (floor)", std::move(c), {}});
    }
    {
        auto c = std::make_unique<Child>(programs_dir + "/rootstep");
        size_t pos = c->wait_for(prompt);
        c->type("0 10 0\n");
        c->wait_for(waiting, pos);
        idlers.push_back({"rootstep, endless wait", std::move(c), {}});
    }
    {
        auto c = std::make_unique<Child>(programs_dir + "/rootstep");
        size_t pos = c->wait_for(prompt);
        c->type("0 10 0\n");
        pos = c->wait_for(waiting, pos);
        c->drain();
        c->time_interrupt();
        c->wait_for(single_letter_menu, pos);
        idlers.push_back({"rootstep, single-letter menu", std::move(c), {}});
    }
    {
        auto c = std::make_unique<Child>(programs_dir + "/rootloop");
        size_t pos = c->wait_for(prompt);
        c->type("0 10 0\n");
        pos = c->wait_for(rootloop_line, pos);
        c->drain();
        c->time_interrupt();
        c->wait_for(two_key_choices, pos);
        idlers.push_back({"rootloop, two-key menu", std::move(c), {}});
    }

    const auto begin = Clock::now();
    for (auto& i : idlers) i.start = usage_of(i.child->pid());
    during(passes);
    std::this_thread::sleep_until(begin + std::chrono::seconds(seconds));
    const double span = std::chrono::duration<double>(Clock::now() - begin).count();
    for (auto& i : idlers) {
        i.child->drain();
        const Usage end = usage_of(i.child->pid());
        const double cpu = end.cpu_ms - i.start.cpu_ms;
        const long long wakeups = end.voluntary - i.start.voluntary;
        const double per_second = static_cast<double>(wakeups) / span;
        const bool is_floor = i.name.find("floor") != std::string::npos;
        add_row({"idle " + fixed(span, 0) + " s: CPU ms, wake-ups (/s)", i.name,
                 fixed(cpu, 3) + " ms, " + std::to_string(wakeups) + " (" + fixed(per_second, 2) +
                     "/s)",
                 "", "", is_floor ? "" : "CPU < 1 ms, <= 1 wake-up/s",
                 is_floor ? "" : verdict(cpu < 1.0 && per_second <= 1.0)});
    }
}

// ---- timekeeping ----

// rootloop at real time on [0, 20] with eps 0 (52 passes): the arrival of
// each progress line, against whole passes (rootloop_pause_seconds) after
// the first.
void bench_timekeeping(int passes) {
    Child c(programs_dir + "/rootloop");
    size_t pos = c.wait_for(prompt);
    c.type("0 20 0\n");
    pos = c.wait_for("0 20 0\n", pos);  // the echo of the typed task
    std::vector<Clock::time_point> arrivals;
    while (static_cast<int>(arrivals.size()) <= passes) {
        for (;;) {
            const size_t nl = c.output().find('\n', pos);
            if (nl != std::string::npos) {
                pos = nl + 1;
                break;
            }
            if (!c.pump(Clock::now() + 3s))
                throw Failure("rootloop stopped writing progress lines");
        }
        arrivals.push_back(Clock::now());
    }
    const double pass_ms = 1000.0 * rootloop_pause_seconds;
    double worst = 0;
    double worst_step = 0;
    double previous = 0;
    for (int k = 1; k <= passes; ++k) {
        const double off =
            micros(arrivals[static_cast<size_t>(k)] - arrivals[0]) / 1000.0 - pass_ms * k;
        worst = std::max(worst, std::fabs(off));
        worst_step = std::max(worst_step, std::fabs(off - previous));
        previous = off;
    }
    // Drift is what accumulates pass after pass; the worst single pass shows
    // the jitter of the machine on top of it.
    const double per_pass = previous / passes;
    add_row({"timekeeping, " + std::to_string(passes) + " passes (ms)", "rootloop",
             "drift " + fixed(per_pass, 3) + "/pass, line " + std::to_string(passes) + " off by " +
                 fixed(previous, 2) + ", worst line " + fixed(worst, 2) + ", worst pass " +
                 fixed(worst_step, 2),
             "", "", "drift < 2 ms/pass", verdict(std::fabs(per_pass) < 2.0)});
}

// ---- footprint ----

struct Start {
    double micros = 0;
    long kib = 0;
};

long peak_rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// From the start of the process to the whole prompt on the terminal; the
// peak resident memory then, while it waits for the line.
Start start_once(const std::string& path) {
    const auto begin = Clock::now();
    Child c(path);
    c.wait_for(prompt);
    Start s;
    s.micros = micros(Clock::now() - begin);
    s.kib = peak_rss_kib(c.pid());
    return s;
}

void bench_footprint(int starts) {
    std::fprintf(stderr, "footprint: %d starts each ...\n", starts);
    const std::string subjects[] = {tools_dir + "/min_prompt", programs_dir + "/rootstep",
                                    programs_dir + "/rootloop"};
    const char* names[] = {"min_prompt (floor)", "rootstep", "rootloop"};
    std::vector<double> times[3];
    long kib[3] = {0, 0, 0};
    for (int i = 0; i < starts; ++i) {
        for (int j = 0; j < 3; ++j) {  // interleaved, so that drifts of the machine hit all alike
            const Start s = start_once(subjects[j]);
            times[j].push_back(s.micros);
            kib[j] = std::max(kib[j], s.kib);
        }
    }
    const double floor_time = percentile(times[0], 50);
    for (int j = 0; j < 3; ++j) {
        const double t = percentile(times[j], 50);
        const std::string figure = fixed(t, 0) + " µs, " + std::to_string(kib[j]) + " KiB";
        if (j == 0) {
            add_row({"first prompt (median), peak RSS", names[j], figure, "", "", "", ""});
            continue;
        }
        const double rt = t / floor_time;
        const double rm = static_cast<double>(kib[j]) / static_cast<double>(kib[0]);
        add_row({"first prompt (median), peak RSS", names[j], figure,
                 fixed(floor_time, 0) + " µs, " + std::to_string(kib[0]) + " KiB",
                 fixed(rt, 2) + "x, " + fixed(rm, 2) + "x", "both <= 1.3x",
                 verdict(rt <= 1.3 && rm <= 1.3)});
    }
}

void print_table() {
    const std::vector<std::string> heads = {"measure", "subject", "figure", "floor",
                                            "ratio",   "target",  "result"};
    auto cells = [](const Row& r) {
        return std::vector<std::string>{r.measure, r.subject, r.figure, r.floor,
                                        r.ratio,   r.target,  r.verdict};
    };
    std::printf("| %s |\n",
                [&] {
                    std::string s;
                    for (size_t i = 0; i < heads.size(); ++i) s += (i ? " | " : "") + heads[i];
                    return s;
                }()
                    .c_str());
    std::printf("|");
    for (size_t i = 0; i < heads.size(); ++i) std::printf("---|");
    std::printf("\n");
    for (const auto& r : table) {
        std::string s;
        const auto c = cells(r);
        for (size_t i = 0; i < c.size(); ++i) s += (i ? " | " : "") + c[i];
        std::printf("| %s |\n", s.c_str());
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: rootfind_bench [--quick] [--presses N] [--idle-seconds N] [--passes N] "
                 "[--starts N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int presses = 250, idle_seconds = 30, passes = 20, starts = 50;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](int& into) {
            if (i + 1 >= argc) return false;
            into = std::atoi(argv[++i]);
            return into > 0;
        };
        if (arg == "--quick") {
            presses = 20;
            idle_seconds = 5;
            passes = 3;
            starts = 5;
        } else if (arg == "--presses") {
            if (!value(presses)) return usage();
        } else if (arg == "--idle-seconds") {
            if (!value(idle_seconds)) return usage();
        } else if (arg == "--passes") {
            if (!value(passes)) return usage();
        } else if (arg == "--starts") {
            if (!value(starts)) return usage();
        } else {
            return usage();
        }
    }
    // The terminal side of a child that has gone must not kill the bench.
    signal(SIGPIPE, SIG_IGN);
    pin_processors();
    try {
        bench_latency(presses);
        bench_idle(idle_seconds, bench_timekeeping, passes);
        bench_footprint(starts);
    } catch (const Failure& e) {
        std::fprintf(stderr, "rootfind_bench: %s\n", e.what());
        return 1;
    }
    print_table();
    return 0;
}
