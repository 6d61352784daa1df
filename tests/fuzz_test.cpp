// Bounded, seeded fuzzing. Each program gets a few hundred generated inputs
// (and the fixed cases below) on a pipe, with SIGINTs at random moments and
// its pauses sped up, and must end as it is meant to: status 0 with the
// finished line last, or killed by SIGINT before it could open a dialogue;
// nothing on stderr (where the sanitizers report), no crash, no hang.
//
// The programs run without a terminal: stdin, stdout and stderr are pipes.
// After the input, SIGINTs keep coming every two milliseconds, so that each
// opens a menu that reads on until the input is used up, and the end of
// input ends the program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "driver/preload_path.h"
#include "sanitized.h"
#include "texts.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A run takes milliseconds; the longest, with halving runs of two thousand
// passes, a few hundred, and on a loaded machine, where each pass waits for
// a processor, seconds. So a run fails as hung only when it has been silent
// for `silence` (a busy run writes a line every pass), or at `deadline`.
constexpr auto budget = 8s;             // per program
constexpr auto sanitized_budget = 18s;  // with a sanitizer (sanitized.h)
constexpr auto silence = 10s;
constexpr auto deadline = 120s;  // per run
constexpr int generated_inputs = 300;
// Ten-second pauses take 100 µs: halving runs of a thousand passes stay
// short, and a pause is still a real wait for a SIGINT to land in.
constexpr int clock_factor = 100000;

using texts::finished;
using texts::prompt;

std::string without_line_end(const std::string& text) { return text.substr(0, text.size() - 1); }

// Texts that only a program with its handler installed writes: a SIGINT
// after one of them must not kill it. The menus' question opens both menus.
std::vector<std::string> installed_markers(const std::string& program) {
    std::vector<std::string> m = {texts::received, without_line_end(texts::title)};
    if (program == "rootstep" || program == "rootstep_x")
        m.push_back(without_line_end(texts::waiting));
    // The approximation line up to its number.
    if (program == "rootloop_slow") m.push_back(without_line_end(texts::approx("")));
    return m;
}

std::string escape(std::string_view text, size_t limit = 400) {
    std::string s;
    for (size_t i = 0; i < text.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
            s += "\\n";
        else if (c == '\\')
            s += "\\\\";
        else if (c == '"')
            s += "\\\"";
        else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        } else
            s += static_cast<char>(c);
    }
    if (text.size() > limit) s += "... (" + std::to_string(text.size()) + " bytes)";
    return s;
}

struct Outcome {
    bool ended = false;
    Clock::duration took{};
    int status = 0;
    bool marker_seen = false;
    size_t out_size = 0;
    std::string tail;  // the last few KiB of stdout
    std::string err;
};

// When the SIGINTs come, counted from the prompt's arrival: a few at random
// moments, then one every 2 ms from `finale` on.
struct Schedule {
    std::vector<std::chrono::microseconds> at;
    std::chrono::microseconds finale;
};

std::string describe(const Schedule& s) {
    std::string text = "SIGINT at";
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on
    // a "literal" + std::string.
    for (auto t : s.at) {
        text += ' ';
        text += std::to_string(t.count()) + " µs";
    }
    return text + ", then every 2 ms from " + std::to_string(s.finale.count()) + " µs";
}

