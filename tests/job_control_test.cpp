// The programs under job control, run from real interactive shells on the
// terminal as a user runs them: stopped with Ctrl+Z, continued with fg or
// bg, killed as stopped jobs; and the two-key menu ended by every signal
// that ends a process. Echo must be on wherever the user is back at a
// shell, off again when the menu waits once more (on whatever terminal it
// reads: the controlling one, another one, or one of a program without a
// controlling terminal), and no answer or typed character may get lost.
// Pauses keep their planned end across a stop.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sanitized.h"
#include "scenario.h"
#include "shell_session.h"
#include "steps.h"
#include "texts.h"

namespace {

using namespace std::chrono_literals;
using namespace pty;
using namespace steps;
using namespace texts;
using Clock = std::chrono::steady_clock;

// SIGQUIT, SIGABRT and the faults would leave core files in the test's folder.
const bool cores_off = no_core_files();

// ---- the menu ended by a signal, on a terminal of its own ----
// The driver starts the program in a session of its own, whose terminal
// stop signals do nothing by default (an orphaned process group): a stop
// signal leaves the menu waiting, echo off, for the same answer, and so
// does a SIGCONT.

struct SignalCase {
    int sig;
    bool ends;  // else it is a stop signal, or SIGCONT
    bool sanitizer_handles = false;
};

// Every signal that ends a process by default and that this platform
// has: POSIX's, and the others where they are defined. A number that two
// names share is one case.
std::vector<SignalCase> signal_cases() {
    std::vector<SignalCase> cases;
    auto ends = [&cases](int sig) {
        for (const SignalCase& c : cases)
            if (c.sig == sig) return;
        cases.push_back({sig, true});
    };
    for (int sig : {SIGHUP, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                    SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS})
        ends(sig);
#ifdef SIGSTKFLT
    ends(SIGSTKFLT);
#endif
#ifdef SIGIO
    ends(SIGIO);
#endif
#ifdef SIGPOLL
    ends(SIGPOLL);
#endif
#ifdef SIGPWR
    ends(SIGPWR);
#endif
#ifdef SIGLOST
    ends(SIGLOST);
#endif
#ifdef SIGEMT
    ends(SIGEMT);
#endif
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE}) cases.push_back({sig, true, true});
    for (int sig : {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}) cases.push_back({sig, true});
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) cases.push_back({sig, false});
    // A continue that stopped nothing leaves the menu as it was.
    cases.push_back({SIGCONT, false});
    return cases;
}

std::string signal_name(int sig) {
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) {
        if (sig == SIGRTMAX) return "SIGRTMAX";
        return "SIGRTMIN_" + std::to_string(sig - SIGRTMIN);
    }
    return std::string("SIG") + sigabbrev_np(sig);
}

void PrintTo(const SignalCase& c, std::ostream* os) { *os << signal_name(c.sig); }

// The table misses no signal of this platform that ends a process by
// default, as a child that sends itself each one below SIGRTMIN shows: a
// platform's own (SIGEMT, SIGLOST, ...) is in it too. Not SIGKILL, which
// cannot be caught, nor SIGINT, which the interrupt layer takes. The
// numbers without a name there (32 and 33 on Linux) are the C library's
// own: they end a process, but its sigaction refuses them, so that nothing
// can switch echo on for them, as for SIGKILL.
TEST(SignalTable, HoldsEverySignalThatEnds) {
    const std::vector<SignalCase> cases = signal_cases();
    for (int sig = 1; sig < SIGRTMIN; ++sig) {
        if (sig == SIGKILL || sig == SIGINT) continue;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0) << std::strerror(errno);
        if (pid == 0) {
            signal(sig, SIG_DFL);
            sigset_t just_this;
            sigemptyset(&just_this);
            sigaddset(&just_this, sig);
            sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
            // Not raise: glibc's refuses its own signals.
            kill(getpid(), sig);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid) << std::strerror(errno);
        if (WIFSTOPPED(status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            continue;
        }
        if (!WIFSIGNALED(status)) continue;
        EXPECT_EQ(WTERMSIG(status), sig);
        if (sigabbrev_np(sig) == nullptr) {
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            sigemptyset(&dfl.sa_mask);
            EXPECT_NE(sigaction(sig, &dfl, nullptr), 0)
                << "signal " << sig << " ends a process by default and can be caught, and the "
                << "table lacks it";
            continue;
        }
        const bool listed = std::any_of(cases.begin(), cases.end(), [sig](const SignalCase& c) {
            return c.sig == sig && c.ends;
        });
        EXPECT_TRUE(listed) << signal_name(sig)
                            << " ends a process by default, and the table lacks it";
    }
}

using SignalParam = std::tuple<const char*, SignalCase>;
class MenuSignal : public ::testing::TestWithParam<SignalParam> {};

// The state letter of `pid` (R, S, T, ...) from its /proc status; 0 if none.
char process_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("State:", 0) == 0 && line.size() > 7) return line[7];
    return 0;
}

// Whether the signals sent to `pid` have all been dealt with and it sleeps
// again: none pending, and not running (a handler would be running).
bool settled(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    bool pending = false;
    char state = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("State:", 0) == 0 && line.size() > 7) state = line[7];
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
            pending = pending || line.find_first_not_of("0\t ", 7) != std::string::npos;
    }
    return state == 'S' && !pending;
}

