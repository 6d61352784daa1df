// Self-tests of the terminal driver, against small shell scripts and the
// preload probe.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <linux/sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pty_session.h"
#include "scenario.h"
#include "steps.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A folder for this process's scripts, removed at exit.
class ScriptDir : public ::testing::Environment {
  public:
    static fs::path path() {
        static fs::path dir = [] {
            std::string pattern = (fs::temp_directory_path() / "driver_test.XXXXXX").string();
            if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
            return fs::path(pattern);
        }();
        return dir;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(path(), ignored);
    }
};
const auto* const script_dir = ::testing::AddGlobalTestEnvironment(new ScriptDir);

// Writes an executable /bin/sh script and returns its path.
std::string script(const std::string& name, const std::string& body) {
    const fs::path file = ScriptDir::path() / name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
    return file.string();
}

struct ScriptCase {
    std::string body;
    pty::Scenario scenario;
};

pty::Options with_env(std::string entry) {
    pty::Options options;
    options.env = {std::move(entry)};
    return options;
}

using namespace pty;
using steps::held_after;
using steps::on_a_pipe;
using steps::piped;

const ScriptCase script_cases[] = {
    // The terminal writes "\n" as "\r\n"; a lone "\r" stays. Typed text is
    // echoed where it is typed.
    {R"(printf 'Имя: '; read name; printf 'Привет, %s\n' "$name"; printf 'a\rb\n'; exit 3)",
     {"echo and line ends",
      {out("Имя: "), in("Боб\n"), out("Боб\n"), out("Привет, Боб\n"), out("a\rb\n"), exits(3)}}},
    {"printf 'wait\\n'; read line",
     {"ctrl_c kills a reading shell", {out("wait\n"), ctrl_c(), killed_by(SIGINT)}}},
    // Output the driver has not read yet when Ctrl+C is pressed is kept.
    {"printf 'before\\n'; read line",
     {"ctrl_c keeps unread output", {wait_ms(300), ctrl_c(), out("before\n"), killed_by(SIGINT)}}},
    {"stty -echo; printf 'secret: '; read s; stty echo; printf '\\n[%s]\\n' \"$s\"",
     {"echo off while reading a secret",
      {out("secret: "), echo_is(false), in("pw\n"), out("\n[pw]\n"), echo_is(true), exits(0)}}},
    {"while read l; do printf '<%s>\\n' \"$l\"; done; printf 'end\\n'",
     {"stdin pipe ends input", {out("<one>\n<two>\nend\n"), exits(0)}, piped("one\ntwo\n")}},
    // More than a pipe holds: the feeding must not wait for the reader.
    {"exec wc -c",
     {"large stdin pipe", {out("1048576\n"), exits(0)}, piped(std::string(1 << 20, 'x'))}},
    {"printf '%s\\n' \"$GREETING\"",
     {"extra environment", {out("hello there\n"), exits(0)}, with_env("GREETING=hello there")}},
    // stdout and stderr on a pipe; stdin, and so the echo, on the terminal.
    {"printf 'name: '; read name; printf 'hi %s\\n' \"$name\"; printf 'oops\\n' >&2; exit 2",
     {"stdout on a pipe",
      {pipe_out("name: "), in("Bob\n"), out("Bob\n"), pipe_out("hi Bob\noops\n"), exits(2)},
      on_a_pipe()}},
    // Held right after the text, the shell writes nothing more; Ctrl+C ends it there.
    {"printf 'ready\\n'; printf 'after\\n'",
     {"held after a text until ctrl_c",
      {out("ready\n"), idle(), ctrl_c(), killed_by(SIGINT)},
      held_after("ready")}},
    // Echo switched off from outside is what the program finds.
    {"read line; stty -a | grep -q -- '-echo ' && printf 'off\\n'",
     {"echo switched from outside", {set_echo(false), in("x\n"), out("off\n"), exits(0)}}},
    {"printf 'sleeping\\n'; exec sleep 30",
     {"sleeping program is idle", {out("sleeping\n"), idle(), send(SIGTERM), killed_by(SIGTERM)}}},
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.scenario.name; }

class Scripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(Scripts, Dialogue) {
    const auto& c = GetParam();
    pty::run(script("script.sh", c.body), c.scenario);
}

INSTANTIATE_TEST_SUITE_P(Table, Scripts, ::testing::ValuesIn(script_cases),
                         [](const ::testing::TestParamInfo<ScriptCase>& p) {
                             return pty::test_name({p.param.scenario, p.index});
                         });