class Runner {
  public:
    explicit Runner(const std::string& program)
        : path_(std::string(PROGRAMS_DIR) + "/" + program), markers_(installed_markers(program)) {
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            if (entry.starts_with("LD_PRELOAD=") || entry.starts_with("FAST_CLOCK_FACTOR=") ||
                entry.starts_with("ASAN_OPTIONS=") || entry.starts_with("UBSAN_OPTIONS="))
                continue;
            env_.emplace_back(entry);
        }
        env_.push_back("LD_PRELOAD=" +
                       pty::preload_path(std::string(SUPPORT_DIR) + "/libfast_clock.so"));
        env_.push_back("FAST_CLOCK_FACTOR=" + std::to_string(clock_factor));
        // The preload library has no ASan of its own. The strings are made
        // in place: GCC 12's LTO takes a moved temporary for a read past its
        // short-string buffer (-Wstringop-overread).
        env_.emplace_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1");
        env_.emplace_back("UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1");
        for (auto& e : env_) envp_.push_back(e.data());
        envp_.push_back(nullptr);
    }

    Outcome run(const std::string& input, const Schedule& schedule) {
        Outcome o;
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return o;
        }
        std::string argv0 = path_;
        char* argv[] = {argv0.data(), nullptr};
        const pid_t pid = fork();
        if (pid == 0) {
            // No terminal, default signal handling, nothing blocked.
            setsid();
            for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            execve(argv[0], argv, envp_.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        int to_child = in[1];
        int from_child[2] = {out[0], err[0]};
        for (int fd : {to_child, from_child[0], from_child[1]})
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));

        const auto started = Clock::now();
        last_output = started;
        std::optional<Clock::time_point> prompted;
        size_t written = 0;
        size_t next_signal = 0;
        auto next_finale = schedule.finale;
        std::string carry;  // end of the output read so far, for markers cut in two
        if (input.empty()) {
            close(to_child);
            to_child = -1;
        }

        while (!o.ended) {
            const auto now = Clock::now();
            if (now - started > deadline || now - last_output > silence) break;
            // SIGINTs that are due. The loop ends once the child is reaped, so
            // its pid is still its own whenever it is signalled.
            if (prompted) {
                const auto since =
                    std::chrono::duration_cast<std::chrono::microseconds>(now - *prompted);
                while (next_signal < schedule.at.size() && schedule.at[next_signal] <= since) {
                    kill(pid, SIGINT);
                    ++next_signal;
                }
                if (next_finale <= since) {
                    kill(pid, SIGINT);
                    next_finale = since + 2000us;
                }
            }
            pollfd fds[4];
            nfds_t n = 0;
            fds[n++] = {pidfd, POLLIN, 0};
            for (int fd : from_child)
                if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
            if (to_child >= 0) fds[n++] = {to_child, POLLOUT, 0};
            poll(fds, n, 1);

            if (to_child >= 0) {
                const ssize_t w = write(to_child, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                if ((w < 0 && errno != EAGAIN) || written == input.size()) {
                    close(to_child);  // end of input; EPIPE: the program has gone
                    to_child = -1;
                }
            }
            read_output(from_child[0], o, carry, &prompted);
            read_output(from_child[1], o, carry, nullptr);
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                o.ended = true;
                o.status = status;
            }
        }
        o.took = Clock::now() - started;
        if (!o.ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &o.status, 0);
        }
        // What the program wrote before it ended.
        for (int i = 0; i < 2; ++i) {
            fcntl(from_child[i], F_SETFL, fcntl(from_child[i], F_GETFL) & ~O_NONBLOCK);
            read_output(from_child[i], o, carry, i == 0 ? &prompted : nullptr, true);
            close(from_child[i]);
        }
        if (to_child >= 0) close(to_child);
        close(pidfd);
        return o;
    }

  private:
    // Reads stdout (with `prompted`) or stderr; keeps the tail of stdout,
    // notes the markers and when the prompt came.
    void read_output(int fd, Outcome& o, std::string& carry,
                     std::optional<Clock::time_point>* prompted, bool to_end = false) {
        char buf[65536];
        for (;;) {
            const ssize_t r = read(fd, buf, sizeof buf);
            if (r <= 0) return;
            const std::string_view chunk(buf, static_cast<size_t>(r));
            if (!prompted) {
                if (o.err.size() < 65536) o.err.append(chunk);
                continue;
            }
            o.out_size += chunk.size();
            last_output = Clock::now();
            if (!*prompted && o.out_size >= prompt.size()) *prompted = Clock::now();
            carry.append(chunk);
            for (const auto& m : markers_)
                if (carry.find(m) != std::string::npos) o.marker_seen = true;
            if (carry.size() > 256) carry.erase(0, carry.size() - 256);
            o.tail.append(chunk);
            if (o.tail.size() > 8192) o.tail.erase(0, o.tail.size() - 4096);
            if (!to_end) return;
        }
    }

    Clock::time_point last_output;
    std::string path_;
    std::vector<std::string> markers_;
    std::vector<std::string> env_;
    std::vector<char*> envp_;
};