TEST_P(MenuSignal, EchoComesBack) {
    const auto& [program, c] = GetParam();
    if (const auto san = c.sanitizer_handles ? sanitizers_in(program_path(program)) : "";
        !san.empty())
        GTEST_SKIP() << program << " is built with a sanitizer (" << san
                     << "), whose runtime handles this signal itself";
    if (c.ends) {
        run(program_path(program),
            {signal_name(c.sig),
             open_two_key_menu() + Steps{send(c.sig), killed_by(c.sig), echo_is(true)}});
        return;
    }
    // A stop signal: echo goes on and off again in a moment (SIGCONT only
    // writes it off again), so the answer is typed only once the handler is
    // done, or the terminal would echo it.
    Session s(program_path(program));
    ASSERT_TRUE(s.expect(prompt));
    ASSERT_TRUE(s.type("0 10 0.5\n"));
    ASSERT_TRUE(s.expect("0 10 0.5\n" + no_sign_change + line_0_10));
    ASSERT_TRUE(s.interrupt());
    ASSERT_TRUE(s.expect(menu_at("5.000000")));
    ASSERT_TRUE(s.send_signal(c.sig));
    const auto deadline = Clock::now() + 5s;
    while (!settled(s.pid())) {
        ASSERT_LT(Clock::now(), deadline) << "the signal is never dealt with";
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(s.echo_on());
    ASSERT_TRUE(s.type("C\n"));
    ASSERT_TRUE(s.expect(line_0_10));
    EXPECT_TRUE(s.echo_on());
    ASSERT_TRUE(s.interrupt());
    ASSERT_TRUE(s.expect(menu_at("5.000000")));
    ASSERT_TRUE(s.type("A\n"));
    ASSERT_TRUE(s.expect(root("5.000000")));
    ASSERT_TRUE(s.expect_exit(0));
}

INSTANTIATE_TEST_SUITE_P(Table, MenuSignal,
                         ::testing::Combine(::testing::Values("rootloop", "rootloop_onefile"),
                                            ::testing::ValuesIn(signal_cases())),
                         [](const ::testing::TestParamInfo<SignalParam>& p) {
                             return std::string(std::get<0>(p.param)) + "_" +
                                    signal_name(std::get<1>(p.param).sig);
                         });

// ---- the menu reading a terminal that is not its controlling one ----
// Standard input may be another terminal than the controlling one
// (`rootloop < /dev/pts/3`), or the program may have no controlling
// terminal at all (`setsid rootloop`). The foreground there is not the
// menu's to give back, so whenever the menu waits for its answer, after a
// stop signal too (or SIGSTOP and a continue), echo is off on the terminal
// it reads, and what is typed there does not show.

// A terminal besides the driver's, which the test holds open at both ends:
// a program reads it by its path, and what it echoes is read off its
// master. openpty opens the slave with O_NOCTTY, so it never becomes the
// test's controlling terminal.
class SecondTerminal {
  public:
    SecondTerminal() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
        else
            fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~SecondTerminal() {
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    SecondTerminal(const SecondTerminal&) = delete;
    SecondTerminal& operator=(const SecondTerminal&) = delete;

    std::string path() const {
        const char* name = slave_ >= 0 ? ttyname(slave_) : nullptr;
        return name ? name : "";
    }

    bool echo_on() const {
        termios modes{};
        if (tcgetattr(master_, &modes) != 0) {
            ADD_FAILURE() << "tcgetattr: " << std::strerror(errno);
            return false;
        }
        return (modes.c_lflag & ECHO) != 0;
    }

    // Switches echo on or off there, as stty run at that terminal would.
    ::testing::AssertionResult set_echo(bool on) {
        termios modes{};
        if (tcgetattr(master_, &modes) != 0)
            return ::testing::AssertionFailure() << "tcgetattr: " << std::strerror(errno);
        if (on)
            modes.c_lflag |= ECHO;
        else
            modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        if (tcsetattr(master_, TCSANOW, &modes) != 0)
            return ::testing::AssertionFailure() << "tcsetattr: " << std::strerror(errno);
        return ::testing::AssertionSuccess();
    }

    // Polls the echo flag until it is `on`: nothing tells of the change.
    ::testing::AssertionResult echo_becomes(bool on, std::chrono::milliseconds timeout = 5s) {
        const auto deadline = Clock::now() + timeout;
        while (echo_on() != on) {
            if (Clock::now() > deadline)
                return ::testing::AssertionFailure()
                       << "echo on " << path() << " stays " << (on ? "off" : "on");
            std::this_thread::sleep_for(2ms);
        }
        return ::testing::AssertionSuccess();
    }

    // Types at this terminal's keyboard.
    ::testing::AssertionResult type(std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = write(master_, text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                return ::testing::AssertionFailure()
                       << "typing at " << path() << ": " << std::strerror(errno);
            text.remove_prefix(static_cast<size_t>(n));
        }
        return ::testing::AssertionSuccess();
    }

    // All that the terminal has shown (the echo of what was typed, "\r\n"
    // read as "\n") is `shown`. A last line typed with echo on closes it,
    // so that an echo still on its way is not missed.
    ::testing::AssertionResult has_shown(const std::string& shown) {
        if (!echo_on()) return ::testing::AssertionFailure() << "echo on " << path() << " is off";
        const std::string last = "last line\n";
        if (auto r = type(last); !r) return r;
        std::string text;
        const auto deadline = Clock::now() + 5s;
        while (!text.ends_with(last)) {
            char buf[256];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i)
                    if (buf[i] != '\r') text += buf[i];
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return ::testing::AssertionFailure()
                       << "reading " << path() << ": " << std::strerror(errno);
            if (Clock::now() > deadline)
                return ::testing::AssertionFailure()
                       << "the last line's echo never comes; shown: \"" << escape(text) << "\"";
            pollfd fd{master_, POLLIN, 0};
            poll(&fd, 1, 10);
        }
        if (text != shown + last)
            return ::testing::AssertionFailure()
                   << "the terminal shows \"" << escape(text) << "\"\n      expected: \""
                   << escape(shown + last) << "\"";
        return ::testing::AssertionSuccess();
    }

  private:
    int master_ = -1;
    int slave_ = -1;
};

// How the program started by the driver reaches its terminal. Its process
// group is orphaned either way, so the kernel discards a stop signal, and
// the menu goes on waiting.
struct Reach {
    const char* name;
    // No controlling terminal (setsid): standard input, output and error are
    // the driver's terminal, whose Ctrl+C then sends nothing, so the test
    // sends SIGINT itself. Otherwise the driver's terminal is the
    // controlling one, for output and Ctrl+C, and standard input is a
    // second terminal.
    bool setsid;
};

const Reach reaches[] = {{"no_controlling_terminal", true}, {"stdin_on_another_terminal", false}};

void PrintTo(const Reach& r, std::ostream* os) { *os << r.name; }

using ReachParam = std::tuple<const char*, Reach, int>;
class MenuElsewhere : public ::testing::TestWithParam<ReachParam> {};

TEST_P(MenuElsewhere, StopSignalLeavesEchoOff) {
    // Named one by one: clang 14 cannot capture a structured binding.
    const char* const program = std::get<0>(GetParam());
    const Reach& reach = std::get<1>(GetParam());
    const int sig = std::get<2>(GetParam());
    SecondTerminal other;
    Options options;
    if (reach.setsid)
        options.no_controlling_terminal = true;
    else
        options.stdin_file = other.path();
    Session s(program_path(program), options);
    // The keyboard and the echo of the terminal that the menu reads.
    const auto type = [&](const std::string& text) {
        return reach.setsid ? s.type(text) : other.type(text);
    };
    const auto echo_on = [&] { return reach.setsid ? s.echo_on() : other.echo_on(); };
    const auto ctrl_c = [&] { return reach.setsid ? s.send_signal(SIGINT) : s.interrupt(); };

    ASSERT_TRUE(s.expect(prompt));
    ASSERT_TRUE(type("0 10 0.5\n"));
    ASSERT_TRUE(s.expect((reach.setsid ? "0 10 0.5\n" : "") + no_sign_change + line_0_10));
    ASSERT_TRUE(ctrl_c());
    ASSERT_TRUE(s.expect(menu_at("5.000000")));
    EXPECT_FALSE(echo_on()) << "echo is on in the menu";
    ASSERT_TRUE(s.send_signal(sig));
    auto deadline = Clock::now() + 5s;
    if (sig == SIGSTOP) {
        // Which the kernel does not discard: the program stops, echo off,
        // someone switches echo on there meanwhile (stty echo), and SIGCONT
        // finds the menu taking it again.
        while (process_state(s.pid()) != 'T') {
            ASSERT_LT(Clock::now(), deadline) << "SIGSTOP does not stop the program";
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_FALSE(echo_on()) << "echo is on while the program is stopped";
        ASSERT_TRUE(reach.setsid ? s.set_echo(true) : other.set_echo(true));
        ASSERT_TRUE(s.send_signal(SIGCONT));
    }
    while (!settled(s.pid())) {
        ASSERT_LT(Clock::now(), deadline) << "the signal is never dealt with";
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(echo_on()) << "echo is on while the menu waits";
    // The answer does not show: the next pass's line follows the menu.
    ASSERT_TRUE(type("C\n"));
    ASSERT_TRUE(s.expect(line_0_10));
    EXPECT_TRUE(echo_on()) << "echo is off after C";
    ASSERT_TRUE(ctrl_c());
    ASSERT_TRUE(s.expect(menu_at("5.000000")));
    ASSERT_TRUE(type("A\n"));
    ASSERT_TRUE(s.expect(root("5.000000")));
    ASSERT_TRUE(s.expect_exit(0));
    if (!reach.setsid) {
        EXPECT_TRUE(other.has_shown("0 10 0.5\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MenuElsewhere,
                         ::testing::Combine(::testing::Values("rootloop", "rootloop_onefile"),
                                            ::testing::ValuesIn(reaches),
                                            ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP)),
                         [](const ::testing::TestParamInfo<ReachParam>& p) {
                             return std::string(std::get<0>(p.param)) + "_" +
                                    std::get<1>(p.param).name + "_" +
                                    signal_name(std::get<2>(p.param));
                         });

// ---- interactive shells ----

// The shell's prompt: one that mksh keeps when root runs it.
const std::string ps1 = "sh# ";

const Shell shells[] = {dash, bash};

// The shell tests skip where their shell cannot run the programs.
template <typename Param>
class ShellTest : public ::testing::TestWithParam<Param> {
  protected:
    void SetUp() override {
        const Shell* shell = nullptr;
        if constexpr (std::is_same_v<Param, Shell>)
            shell = &this->GetParam();
        else
            shell = &std::get<0>(this->GetParam());
        if (const std::string why = shell_unusable(*shell); !why.empty()) GTEST_SKIP() << why;
    }
};

using ShellParam = std::tuple<Shell, const char*>;

std::string shell_param_name(const ::testing::TestParamInfo<ShellParam>& p) {
    return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param);
}

// From the task 0 10 0.5 (no root: the loop never ends by itself) to the
// menu, whose echo is off.
::testing::AssertionResult open_menu_in(ShellSession& sh) {
    if (auto r = sh->type("0 10 0.5\n"); !r) return r;
    if (auto r = sh->expect("0 10 0.5\n" + no_sign_change + line_0_10); !r) return r;
    if (auto r = sh->interrupt(); !r) return r;
    if (auto r = sh->expect(menu_at("5.000000")); !r) return r;
    if (sh->echo_on()) return ::testing::AssertionFailure() << "echo is on in the menu";
    return ::testing::AssertionSuccess();
}

// After fg: echo off again, then the menu takes the answer C as the second
// character of the attempt it was in (nothing rewritten, nothing lost), and
// echo is on again.
::testing::AssertionResult answers_c_after_continue(ShellSession& sh) {
    if (auto r = sh.echo_becomes(false); !r) return r;
    if (auto r = sh->type("C\n"); !r) return r;
    if (auto r = sh->expect(line_0_10); !r) return r;
    if (!sh->echo_on()) return ::testing::AssertionFailure() << "echo is off after C";
    return ::testing::AssertionSuccess();
}

// Back in the loop after C: Ctrl+C opens the menu, and A ends the program
// as usual.
::testing::AssertionResult menu_answers_a(ShellSession& sh) {
    if (auto r = sh->interrupt(); !r) return r;
    if (auto r = sh->expect(menu_at("5.000000")); !r) return r;
    if (auto r = sh->type("A\n"); !r) return r;
    if (auto r = sh->expect(root("5.000000") + ps1); !r) return r;
    // A line editor reads its prompt with echo off.
    if (!sh.edits() && !sh->echo_on())
        return ::testing::AssertionFailure() << "echo is off after A";
    return sh.status_is(0);
}

::testing::AssertionResult menu_answers_after_continue(ShellSession& sh) {
    if (auto r = answers_c_after_continue(sh); !r) return r;
    return menu_answers_a(sh);
}

class InShell : public ShellTest<ShellParam> {};

// Ctrl+Z in the menu: echo is on at the prompt (fg's echo shows); fg
// brings the menu back as it was.
TEST_P(InShell, CtrlZInMenuThenFg) {
    const auto& [shell, program] = GetParam();
    ShellSession sh(shell, ps1);
    ASSERT_TRUE(sh.start(program, prompt));
    ASSERT_TRUE(open_menu_in(sh));
    ASSERT_TRUE(sh.suspend());
    EXPECT_TRUE(sh->echo_on()) << "echo is off at the shell prompt";
    ASSERT_TRUE(sh.foreground());
    ASSERT_TRUE(menu_answers_after_continue(sh));
}

// A second Ctrl+Z in the same menu finds echo handled as the first did.
TEST_P(InShell, CtrlZTwiceInOneMenu) {
    const auto& [shell, program] = GetParam();
    ShellSession sh(shell, ps1);
    ASSERT_TRUE(sh.start(program, prompt));
    ASSERT_TRUE(open_menu_in(sh));
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(sh.suspend()) << "round " << round;
        EXPECT_TRUE(sh->echo_on()) << "echo is off at the shell prompt, round " << round;
        ASSERT_TRUE(sh.foreground()) << "round " << round;
        ASSERT_TRUE(sh.echo_becomes(false)) << "round " << round;
    }
    ASSERT_TRUE(menu_answers_after_continue(sh));
}

// Continued in the background, the job does not take echo from the shell;
// its read stops it (SIGTTIN) until fg. Nor does that stop touch the modes
// the user has set at the prompt meanwhile (stty -echok here): echo is on
// already, so the terminal is the shell's.
TEST_P(InShell, CtrlZInMenuThenBgThenFg) {
    const auto& [shell, program] = GetParam();
    ShellSession sh(shell, ps1);
    ASSERT_TRUE(sh.start(program, prompt));
    ASSERT_TRUE(open_menu_in(sh));
    ASSERT_TRUE(sh.suspend());
    ASSERT_TRUE(sh.command_then("stty -echok", ps1));
    ASSERT_TRUE(sh.job_stops_again([&] { return sh->type("bg\n"); }));
    ASSERT_TRUE(sh->skip_past(ps1));
    EXPECT_TRUE(sh->echo_on()) << "echo is off at the shell prompt after bg";
    ASSERT_TRUE(sh.command_then("stty -a | grep -o -- -echok", "-echok\n"));
    ASSERT_TRUE(sh->skip_past(ps1));
    ASSERT_TRUE(sh->type("fg\n"));
    // The shell may tell of the stop before it names the job.
    ASSERT_TRUE(sh->skip_past(sh.job_text() + "\n"));
    ASSERT_TRUE(menu_answers_after_continue(sh));
}

// Signals the shell ignores (trap '') stay ignored by the program, in the
// menu and after it.
TEST_P(InShell, IgnoredSignalsStayIgnored) {
    const auto& [shell, program] = GetParam();
    ShellSession sh(shell, ps1);
    ASSERT_TRUE(sh->expect(ps1));
    ASSERT_TRUE(sh->type("trap '' USR1 TERM HUP\n"));
    ASSERT_TRUE(sh->expect("trap '' USR1 TERM HUP\n"));
    ASSERT_TRUE(sh.start(program, prompt));
    ASSERT_TRUE(open_menu_in(sh));
    for (int sig : {SIGUSR1, SIGTERM, SIGHUP}) ASSERT_TRUE(sh.signal_job(sig));
    // A signal that were caught would be handled before the read returns
    // with the answer.
    ASSERT_TRUE(sh->type("C\n"));
    ASSERT_TRUE(sh->expect(line_0_10));
    // In the loop's pause now: a job ended by them would not show the menu.
    for (int sig : {SIGUSR1, SIGTERM, SIGHUP}) ASSERT_TRUE(sh.signal_job(sig));
    ASSERT_TRUE(sh->interrupt());
    ASSERT_TRUE(sh->expect(menu_at("5.000000")));
    ASSERT_TRUE(sh->type("A\n"));
    ASSERT_TRUE(sh->expect(root("5.000000") + ps1));
    ASSERT_TRUE(sh.status_is(0));
}

// Whether `sig` is in the mask that the line `field` ("SigIgn:", "SigCgt:")
// of the process's /proc status shows.
bool in_proc_mask(pid_t pid, const std::string& field, int sig) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return (std::stoull(line.substr(field.size()), nullptr, 16) >> (sig - 1) & 1) != 0;
    ADD_FAILURE() << "no " << field << " in /proc/" << pid << "/status";
    return false;
}

// The menu open in a program that the shell starts with SIGCONT ignored
// (trap ''): the menu catches it all the same, to hear of every continue.
::testing::AssertionResult menu_open_continue_ignored(ShellSession& sh,
                                                      const std::string& program) {
    if (auto r = sh->expect(ps1); !r) return r;
    if (auto r = sh.command("trap '' CONT"); !r) return r;
    if (auto r = sh.start(program, prompt); !r) return r;
    if (auto r = open_menu_in(sh); !r) return r;
    if (!in_proc_mask(sh.job(), "SigCgt:", SIGCONT))
        return ::testing::AssertionFailure() << "SIGCONT is not caught in the menu";
    return ::testing::AssertionSuccess();
}

// Continued after a stop in that menu: echo off again, the answer taken,
// and SIGCONT ignored again after the menu; then the program goes on and
// ends as usual.
void answers_continue_ignored_after(ShellSession& sh) {
    ASSERT_TRUE(answers_c_after_continue(sh));
    EXPECT_TRUE(in_proc_mask(sh.job(), "SigIgn:", SIGCONT))
        << "SIGCONT is not ignored after the menu";
    EXPECT_FALSE(in_proc_mask(sh.job(), "SigCgt:", SIGCONT)) << "SIGCONT is caught after the menu";
    ASSERT_TRUE(menu_answers_a(sh));
}

// SIGCONT ignored by the shell (trap ''), stopped by Ctrl+Z in the menu:
// echo is on at the prompt, off again after fg.
TEST_P(InShell, IgnoredContinueStaysIgnored) {
    const auto& [shell, program] = GetParam();
    ShellSession sh(shell, ps1);
    ASSERT_TRUE(menu_open_continue_ignored(sh, program));
    ASSERT_TRUE(sh.suspend());
    EXPECT_TRUE(sh->echo_on()) << "echo is off at the shell prompt";
    ASSERT_TRUE(sh.foreground());
    answers_continue_ignored_after(sh);
}
INSTANTIATE_TEST_SUITE_P(Shells, InShell,
                         ::testing::Combine(::testing::ValuesIn(shells),
                                            ::testing::Values("rootloop", "rootloop_onefile")),
                         shell_param_name);

// ---- SIGSTOP in the menu ----
// SIGSTOP cannot be caught: the job stops with echo off, and the shell may
// put modes of its own in place meanwhile (bash does, readline's -icanon
// -echo at its prompt too; dash leaves echo off). Continued in the
// foreground (fg), the menu switches echo off again and waits for the same
// answer. Continued in the background (bg, or a SIGCONT from elsewhere
// while the shell waits at its prompt), the job writes no modes: its read
// stops it with SIGTTIN and the terminal stays as the shell has it.

const Shell all_shells[] = {dash, bash, readline_bash};

// The modes a line typed at a prompt depends on, for a failure message.
std::string modes_text(const termios& t) {
    std::string text = (t.c_lflag & ICANON) ? "icanon" : "-icanon";
    text += (t.c_lflag & ECHO) ? " echo" : " -echo";
    char flags[80];
    std::snprintf(flags, sizeof flags, " (iflag %#x oflag %#x cflag %#x lflag %#x)",
                  static_cast<unsigned>(t.c_iflag), static_cast<unsigned>(t.c_oflag),
                  static_cast<unsigned>(t.c_cflag), static_cast<unsigned>(t.c_lflag));
    return text + flags;
}

::testing::AssertionResult same_modes(const termios& now, const termios& before,
                                      const char* whose = "the shell's") {
    if (now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag &&
        now.c_cflag == before.c_cflag && now.c_lflag == before.c_lflag &&
        std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(before.c_cc)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the terminal's modes are " << modes_text(now) << ", "
                                         << whose << " were " << modes_text(before);
}

// The menu open, the job stopped by SIGSTOP, the shell at its prompt.
::testing::AssertionResult sigstop_in_menu(ShellSession& sh, const std::string& program) {
    if (auto r = sh.start(program, prompt); !r) return r;
    if (auto r = open_menu_in(sh); !r) return r;
    if (auto r = sh.signal_job(SIGSTOP); !r) return r;
    return sh->skip_past(ps1);
}

// fg, typed whatever the echo is (dash leaves it off); the shell names the
// job.
::testing::AssertionResult fg_typed(ShellSession& sh) {
    if (auto r = sh->type("fg\n"); !r) return r;
    return sh->skip_past(sh.job_text() + "\n");
}

class SigstopInShell : public ShellTest<ShellParam> {};

// fg: echo goes off again whatever the shell did meanwhile, and the answer
// does not show.
TEST_P(SigstopInShell, InMenuThenFg) {
    const auto& [shell, program] = GetParam();
    ShellSession sh(shell, ps1);
    ASSERT_TRUE(sigstop_in_menu(sh, program));
    ASSERT_TRUE(fg_typed(sh));
    ASSERT_TRUE(menu_answers_after_continue(sh));
}

// SIGCONT ignored by the shell (trap ''): SIGSTOP in the menu, and fg
// brings echo off again all the same.
TEST_P(SigstopInShell, IgnoredContinueThenFg) {
    const auto& [shell, program] = GetParam();
    ShellSession sh(shell, ps1);
    ASSERT_TRUE(menu_open_continue_ignored(sh, program));
    ASSERT_TRUE(sh.signal_job(SIGSTOP));
    ASSERT_TRUE(sh->skip_past(ps1));
    ASSERT_TRUE(fg_typed(sh));
    answers_continue_ignored_after(sh);
}

struct BackgroundCase {
    const char* name;
    bool by_bg;  // else the test sends SIGCONT while the shell waits
};

const BackgroundCase background_cases[] = {{"bg", true}, {"sigcont_at_prompt", false}};

void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }

using BackgroundParam = std::tuple<Shell, const char*, BackgroundCase>;
class SigstopInShellThenBackground : public ShellTest<BackgroundParam> {};

// Continued in the background, the job runs until its read stops it; the
// modes at the prompt are still the shell's, so that a line typed there
// shows as the shell shows it: once, or (dash, echo off) not at all. Then
// fg brings the menu back as after a stop it caught.
TEST_P(SigstopInShellThenBackground, ShellKeepsItsModes) {
    const auto& [shell, program, c] = GetParam();
    ShellSession sh(shell, ps1);
    ASSERT_TRUE(sigstop_in_menu(sh, program));
    // A line editor has put its modes in place before its prompt shows.
    termios shells_own{};
    ASSERT_TRUE(sh->read_modes(shells_own));
    if (c.by_bg) {
        ASSERT_TRUE(sh.job_stops_again([&] { return sh->type("bg\n"); }));
        ASSERT_TRUE(sh->skip_past(ps1));
    } else {
        ASSERT_TRUE(sh.job_stops_again([&] { return sh.signal_job(SIGCONT); }));
    }
    termios now{};
    ASSERT_TRUE(sh->read_modes(now));
    EXPECT_TRUE(same_modes(now, shells_own));
    ASSERT_TRUE(sh->type("echo hi\n"));
    const bool line_shows = shell.edits || (shells_own.c_lflag & ECHO) != 0;
    ASSERT_TRUE(sh->expect(std::string(line_shows ? "echo hi\n" : "") + "hi\n"));
    // The shell may tell of the job's stop first.
    ASSERT_TRUE(sh->skip_past(ps1));
    ASSERT_TRUE(fg_typed(sh));
    ASSERT_TRUE(menu_answers_after_continue(sh));
}

INSTANTIATE_TEST_SUITE_P(Shells, SigstopInShell,
                         ::testing::Combine(::testing::ValuesIn(all_shells),
                                            ::testing::Values("rootloop", "rootloop_onefile")),
                         shell_param_name);

INSTANTIATE_TEST_SUITE_P(Shells, SigstopInShellThenBackground,
                         ::testing::Combine(::testing::ValuesIn(all_shells),
                                            ::testing::Values("rootloop", "rootloop_onefile"),
                                            ::testing::ValuesIn(background_cases)),
                         [](const ::testing::TestParamInfo<BackgroundParam>& p) {
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    std::get<1>(p.param) + "_" + std::get<2>(p.param).name;
                         });

// ---- the menu opened in the background ----
// Ctrl+Z, bg, then SIGINT: the menu opens while the job runs in the
// background, where the terminal's modes are the shell's: at a line
// editor's prompt no canonical input, and under mksh no signal keys
// either. The menu writes none of them; its echo_off stops it (SIGTTOU),
// and after fg it takes the modes the terminal has then, echo off. The
// answer needs its Enter, echo comes back on with those same modes, and
// Ctrl+C works after it.

class BackgroundMenu : public ShellTest<ShellParam> {};

TEST_P(BackgroundMenu, TakesTheModesOfFg) {
    const auto& [shell, program] = GetParam();
    ShellSession sh(shell, ps1);
    ASSERT_TRUE(sh.start(program, prompt));
    ASSERT_TRUE(sh->type("0 10 0.5\n"));
    ASSERT_TRUE(sh->expect("0 10 0.5\n" + no_sign_change + line_0_10));
    ASSERT_TRUE(sh.suspend());
    ASSERT_TRUE(sh.command("bg"));
    ASSERT_TRUE(sh->skip_past(ps1));
    ASSERT_TRUE(sh.signal_job(SIGINT));
    // The menu's first line: echo_off, before its title, stops the job.
    ASSERT_TRUE(sh->skip_past("\n" + approx("5.000000")));
    ASSERT_TRUE(sh.job_becomes('T')) << "the menu in the background does not stop the job";
    ASSERT_TRUE(fg_typed(sh));
    ASSERT_TRUE(sh->expect(title + options));
    ASSERT_TRUE(sh.echo_becomes(false));
    termios menus{};
    ASSERT_TRUE(sh->read_modes(menus));
    EXPECT_TRUE((menus.c_lflag & ICANON) && (menus.c_lflag & ISIG))
        << "the menu's modes are " << modes_text(menus);
    // The answer is the line as edited when Enter comes: an A typed and
    // erased is none.
    ASSERT_TRUE(sh->type(std::string("A") + static_cast<char>(menus.c_cc[VERASE]) + "C\n"));
    ASSERT_TRUE(sh->expect(line_0_10));
    termios after{};
    ASSERT_TRUE(sh->read_modes(after));
    menus.c_lflag |= ECHO;
    EXPECT_TRUE(same_modes(after, menus, "the menu's, with echo,"));
    ASSERT_TRUE(menu_answers_a(sh));
}

INSTANTIATE_TEST_SUITE_P(Shells, BackgroundMenu,
                         ::testing::Combine(::testing::Values(readline_bash, mksh),
                                            ::testing::Values("rootloop", "rootloop_onefile")),
                         shell_param_name);

// Standard input on a second terminal, the job run from a shell on the
// controlling one: Ctrl+C and Ctrl+Z there. Stopped, the job leaves echo on
// the second terminal on, for whoever uses it meanwhile; continued, in the
// foreground or in the background (where its read of a terminal that is
// not its controlling one stops nothing), the menu waits with echo off
// there again, and the answers typed there do not show.
struct ContinueCase {
    const char* command;  // fg or bg
    bool background;
};

const ContinueCase continue_cases[] = {{"fg", false}, {"bg", true}};

void PrintTo(const ContinueCase& c, std::ostream* os) { *os << c.command; }

using ContinueParam = std::tuple<Shell, const char*, ContinueCase>;
class OtherTerminalInShell : public ShellTest<ContinueParam> {};

// The menu open, its answers read from `other`.
::testing::AssertionResult open_menu_on(ShellSession& sh, SecondTerminal& other,
                                        const std::string& program) {
    if (auto r = sh.start(program, prompt, other.path()); !r) return r;
    if (auto r = other.type("0 10 0.5\n"); !r) return r;
    if (auto r = sh->expect(no_sign_change + line_0_10); !r) return r;
    if (auto r = sh->interrupt(); !r) return r;
    if (auto r = sh->expect(menu_at("5.000000")); !r) return r;
    if (other.echo_on()) return ::testing::AssertionFailure() << "echo is on in the menu";
    return ::testing::AssertionSuccess();
}

// The stopped job continued with `c`: the menu waits with echo off on
// `other` and takes its answers there, unseen.
void continue_menu_on(ShellSession& sh, SecondTerminal& other, const ContinueCase& c) {
    ASSERT_TRUE(sh.command(c.command));
    // The shell names the job by its command line, the path last (after bg
    // bash adds " &").
    ASSERT_TRUE(sh->skip_past(c.background ? other.path() : other.path() + "\n"));
    ASSERT_TRUE(other.echo_becomes(false));
    ASSERT_TRUE(other.type("C\n"));
    if (c.background) {
        // After the shell's prompt, the next pass.
        ASSERT_TRUE(sh->skip_past(line_0_10));
        EXPECT_TRUE(other.echo_on()) << "echo is off after C";
        ASSERT_TRUE(sh->type("fg\n"));
        ASSERT_TRUE(sh->skip_past(other.path() + "\n"));
        // Ctrl+C once the shell has given the job the terminal.
        const auto deadline = Clock::now() + 5s;
        while (sh->foreground_pgrp() != sh.job()) {
            ASSERT_LT(Clock::now(), deadline) << "fg does not bring the job to the foreground";
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(sh->interrupt());
        // A pass's line may come before it, once a second.
        ASSERT_TRUE(sh->skip_past(menu_at("5.000000")));
    } else {
        ASSERT_TRUE(sh->expect(line_0_10));
        EXPECT_TRUE(other.echo_on()) << "echo is off after C";
        ASSERT_TRUE(sh->interrupt());
        ASSERT_TRUE(sh->expect(menu_at("5.000000")));
    }
    EXPECT_FALSE(other.echo_on()) << "echo is on in the menu";
    ASSERT_TRUE(other.type("A\n"));
    ASSERT_TRUE(sh->expect(root("5.000000") + ps1));
    ASSERT_TRUE(sh.status_is(0));
    EXPECT_TRUE(other.has_shown("0 10 0.5\n"));
}

TEST_P(OtherTerminalInShell, CtrlZInMenuThenContinued) {
    const auto& [shell, program, c] = GetParam();
    SecondTerminal other;
    ShellSession sh(shell, ps1);
    ASSERT_TRUE(open_menu_on(sh, other, program));
    ASSERT_TRUE(sh.suspend());
    EXPECT_TRUE(other.echo_on()) << "echo is off while the job is stopped";
    continue_menu_on(sh, other, c);
}

// SIGSTOP leaves echo off on the second terminal, and someone switches it
// on there while the job is stopped (stty echo): continued, the menu takes
// echo there again.
TEST_P(OtherTerminalInShell, SigstopInMenuThenContinued) {
    const auto& [shell, program, c] = GetParam();
    SecondTerminal other;
    ShellSession sh(shell, ps1);
    ASSERT_TRUE(open_menu_on(sh, other, program));
    ASSERT_TRUE(sh.signal_job(SIGSTOP));
    ASSERT_TRUE(sh->skip_past(ps1));
    ASSERT_TRUE(other.set_echo(true));
    continue_menu_on(sh, other, c);
}

INSTANTIATE_TEST_SUITE_P(Shells, OtherTerminalInShell,
                         ::testing::Combine(::testing::ValuesIn(shells),
                                            ::testing::Values("rootloop", "rootloop_onefile"),
                                            ::testing::ValuesIn(continue_cases)),
                         [](const ::testing::TestParamInfo<ContinueParam>& p) {
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    std::get<1>(p.param) + "_" + std::get<2>(p.param).command;
                         });

// A job stopped in the menu and then killed by the shell's kill: it ends by
// that signal (the shell's wait reports it) and echo is on. Stopped by
// Ctrl+Z, echo is already on; stopped by SIGSTOP, which cannot be caught,
// echo is still off, and the dying job, not in the foreground, must switch
// it on without being stopped by SIGTTOU.
struct KillCase {
    std::string name;
    bool by_ctrl_z;   // else SIGSTOP
    std::string sig;  // as the shell's kill names it
    int status;       // 128 + the signal
};

const KillCase kill_cases[] = {
    {"ctrl_z_then_term", true, "TERM", 128 + SIGTERM},
    {"ctrl_z_then_hup", true, "HUP", 128 + SIGHUP},
    {"sigstop_then_term", false, "TERM", 128 + SIGTERM},
    {"sigstop_then_alrm", false, "ALRM", 128 + SIGALRM},
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

using KillParam = std::tuple<Shell, const char*, KillCase>;
class StoppedJob : public ShellTest<KillParam> {};

TEST_P(StoppedJob, KilledEndsWithEchoOn) {
    const auto& [shell, program, c] = GetParam();
    ShellSession sh(shell, ps1);
    ASSERT_TRUE(sh.start(program, prompt));
    ASSERT_TRUE(open_menu_in(sh));
    if (c.by_ctrl_z) {
        ASSERT_TRUE(sh.suspend());
        EXPECT_TRUE(sh->echo_on()) << "echo is off at the shell prompt";
    } else {
        ASSERT_TRUE(sh.signal_job(SIGSTOP));
        ASSERT_TRUE(sh->skip_past(ps1));
    }
    // Typed whatever the echo: with SIGSTOP it is still off here. The
    // shell's wait comes only once the job has died: right after the kill
    // the shell still has the job as stopped, and its wait returns at once.
    std::string line = "kill -" + c.sig + " %1";
    if (!shell.continues_after_term_or_hup || (c.sig != "TERM" && c.sig != "HUP"))
        line += "; kill -CONT %1";
    ASSERT_TRUE(sh->type(line + "\n"));
    const size_t killed_at = sh->transcript().size();
    ASSERT_TRUE(sh.job_ends());
    // The shell's view of the end comes in its own time. Its wait may still
    // find the job stopped (128 + the stop signal, 147 or 148: ask again), or
    // the shell may have reported the end and dropped the job already (bash
    // 127, dash 2: then its report names the signal, as strsignal does).
    ASSERT_TRUE(
        sh->type("n=0; while wait %1; s=$?; [ $s -eq 147 -o $s -eq 148 ] && [ $n -lt 100 ]; "
                 "do n=$((n+1)); sleep 0.05; done; echo \"st\"=$s\n"));
    ASSERT_TRUE(sh->skip_past("st="));
    ASSERT_TRUE(sh->skip_past("\n"));
    const std::string& text = sh->transcript();
    const size_t st = text.rfind("st=") + 3;
    const std::string status = text.substr(st, text.find('\n', st) - st);
    if (status == "127" || status == "2")
        EXPECT_NE(text.find(strsignal(c.status - 128), killed_at), std::string::npos)
            << "the shell dropped the job without telling how it ended\n"
            << escape(text);
    else
        EXPECT_EQ(status, std::to_string(c.status));
    ASSERT_TRUE(sh->skip_past(ps1));  // dash tells of the job's end after the wait
    EXPECT_TRUE(sh->echo_on()) << "echo is off after the job's end";
    EXPECT_TRUE(sh.job_gone());
}

INSTANTIATE_TEST_SUITE_P(Shells, StoppedJob,
                         ::testing::Combine(::testing::ValuesIn(shells),
                                            ::testing::Values("rootloop", "rootloop_onefile"),
                                            ::testing::ValuesIn(kill_cases)),
                         [](const ::testing::TestParamInfo<KillParam>& p) {
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    std::get<1>(p.param) + "_" + std::get<2>(p.param).name;
                         });

// ---- pauses under stop and continue ----
// A pause ends at its planned time: the time spent stopped counts, the
// pause is neither cut short nor started again, and no dialogue opens. If
// the stop outlasts the pause, the pause is over when the job goes on.

// Stops the job with Ctrl+Z once it waits in its pause, keeps it stopped
// for `stopped`, brings it back with fg and tells when that was (`continued`).
// A `signal_meanwhile` is sent to the job while it is stopped.
::testing::AssertionResult stop_for(ShellSession& sh, std::chrono::milliseconds stopped,
                                    Clock::time_point& continued, int signal_meanwhile = 0) {
    // Under load the job may not have reached its wait yet when its last
    // line shows; a stop before the wait only puts the whole pause off.
    if (auto r = sh.job_becomes('S'); !r) return r << " (the job never waits)";
    if (auto r = sh.suspend(); !r) return r;
    if (!sh->echo_on()) return ::testing::AssertionFailure() << "echo is off at the prompt";
    if (signal_meanwhile != 0)
        if (auto r = sh.signal_job(signal_meanwhile); !r) return r;
    std::this_thread::sleep_for(stopped);
    continued = Clock::now();
    return sh.foreground();
}

// The pause that began at `began`, was stopped until `continued` and ended
// at `ended` ended at its planned time, `length` after `began` (or when it
// went on, if the stop outlasted it), within `margin` either way.
::testing::AssertionResult kept_length(Clock::time_point began, Clock::time_point continued,
                                       Clock::time_point ended, std::chrono::milliseconds length,
                                       std::chrono::milliseconds margin) {
    const auto planned = std::max(began + length, continued);
    const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d); };
    if (ended < began + length - margin || ended > planned + margin)
        return ::testing::AssertionFailure()
               << "the pause of " << length.count() << " ms ended after "
               << ms(ended - began).count() << " ms; the job went on after "
               << ms(continued - began).count() << " ms";
    return ::testing::AssertionSuccess();
}

class PauseInShell : public ShellTest<ShellParam> {};

// rootloop's one-second pause, after a menu answered C: its echo handling
// is gone with the menu, so echo stays on across the stop.
TEST_P(PauseInShell, OneSecondPause) {
    const auto& [shell, program] = GetParam();
    ShellSession sh(shell, ps1);
    ASSERT_TRUE(sh.start(program, prompt));
    ASSERT_TRUE(sh->type("16 20 1\n"));
    ASSERT_TRUE(sh->expect("16 20 1\n16.000000 20.000000\n"));
    ASSERT_TRUE(sh->interrupt());
    ASSERT_TRUE(sh->expect(menu_at("18.000000")));
    ASSERT_TRUE(sh->type("C\n"));
    ASSERT_TRUE(sh->expect("16.000000 18.000000\n"));
    const auto began = Clock::now();
    Clock::time_point continued;
    ASSERT_TRUE(stop_for(sh, 500ms, continued));
    ASSERT_TRUE(sh->expect(root("17.000000") + ps1));
    EXPECT_TRUE(kept_length(began, continued, Clock::now(), 1000ms, 300ms));
    EXPECT_TRUE(sh->echo_on());
    ASSERT_TRUE(sh.status_is(0));
}

// Ctrl+C sent while the job is stopped in its first pause, and the stop
// outlasts the pause: the interrupt belongs to that pause, so the menu
// opens as the job goes on, before another pass, with x and the bounds of
// the first pass.
TEST_P(PauseInShell, InterruptWhileStoppedPastThePause) {
    const auto& [shell, program] = GetParam();
    ShellSession sh(shell, ps1);
    ASSERT_TRUE(sh.start(program, prompt));
    ASSERT_TRUE(sh->type("0 20 0.5\n"));
    ASSERT_TRUE(sh->expect("0 20 0.5\n0.000000 20.000000\n"));
    Clock::time_point continued;
    ASSERT_TRUE(stop_for(sh, 2000ms, continued, SIGINT));
    ASSERT_TRUE(sh->expect(menu_at("10.000000")));
    ASSERT_TRUE(sh->type("C\n"));
    ASSERT_TRUE(sh->expect("10.000000 20.000000\n"));
    ASSERT_TRUE(sh->interrupt());
    ASSERT_TRUE(sh->expect(menu_at("15.000000")));
    ASSERT_TRUE(sh->type("A\n"));
    ASSERT_TRUE(sh->expect(root("15.000000") + ps1));
    ASSERT_TRUE(sh.status_is(0));
}

INSTANTIATE_TEST_SUITE_P(Shells, PauseInShell,
                         ::testing::Combine(::testing::ValuesIn(shells),
                                            ::testing::Values("rootloop", "rootloop_onefile")),
                         shell_param_name);

// rootloop_slow on -10 6 20: one pass (x = -2), then the root line and the
// waiting message; C then runs one pass inside the dialogue (x = -6).
const std::string slow_first_run =
    "-10.000000 6.000000\n" + approx("-2.000000") + root("-2.000000") + waiting;

class SlowInShell : public ShellTest<Shell> {};

// Sped up ten times: the ten-second pause inside the dialogue lasts one
// second. Then the endless wait and the single-letter menu, each stopped
// and continued: nothing happens until Ctrl+C, and the menu takes its
// answer.
TEST_P(SlowInShell, DialoguePauseEndlessWaitAndMenu) {
    Options sped;
    sped.fast_clock = 10;
    ShellSession sh(GetParam(), ps1, sped);
    ASSERT_TRUE(sh.start("rootloop_slow", prompt));
    ASSERT_TRUE(sh->type("-10 6 20\n"));
    ASSERT_TRUE(sh->expect("-10 6 20\n" + slow_first_run));
    ASSERT_TRUE(sh->interrupt());
    ASSERT_TRUE(sh->expect(received + menu));
    ASSERT_TRUE(sh->type("C\n"));
    ASSERT_TRUE(sh->expect("C\n-10.000000 -2.000000\n"));
    const auto began = Clock::now();
    Clock::time_point continued;
    ASSERT_TRUE(stop_for(sh, 500ms, continued));
    ASSERT_TRUE(sh->expect(approx("-6.000000") + root("-6.000000")));
    EXPECT_TRUE(kept_length(began, continued, Clock::now(), 1000ms, 300ms));

    // The endless wait.
    Clock::time_point ignored;
    ASSERT_TRUE(stop_for(sh, 100ms, ignored));
    ASSERT_TRUE(sh->idle());

    // The single-letter menu.
    ASSERT_TRUE(sh->interrupt());
    ASSERT_TRUE(sh->expect(received + menu));
    ASSERT_TRUE(stop_for(sh, 100ms, ignored));
    ASSERT_TRUE(sh->type("A\n"));
    ASSERT_TRUE(sh->expect("A\n" + finished + ps1));
    ASSERT_TRUE(sh.status_is(0));
}

// At real time: the ten-second pause of the first run. The fast clock
// cannot stand in here: after a stop the program measures the rest of its
// pause on the real monotonic clock, which the fast clock leaves alone.
TEST_P(SlowInShell, TenSecondPause) {
    ShellSession sh(GetParam(), ps1);
    ASSERT_TRUE(sh.start("rootloop_slow", prompt));
    ASSERT_TRUE(sh->type("-10 6 20\n"));
    ASSERT_TRUE(sh->expect("-10 6 20\n-10.000000 6.000000\n"));
    const auto began = Clock::now();
    Clock::time_point continued;
    ASSERT_TRUE(stop_for(sh, 1000ms, continued));
    ASSERT_TRUE(sh->expect(approx("-2.000000") + root("-2.000000") + waiting, 15s));
    EXPECT_TRUE(kept_length(began, continued, Clock::now(), 10000ms, 800ms));
    ASSERT_TRUE(sh->interrupt());
    ASSERT_TRUE(sh->expect(received + menu));
    ASSERT_TRUE(sh->type("A\n"));
    ASSERT_TRUE(sh->expect("A\n" + finished + ps1));
    ASSERT_TRUE(sh.status_is(0));
}

// Ctrl+C sent while the job is stopped in the first pause of the first
// run, and the stop outlasts the pause: the dialogue opens as the job goes
// on, before the pass writes its approximation line. The stop must outlast
// ten seconds of the real clock, on which the program measures the rest of
// its pause; the fast clock then shortens the dialogue's own run. C runs
// it from the bounds of the first pass; the first run then ends with the
// x that it left.
TEST_P(SlowInShell, TenSecondPauseInterruptedWhileStopped) {
    Options sped;
    sped.fast_clock = 10;
    ShellSession sh(GetParam(), ps1, sped);
    ASSERT_TRUE(sh.start("rootloop_slow", prompt));
    ASSERT_TRUE(sh->type("-10 5 1\n"));
    ASSERT_TRUE(sh->expect("-10 5 1\n-10.000000 5.000000\n"));
    Clock::time_point continued;
    ASSERT_TRUE(stop_for(sh, 10500ms, continued, SIGINT));
    ASSERT_TRUE(sh->expect(received + menu));
    ASSERT_TRUE(sh->type("C\n"));
    ASSERT_TRUE(sh->expect("C\n-10.000000 5.000000\n" + approx("-2.500000") +
                           "-10.000000 -2.500000\n" + approx("-6.250000") +
                           "-6.250000 -2.500000\n" + approx("-4.375000") + "-4.375000 -2.500000\n" +
                           approx("-3.437500") + root("-3.437500") + approx("-3.437500") +
                           root("-3.437500") + waiting));
    ASSERT_TRUE(sh->interrupt());
    ASSERT_TRUE(sh->expect(received + menu));
    ASSERT_TRUE(sh->type("A\n"));
    ASSERT_TRUE(sh->expect("A\n" + finished + ps1));
    ASSERT_TRUE(sh.status_is(0));
}

INSTANTIATE_TEST_SUITE_P(Shells, SlowInShell, ::testing::ValuesIn(shells),
                         [](const ::testing::TestParamInfo<Shell>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