TEST(Session, ReportsMismatchesAndWrongEndings) {
    const std::string path = script("greet.sh", "printf 'hello\\n'; exit 3");
    {
        pty::Session s(path);
        const auto wrong = s.expect("help\n");
        EXPECT_FALSE(wrong);
        EXPECT_NE(std::string(wrong.message()).find("expected: \"help\\n\""), std::string::npos)
            << wrong.message();
        // A failed expectation consumes nothing.
        EXPECT_TRUE(s.expect("hello\n"));
        const auto status = s.expect_exit(0);
        EXPECT_FALSE(status);
        EXPECT_NE(std::string(status.message()).find("exited with status 3"), std::string::npos)
            << status.message();
    }
    {
        pty::Session s(path);
        // Output cut short says how the program ended.
        const auto cut = s.expect("hello\nmore", 300ms);
        EXPECT_FALSE(cut);
        EXPECT_NE(std::string(cut.message())
                      .find("the program closed the terminal first (the program exited with "
                            "status 3)"),
                  std::string::npos)
            << cut.message();
        const auto leftover = s.expect_exit(3);
        EXPECT_FALSE(leftover) << "output left unchecked must fail the ending";
        EXPECT_NE(std::string(leftover.message()).find("hello"), std::string::npos);
    }
    {
        pty::Session s(path);
        EXPECT_TRUE(s.expect("hello\n"));
        EXPECT_FALSE(s.expect_killed_by(SIGINT));
    }
    {
        pty::Session s(script("quiet.sh", "exec sleep 30"));
        EXPECT_FALSE(s.expect("x", 200ms)) << "must time out";
        EXPECT_FALSE(s.expect_exit(0, 200ms)) << "must time out";
    }
}

TEST(Session, IdleFailsForBusyOrTalkingProgram) {
    {
        pty::Session s(script("busy.sh", "while :; do :; done"));
        EXPECT_FALSE(s.idle(300ms));
    }
    {
        pty::Session s(script("talk.sh", "sleep 0.1; printf 'late\\n'; exec sleep 30"));
        EXPECT_FALSE(s.idle(1s));
        EXPECT_TRUE(s.expect("late\n")) << "output seen while idle stays to be checked";
    }
    {
        // Both lines come in one write, so the second is there once the first is.
        pty::Session s(script("early.sh", "printf 'one\\ntwo\\n'; exec sleep 30"));
        EXPECT_TRUE(s.expect("one\n"));
        EXPECT_FALSE(s.idle(200ms)) << "output written before the quiet spell and not yet expected";
    }
}

TEST(Session, StdoutPipeOutputIsCheckedApart) {
    pty::Session s(script("pipe.sh", "printf 'out\\n'"), on_a_pipe());
    EXPECT_FALSE(s.expect("out\n", 300ms)) << "the pipe's output is not the terminal's";
    const auto leftover = s.expect_exit(0);
    EXPECT_FALSE(leftover) << "output left unchecked on the pipe must fail the ending";
    EXPECT_NE(std::string(leftover.message()).find("stdout pipe: \"out\\n\""), std::string::npos)
        << leftover.message();
}

TEST(Session, SeparateStderr) {
    pty::Options options;
    options.stderr_separate = true;
    pty::Session s(script("err.sh", "printf 'out\\n'; printf 'ошибка\\n' >&2; exit 1"), options);
    EXPECT_TRUE(s.expect("out\n"));
    EXPECT_TRUE(s.expect_stderr("ошибка\n"));
    EXPECT_TRUE(s.expect_exit(1));
}

TEST(Session, StderrPipeOutputIsCheckedApart) {
    pty::Options options;
    options.stderr_separate = true;
    const std::string path = script("err_only.sh", "printf 'err\\n' >&2");
    {
        pty::Session s(path, options);
        EXPECT_FALSE(s.expect("err\n", 300ms)) << "the stderr pipe's output is not the terminal's";
        const auto leftover = s.expect_exit(0);
        EXPECT_FALSE(leftover) << "output left unchecked on the stderr pipe must fail the ending";
        EXPECT_NE(std::string(leftover.message()).find("stderr: \"err\\n\""), std::string::npos)
            << leftover.message();
    }
    {
        pty::Session s(path, options);
        EXPECT_FALSE(s.expect_stderr("error\n"));
        EXPECT_TRUE(s.expect_stderr("err\n"));
        EXPECT_TRUE(s.expect_exit(0));
    }
    {
        // Without stderr_separate the line is on the terminal, and the
        // stderr pipe is closed.
        pty::Session s(path);
        EXPECT_FALSE(s.expect_stderr("err\n", 300ms));
        EXPECT_TRUE(s.expect("err\n"));
        EXPECT_TRUE(s.expect_exit(0));
    }
}

