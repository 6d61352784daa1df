// The lab's programs through a terminal, as a class meets them: each
// Ctrl+C pressed while the program sleeps in its read, where a handler
// that runs asynchronously finds it, and the input a class types besides
// (an empty line, letters, Ctrl+D, a wrong argument).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "lab/messages.h"
#include "scenario.h"
#include "steps.h"

namespace {

using namespace pty;
using namespace steps;

// Messages passed through here, such as lab::installed_flags_0, are expected as whole lines of
// output. Those used bare, such as lab::enter_line and lab::handler_ran, go into the expected text
// exactly as they stand.
std::string line(const char* text) { return std::string(text) + "\n"; }

const std::string handler = lab::handler_ran;

// What read(2) returned: `bytes` and the line without its end.
std::string read_line(int bytes, const std::string& text) {
    char formatted[256];
    std::snprintf(formatted, sizeof formatted, lab::fmt_read_line, bytes, text.c_str());
    return formatted;
}

// The format must hold exactly one int conversion, as nothing else is passed; here it gets
// lab::fmt_handler_calls and lab::fmt_flag_seen.
std::string formatted(const char* format, int value) {
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A line that fmt_line shows.
std::string shown(const std::string& text) {
    char formatted[256];
    std::snprintf(formatted, sizeof formatted, lab::fmt_line, text.c_str());
    return formatted;
}

// Ctrl+C pressed while the program waits in its read.
Steps press() { return {asleep(), ctrl_c()}; }

// Takes the options by value, so a caller can hand in a prepared set and have only its arguments
// replaced.
Options with_args(std::vector<std::string> args, Options options = {}) {
    options.args = std::move(args);
    return options;
}

// For the wrong-argument scenarios, whose usage message is expected through err_out rather than
// out.
Options separate_stderr(std::vector<std::string> args) {
    Options options = with_args(std::move(args));
    options.stderr_separate = true;
    return options;
}

// The program is kept beside the scenario because scenario names repeat between programs:
// "unknown_argument" and "from_a_pipe" each occur under two of them.
struct LabScenario {
    std::string program;
    Scenario scenario;
};

// Lets gtest print a parameter by its program and name.
void PrintTo(const LabScenario& lab, std::ostream* os) {
    *os << lab.program << " " << lab.scenario.name;
}

// These strings are built at start-up in the order they are written, and the table below copies
// them. They must stay above it, or it would be filled from strings not yet constructed.
const std::string flags_0 = line(lab::installed_flags_0) + lab::enter_line;
const std::string restart = line(lab::installed_restart) + lab::enter_line;
const std::string glibc = line(lab::installed_glibc) + lab::enter_line;
const std::string sysv = line(lab::installed_sysv) + lab::enter_line;
const std::string eintr = line(lab::read_eintr);
const std::string blocked = line(lab::blocked) + lab::press_then_enter;
// After the wait of blocked_pending: whether SIGINT was pending, and the
// handler's calls once it is unblocked.
std::string unblocked(bool pending) {
    // The handler's text comes after the unblocking line because a pending signal is delivered as
    // it is unblocked. The count is 1 even for three presses: a standard signal that is already
    // pending is not queued again. With nothing pending, the handler's text drops out and the
    // count is 0.
    return line(pending ? lab::pending_yes : lab::pending_no) + line(lab::unblocking) +
           (pending ? handler : "") + formatted(lab::fmt_handler_calls, pending ? 1 : 0);
}
const std::string flag_prompt = lab::enter_line_or_empty;
const std::string flag_start = line(lab::flag_only) + flag_prompt;
// The argument is the running total, not the presses since the last prompt: in
// each_press_seen_by_the_main_flow the second press expects 2, although a line was typed in
// between.
std::string flag_seen(int presses) { return formatted(lab::fmt_flag_seen, presses) + flag_prompt; }

// The terminal echoes what is typed, so sessions that send input with in() expect it back through
// out(): "\n" after Enter, but nothing for "\x04", which is Ctrl+D. With output on a pipe, the
// echo still comes through out() while the program's own text is awaited through pipe_out(). In
// three_presses_one_call, pending(SIGINT) stands after the first press and idle() before Enter, so
// the presses come before the read ends.
const LabScenario scenarios[] = {
    // interrupted_read: flags 0, then SA_RESTART.
    {"interrupted_read",
     {"flags_0_ctrl_c_interrupts_the_read",
      Steps{out(flags_0)} + press() + Steps{out(handler + eintr), exits(1)}}},
    {"interrupted_read",
     {"flags_0_a_line", Steps{out(flags_0)} + type("abc", read_line(4, "abc")) + Steps{exits(0)}}},
    {"interrupted_read",
     {"flags_0_an_empty_line", Steps{out(flags_0)} + type("", read_line(1, "")) + Steps{exits(0)}}},
    {"interrupted_read",
     {"flags_0_end_of_input", {out(flags_0), in("\x04"), out(line(lab::read_end)), exits(0)}}},
    {"interrupted_read",
     {"sa_restart_the_read_goes_on",
      Steps{out(restart)} + press() + Steps{out(handler)} + press() + Steps{out(handler)} +
          type("привет", read_line(13, "привет")) + Steps{exits(0)},
      with_args({"SA_RESTART"})}},
    {"interrupted_read",
     {"sa_restart_end_of_input_after_ctrl_c",
      Steps{out(restart)} + press() +
          Steps{out(handler), in("\x04"), out(line(lab::read_end)), exits(0)},
      with_args({"SA_RESTART"})}},
    {"interrupted_read",
     {"from_a_pipe", {out(flags_0 + read_line(2, "x")), exits(0)}, piped("x\n")}},
    // Everything is out before the read waits, on a pipe too.
    {"interrupted_read",
     {"output_on_a_pipe_before_the_read",
      {pipe_out(flags_0), in("abc\n"), out("abc\n"), pipe_out(read_line(4, "abc")), exits(0)},
      on_a_pipe()}},
    {"interrupted_read",
     {"unknown_argument",
      {err_out(line(lab::usage_interrupted_read)), exits(2)},
      separate_stderr({"sa_restart"})}},
    {"interrupted_read",
     {"two_arguments",
      {err_out(line(lab::usage_interrupted_read)), exits(2)},
      separate_stderr({"SA_RESTART", "SA_RESTART"})}},

    // signal_semantics: glibc's signal(), then sysv_signal().
    {"signal_semantics",
     {"glibc_handler_stays_and_the_read_goes_on",
      Steps{out(glibc)} + press() + Steps{out(handler)} + press() + Steps{out(handler)} +
          type("abc", read_line(4, "abc")) + Steps{exits(0)}}},
    {"signal_semantics",
     {"glibc_end_of_input", {out(glibc), in("\x04"), out(line(lab::read_end)), exits(0)}}},
    {"signal_semantics",
     {"sysv_second_ctrl_c_ends_it",
      Steps{out(sysv)} + press() + Steps{out(handler + eintr + lab::enter_line)} + press() +
          Steps{killed_by(SIGINT)},
      with_args({"sysv"})}},
    {"signal_semantics",
     {"sysv_a_line_after_the_reset",
      Steps{out(sysv)} + press() + Steps{out(handler + eintr + lab::enter_line)} +
          type("", read_line(1, "")) + Steps{exits(0)},
      with_args({"sysv"})}},
    {"signal_semantics",
     {"sysv_end_of_input",
      {out(sysv), in("\x04"), out(line(lab::read_end)), exits(0)},
      with_args({"sysv"})}},
    {"signal_semantics",
     {"unknown_argument",
      {err_out(line(lab::usage_signal_semantics)), exits(2)},
      separate_stderr({"bsd"})}},

    // blocked_pending: presses while SIGINT is blocked.
    {"blocked_pending",
     {"three_presses_one_call",
      {out(blocked), ctrl_c(), pending(SIGINT), ctrl_c(), ctrl_c(), idle(), in("\n"),
       out("\n" + unblocked(true)), exits(0)}}},
    {"blocked_pending",
     {"no_press_no_call", {out(blocked), in("\n"), out("\n" + unblocked(false)), exits(0)}}},
    {"blocked_pending",
     {"letters_then_enter",
      {out(blocked), in("abc\n"), out("abc\n" + unblocked(false)), exits(0)}}},
    {"blocked_pending",
     {"end_of_input_after_a_press",
      {out(blocked), ctrl_c(), pending(SIGINT), in("\x04"), out(unblocked(true)), exits(0)}}},
    {"blocked_pending",
     {"output_on_a_pipe_before_the_read",
      {pipe_out(blocked), ctrl_c(), pending(SIGINT), in("\n"), out("\n"), pipe_out(unblocked(true)),
       exits(0)},
      on_a_pipe()}},

    // flag_handler: the main flow does the work.
    {"flag_handler",
     {"each_press_seen_by_the_main_flow",
      Steps{out(flag_start)} + press() + Steps{out(flag_seen(1))} +
          type("abc", shown("abc") + flag_prompt) + press() + Steps{out(flag_seen(2))} +
          type("", line(lab::finished)) + Steps{exits(0)}}},
    {"flag_handler",
     {"end_of_input", {out(flag_start), in("\x04"), out(line(lab::finished)), exits(0)}}},
    {"flag_handler",
     {"from_a_pipe",
      {out(flag_start + shown("a") + shown("б") + line(lab::finished)), exits(0)},
      piped("a\nб\n\nc\n")}},
    {"flag_handler",
     {"output_on_a_pipe_before_the_read",
      Steps{pipe_out(flag_start)} + press() +
          Steps{pipe_out(flag_seen(1)), in("\n"), out("\n"), pipe_out(line(lab::finished)),
                exits(0)},
      on_a_pipe()}},
};

class Lab : public ::testing::TestWithParam<LabScenario> {};

// One body serves the whole table: the parameter supplies both the program to start and the
// session to play against it.
TEST_P(Lab, Session) { run(program_path(GetParam().program), GetParam().scenario); }

// gtest requires unique names within a suite, so the program goes in front of the scenario's name.
// The scenario is wrapped in a TestParamInfo of its own, with the same index, because test_name
// takes that type.
std::string lab_name(const ::testing::TestParamInfo<LabScenario>& info) {
    return info.param.program + "_" +
           test_name(::testing::TestParamInfo<Scenario>(info.param.scenario, info.index));
}

INSTANTIATE_TEST_SUITE_P(Table, Lab, ::testing::ValuesIn(scenarios), lab_name);

// stdio_storm has no outcome to check, only that it ends, whichever way:
// its run, a crash, or the watchdog's SIGTERM after five seconds, where
// the handler's printf hangs. Its lines go to /dev/null.
TEST(StdioStorm, Ends) {
    // This test spawns the program directly, so a wrapper would not be applied; it skips instead.
    // A variable set to an empty string counts as unset.
    if (const char* wrapper = std::getenv("ROOTFIND_WRAPPER"); wrapper && *wrapper)
        GTEST_SKIP() << "stdio_storm is started here without ROOTFIND_WRAPPER (" << wrapper << ")";
    // posix_spawn wants a mutable char* in argv, hence a non-const string whose buffer must live
    // until the spawn returns.
    std::string path = program_path("stdio_storm");
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Input comes from /dev/null too, so the program cannot wait on the terminal of whoever runs
    // the tests. Its stderr stays inherited.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns the error number itself. Stopping here on failure matters, because pid
    // could still be 0, and waitpid(0) waits for any child in the process group.
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ), 0) << path;
    posix_spawn_file_actions_destroy(&actions);
    // Well beyond the watchdog's five seconds, to leave room for a slow machine; the steady clock
    // is not moved by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    pid_t ended = 0;
    // WNOHANG makes waitpid return 0 while the child runs, its pid once it is reaped, and -1 on an
    // error. Either nonzero value ends the loop.
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
        kill(pid, SIGKILL);
        // Reaps the killed child so that no zombie remains. The result is not stored in ended,
        // which stays 0 and makes the check below fail.
        waitpid(pid, &status, 0);
    }
    // Only the pid is compared and status is left unread, so a normal exit, a crash and the
    // SIGTERM all pass.
    EXPECT_EQ(ended, pid) << "stdio_storm still runs after 30 s";
}

}  // namespace