// Empty when the run ended as the programs are meant to end.
std::string judge(const std::string& program, const Outcome& o) {
    if (!o.ended)
        return "did not end: silent for " + std::to_string(silence.count()) + " s or running for " +
               std::to_string(deadline.count()) + " s (a hang or a spin)";
    if (!o.err.empty()) return "wrote to stderr: \"" + escape(o.err, 4000) + "\"";
    if (WIFEXITED(o.status)) {
        if (WEXITSTATUS(o.status) != 0)
            return "exited with status " + std::to_string(WEXITSTATUS(o.status));
        if (!o.tail.ends_with(finished)) return "exited 0 without the finished line last";
        return "";
    }
    if (WIFSIGNALED(o.status) && WTERMSIG(o.status) == SIGINT) {
        // rootloop installs its handler as soon as the task is read: any
        // output after the prompt comes later.
        const bool installed =
            o.marker_seen || (program.starts_with("rootloop") && program != "rootloop_slow" &&
                              o.out_size > prompt.size());
        if (installed) return "killed by SIGINT with its handler installed";
        return "";
    }
    return std::string("killed by signal ") + std::to_string(WTERMSIG(o.status)) + " (" +
           (sigabbrev_np(WTERMSIG(o.status)) ? sigabbrev_np(WTERMSIG(o.status)) : "?") + ")";
}

// ---- inputs ----

// Inputs that once failed, or that are worth running every time: the odd
// numbers, broken text, and lines of a megabyte.
std::vector<std::string> fixed_cases() {
    return {
        "",
        "nan 10 0.001\n",
        "0 nan 1\n",
        "0 10 nan\n",
        "-nan 10 1\nC\n",
        "inf 10 1\n",
        "-inf inf 0\nC\nC\n",
        "-0 0 0\n",
        "1e308 -1e308 0\nC\n",
        "-1e308 1e308 1e-320\nC\n",
        "0x1p3 0x1p4 0x1p-3\nC\n",
        "0,5 10 0.001\n",
        "1e-320 1e-320 0\n",
        "0 10 0.001\nR nan inf\nC\n",
        "0 10 0\nR -inf inf\nC\nC\n",
        "0 10 0\nr 1e308 -1e308\nc\n",
        "\xff\xfe\xc3\x28 \xc0\x80 \xed\xa0\x80\n",
        "С А Р\n\xd0\n",
        "0 10 0\nCCCCCCCCCC",
        "0 10 0.5\n\xff\xff\n",
        "1" + std::string(1 << 20, '0') + " 10 0.5\n",
        "0" + std::string(1 << 20, ' ') + "10 0.5\nC\n",
    };
}

class Generator {
  public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::string input() {
        std::string s;
        if (below(10) < 8) {  // mostly a task first, so that the search starts
            s += number() + gap() + number() + gap() + number();
            s += below(4) ? "\n" : gap();
        }
        const int tokens = below(13);
        for (int i = 0; i < tokens; ++i) {
            switch (below(10)) {
                case 0:
                case 1:
                case 2:
                    s += pick(letters);
                    break;
                case 3:
                case 4:
                    s += number();
                    break;
                case 5:
                    s += pick(broken);
                    break;
                case 6: {
                    const int bytes = 1 + below(6);
                    for (int j = 0; j < bytes; ++j) s += static_cast<char>(below(256));
                    break;
                }
                default:
                    s += gap();
            }
        }
        return s;
    }

    Schedule schedule() {
        Schedule s;
        const int early = below(4);
        for (int i = 0; i < early; ++i) s.at.emplace_back(below(5000));
        std::sort(s.at.begin(), s.at.end());
        s.finale = std::chrono::microseconds(below(10000));
        return s;
    }