TEST(Session, StdinFile) {
    const std::string input = (ScriptDir::path() / "input.txt").string();
    std::ofstream(input) << "1 2 3\n";
    pty::Options options;
    options.stdin_file = input;
    pty::Session s(script("cat.sh", "exec cat"), options);
    EXPECT_TRUE(s.expect("1 2 3\n"));
    EXPECT_TRUE(s.expect_exit(0));
}

TEST(Session, MissingProgramFails) {
    EXPECT_NONFATAL_FAILURE(pty::Session((ScriptDir::path() / "absent").string()), "cannot run");
}

// A child that sleeps until killed, in a process group of its own (and a
// session of its own with `own_session`). With `pid`, it gets that pid
// (clone3 with set_tid, which takes CAP_CHECKPOINT_RESTORE): -1 if it cannot.
pid_t sleeper(bool own_session, pid_t pid = 0) {
    pid_t child = -1;
    if (pid == 0) {
        child = fork();
    } else {
#ifdef SYS_clone3
        clone_args args{};
        args.exit_signal = SIGCHLD;
        args.set_tid = reinterpret_cast<std::uintptr_t>(&pid);
        args.set_tid_size = 1;
        child = static_cast<pid_t>(syscall(SYS_clone3, &args, sizeof args));
#endif
    }
    if (child == 0) {
        if (own_session)
            setsid();
        else
            setpgid(0, 0);
        for (;;) pause();
    }
    if (child > 0 && !own_session) setpgid(child, child);
    return child;
}

template <typename Condition>
bool within_5s(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A handle signals the process it was taken on, and once that has been
// reaped, no other: not even one that has its pid now. Nor does it take a
// process outside the session it is told.
TEST(ProcessHandle, SignalsNoSuccessorWithTheSamePid) {
    const pid_t first = sleeper(false);
    ASSERT_GT(first, 0);
    pty::ProcessHandle job;
    ASSERT_TRUE(job.hold(first, getsid(0)));
    ASSERT_TRUE(job.signal(SIGSTOP));
    // Stopped ('t' under a tracer such as strace).
    EXPECT_TRUE(within_5s([&] { return job.state() == 'T' || job.state() == 't'; }));
    ASSERT_TRUE(job.signal(SIGKILL));
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(job.state(), 0);

    const pid_t second = sleeper(true, first);
    if (second < 0)
        GTEST_SKIP() << "no second process with the first one's pid (clone3 with set_tid needs "
                        "CAP_CHECKPOINT_RESTORE): "
                     << std::strerror(errno);
    ASSERT_EQ(second, first);
    pty::ProcessHandle successor;
    EXPECT_TRUE(within_5s([&] { return successor.hold(second, second); }));
    EXPECT_FALSE(pty::ProcessHandle().hold(second, getsid(0)));
    EXPECT_EQ(job.state(), 0);
    EXPECT_FALSE(job.signal(SIGTERM));
    job.kill_if_alive();
    // Still asleep, then killed by us alone.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(waitpid(second, &status, WNOHANG), 0) << pty::describe_status(status);
    ASSERT_TRUE(successor.signal(SIGKILL));
    ASSERT_EQ(waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << pty::describe_status(status);
}

TEST(Scenario, FailureNamesScenarioAndStep) {
    const std::string path = script("two.sh", "printf 'one\\n'; printf 'two\\n'");
    EXPECT_NONFATAL_FAILURE(
        pty::run(path, {"wrong second line", {out("one\n"), out("three\n"), exits(0)}}),
        "scenario \"wrong second line\", step 1: out(\"three\\n\")");
}

TEST(Scenario, TestNameIsSanitised) {
    EXPECT_EQ(pty::test_name({pty::Scenario{"a-b c.d_1"}, 0}), "a_b_c_d_1");
    EXPECT_EQ(pty::test_name({pty::Scenario{"только кириллица"}, 7}), "case_7");
}

std::string probe_path() { return pty::support_dir() + "/probe"; }

struct ProbeCase {
    std::string probe;
    pty::Options options;
    std::string output;
    std::chrono::milliseconds at_least{0};
    std::chrono::milliseconds at_most{5s};
};

using steps::failing_sigaction;
using steps::sped_up;

// Each probe asks for a 2 s pause unless said otherwise. A pause's upper
// bound is timed from its "waiting" line: the start of a sanitized program
// on a busy machine may take a second of its own.
const ProbeCase probe_cases[] = {
    {"ppoll", sped_up(20), "waiting\ndone\n", 0ms, 1s},
    {"poll", sped_up(20), "waiting\ndone\n", 0ms, 1s},
    {"sigtimedwait", sped_up(20), "waiting\ndone\n", 0ms, 1s},
    {"sigtimedwait", {}, "waiting\ndone\n", 1900ms, 5s},
    {"nanosleep", sped_up(20), "waiting\ndone\n", 0ms, 1s},
    {"clock_nanosleep", sped_up(20), "waiting\ndone\n", 0ms, 1s},
    {"ppoll", {}, "waiting\ndone\n", 1900ms, 5s},
    // A 300 ms absolute sleep keeps its length.
    {"absolute", sped_up(20), "waiting\ndone\n", 290ms, 5s},
    {"nanosleep_interrupted", sped_up(20), "waiting\ninterrupted, time left in range\n", 0ms, 1s},
    {"clock_nanosleep_interrupted", sped_up(20), "waiting\ninterrupted, time left in range\n", 0ms,
     1s},
    {"sigaction",
     {},
     "SIGINT handler: ok\nSIGTERM handler: ok\nSIGINT ignored: ok\nsignal(): ok\n"},
    {"sigaction", failing_sigaction(),
     "SIGINT handler: Invalid argument\nSIGTERM handler: ok\nSIGINT ignored: ok\nsignal(): ok\n"},
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.probe << (c.options.fast_clock ? " fast" : "")
        << (c.options.fail_sigaction ? " failing" : "");
}

class Preload : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Preload, Probe) {
    const auto& c = GetParam();
    pty::Options options = c.options;
    options.env.push_back("PROBE=" + c.probe);
    // The lower bound counts from the start, the upper from the line, each
    // the safe way.
    const auto start = std::chrono::steady_clock::now();
    auto waits_from = start;
    pty::Session s(probe_path(), options);
    const std::string waiting = "waiting\n";
    std::string_view output = c.output;
    if (output.starts_with(waiting)) {
        EXPECT_TRUE(s.expect(waiting));
        waits_from = std::chrono::steady_clock::now();
        output.remove_prefix(waiting.size());
    }
    EXPECT_TRUE(s.expect(output));
    // Before the exit, which a sanitizer's checks may make slow.
    const auto end = std::chrono::steady_clock::now();
    EXPECT_TRUE(s.expect_exit(0));
    EXPECT_GE(end - start, c.at_least);
    EXPECT_LE(end - waits_from, c.at_most);
}

// With SIGINT blocked the hold ends when Ctrl+C comes and leaves it pending.
TEST(Preload, HoldAfterTextUntilInterrupt) {
    pty::Options options = held_after("ready");
    options.env.push_back("PROBE=hold");
    pty::Session s(probe_path(), options);
    EXPECT_TRUE(s.expect("ready\n"));
    EXPECT_TRUE(s.idle(300ms));
    EXPECT_TRUE(s.interrupt());
    EXPECT_TRUE(s.expect("SIGINT pending\n"));
    EXPECT_TRUE(s.expect_exit(0));
}

// A text that printf formats holds the program as well.
TEST(Preload, HoldAfterFormattedText) {
    pty::Options options = held_after("ready 42");
    options.env.push_back("PROBE=hold_formatted");
    pty::Session s(probe_path(), options);
    EXPECT_TRUE(s.expect("ready 42\n"));
    EXPECT_TRUE(s.idle(300ms));
    EXPECT_TRUE(s.interrupt());
    EXPECT_TRUE(s.expect("SIGINT pending\n"));
    EXPECT_TRUE(s.expect_exit(0));
}

// Of several texts, any one holds the program: the last, or one before it,
// written by puts or formatted by printf.
TEST(Preload, HoldAfterAnyOfSeveralTexts) {
    const struct {
        const char* probe;
        std::vector<std::string> texts;
        const char* shown;
    } cases[] = {
        {"hold", {"no such text", "ready"}, "ready\n"},
        {"hold", {"ready", "no such text"}, "ready\n"},
        {"hold_formatted", {"no such text", "ready 42", "ready 43"}, "ready 42\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(pty::hold_texts(c.texts));
        pty::Options options = held_after(pty::hold_texts(c.texts));
        options.env.push_back(std::string("PROBE=") + c.probe);
        pty::Session s(probe_path(), options);
        EXPECT_TRUE(s.expect(c.shown));
        EXPECT_TRUE(s.idle(300ms));
        EXPECT_TRUE(s.interrupt());
        EXPECT_TRUE(s.expect("SIGINT pending\n"));
        EXPECT_TRUE(s.expect_exit(0));
    }
}

// Held until released, the program stays put through any number of
// interrupts; a release given before the hold lets it pass at once.
TEST(Preload, HoldAfterTextUntilReleased) {
    pty::Options options = steps::held_until_released("ready");
    options.env.push_back("PROBE=hold");
    {
        pty::Session s(probe_path(), options);
        EXPECT_TRUE(s.expect("ready\n"));
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.send_signal(SIGINT));
        EXPECT_TRUE(s.idle(300ms));
        EXPECT_TRUE(s.release());
        EXPECT_TRUE(s.expect("SIGINT pending\n"));
        EXPECT_TRUE(s.expect_exit(0));
    }
    // A Ctrl+C becomes SIGINT a little after the press: the test waits
    // until it is pending before letting the program go on.
    {
        pty::Session s(probe_path(), options);
        EXPECT_TRUE(s.expect("ready\n"));
        EXPECT_FALSE(s.expect_pending(SIGINT, 50ms));
        EXPECT_TRUE(s.interrupt());
        EXPECT_TRUE(s.expect_pending(SIGINT));
        EXPECT_TRUE(s.release());
        EXPECT_TRUE(s.expect("SIGINT pending\n"));
        EXPECT_TRUE(s.expect_exit(0));
    }
    {
        pty::Session s(probe_path(), options);
        EXPECT_TRUE(s.release());
        EXPECT_TRUE(s.expect("ready\nno SIGINT\n"));
        EXPECT_TRUE(s.expect_exit(0));
    }
    // Without the option there is nothing to release.
    pty::Session s(probe_path(), held_after("ready"));
    EXPECT_FALSE(s.release());
}

// A failed installation reported as the programs report it: perror's line
// on the stderr pipe, nothing of it on the terminal.
TEST(Preload, SigactionErrorOnStderr) {
    pty::Options options = failing_sigaction();
    options.env.push_back("PROBE=perror");
    pty::run(probe_path(),
             {"perror", {out("installing\n"), err_out(texts::sigaction_error), exits(1)}, options});
    options.fail_sigaction = false;
    pty::run(probe_path(), {"no error", {out("installing\ninstalled\n"), exits(0)}, options});
}

// From a folder whose path holds what LD_PRELOAD cannot (a blank, a colon,
// a $ORIGIN), as a build folder may: the two libraries load, and the one
// that shows works.
TEST(Preload, FromAnyFolder) {
    const fs::path folder = ScriptDir::path() / "some build:$ORIGIN";
    fs::create_directory_symlink(pty::support_dir(), folder);
    const char* before = std::getenv("ROOTFIND_SUPPORT_DIR");
    const std::string saved = before ? before : "";
    setenv("ROOTFIND_SUPPORT_DIR", folder.c_str(), 1);
    pty::Options options = failing_sigaction(sped_up(20));
    options.env.push_back("PROBE=sigaction");
    pty::run(probe_path(),
             {"preloaded",
              {out("SIGINT handler: Invalid argument\nSIGTERM handler: ok\nSIGINT ignored: "
                   "ok\nsignal(): ok\n"),
               exits(0)},
              options});
    if (before)
        setenv("ROOTFIND_SUPPORT_DIR", saved.c_str(), 1);
    else
        unsetenv("ROOTFIND_SUPPORT_DIR");
}

INSTANTIATE_TEST_SUITE_P(Table, Preload, ::testing::ValuesIn(probe_cases),
                         [](const ::testing::TestParamInfo<ProbeCase>& p) {
                             return p.param.probe + "_" + std::to_string(p.index);
                         });

}  // namespace