  private:
    static constexpr const char* numbers[] = {"0",
                                              "10",
                                              "-10",
                                              "6",
                                              "1",
                                              "0.5",
                                              "16",
                                              "-4",
                                              "4",
                                              "8",
                                              "20",
                                              "0.001",
                                              "nan",
                                              "-nan",
                                              "inf",
                                              "-inf",
                                              "infinity",
                                              "NAN",
                                              "-0",
                                              "0x1p3",
                                              "0x1.8p-2",
                                              "1e308",
                                              "-1e308",
                                              "1e-320",
                                              "4.9e-324",
                                              "1e400",
                                              "-1e400",
                                              "0,5",
                                              "10,25",
                                              "1e",
                                              "+",
                                              "-",
                                              ".",
                                              "0x",
                                              "1.7976931348623157e308",
                                              "2.2250738585072014e-308",
                                              "00000000000000000000016",
                                              "1e+",
                                              "--1"};
    static constexpr const char* letters[] = {"C", "A", "R", "c",    "a",    "r",  "С",
                                              "А", "Р", "x", "\x04", "\x03", "CC", "R\n"};
    static constexpr const char* broken[] = {"\xff",     "\xfe\xff",     "\xc3",
                                             "\xc0\x80", "\xed\xa0\x80", "\xf8\x88\x80\x80\x80",
                                             "\x80\x80", "\xe2\x82",     "\xd0"};
    static constexpr const char* gaps[] = {" ", "  ", "\n", "\t", "\r\n", "", "\n\n", "\v"};

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    template <size_t N>
    std::string pick(const char* const (&list)[N]) {
        return list[below(static_cast<int>(N))];
    }
    std::string gap() { return pick(gaps); }
    std::string number() {
        char buf[64];
        switch (below(7)) {
            case 0:
                std::snprintf(buf, sizeof buf, "%.17g",
                              std::uniform_real_distribution<double>(-100, 100)(rng_));
                return buf;
            case 1:
                return std::to_string(below(61) - 30);
            default:
                return pick(numbers);
        }
    }

    std::mt19937 rng_;
};

// ---- the test ----

class Fuzz : public ::testing::TestWithParam<const char*> {};

TEST_P(Fuzz, EndsAsDescribed) {
    const std::string program = GetParam();
    signal(SIGPIPE, SIG_IGN);  // a program may end before it has read all
    Runner runner(program);
    // One seed for all programs, so that a failure is found again by name.
    Generator gen(20240611);
    const auto allowed = sanitizers_in(std::string(PROGRAMS_DIR) + "/" + program).empty()
                             ? budget
                             : sanitized_budget;
    const auto start = Clock::now();
    int runs = 0;
    int failures = 0;
    int killed_early = 0;  // by a SIGINT before the handler was installed
    Clock::duration longest{};

    auto check = [&](const std::string& input, const Schedule& schedule, const std::string& what) {
        const Outcome o = runner.run(input, schedule);
        ++runs;
        longest = std::max(longest, o.took);
        if (o.ended && WIFSIGNALED(o.status) && WTERMSIG(o.status) == SIGINT) ++killed_early;
        const std::string problem = judge(program, o);
        if (problem.empty()) return;
        ++failures;
        ADD_FAILURE() << program << " " << what << ": " << problem << "\ninput: \"" << escape(input)
                      << "\"\n"
                      << describe(schedule) << "\noutput ends: \""
                      << escape(o.tail.substr(o.tail.size() > 600 ? o.tail.size() - 600 : 0), 600)
                      << "\"\nKeep this input in fixed_cases().";
    };

    const Schedule calm{{}, 5000us};
    const Schedule early{{300us}, 1000us};
    int index = 0;
    // A program that fails often fails the same way: a few reports are
    // enough, and each hung run has cost seconds.
    constexpr int enough = 3;
    for (const auto& input : fixed_cases()) {
        if (failures >= enough) break;
        check(input, calm, "fixed case " + std::to_string(index));
        check(input, early, "fixed case " + std::to_string(index));
        ++index;
    }
    int generated = 0;
    for (; generated < generated_inputs && failures < enough; ++generated) {
        if (Clock::now() - start > allowed) break;
        const std::string input = gen.input();
        const Schedule schedule = gen.schedule();
        check(input, schedule, "generated input " + std::to_string(generated));
    }
    const auto took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "%s: %d runs (%d generated inputs) in %.1f s, the longest %.0f ms; "
        "%d ended by SIGINT before the handler\n",
        program.c_str(), runs, generated, took,
        std::chrono::duration<double, std::milli>(longest).count(), killed_early);
    RecordProperty("runs", runs);
}

// ROOTFIND_PROGRAMS: every program's name, from the build.
INSTANTIATE_TEST_SUITE_P(Programs, Fuzz, ::testing::Values(ROOTFIND_PROGRAMS),
                         [](const auto& p) { return std::string(p.param); });

}  // namespace
