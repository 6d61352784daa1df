// Runs a console program on a pseudo-terminal and talks to it as a user
// would: types text, presses Ctrl+C, and checks every byte it prints.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pty {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds default_timeout = 10s;

struct Options {
    // Extra "NAME=value" entries for the child's environment; they replace
    // inherited variables of the same name.
    std::vector<std::string> env;
    // The child's stdin becomes a pipe that receives this text and is then
    // closed (end of input); stdout and stderr stay on the terminal.
    std::optional<std::string> stdin_pipe;
    // The child's stdin is opened read-only from this path (a terminal so
    // opened never becomes the test's controlling terminal).
    std::optional<std::string> stdin_file;
    // The child leads a session of its own without a controlling terminal,
    // as after `setsid`: its stdin, stdout and stderr are the terminal all
    // the same, but the terminal's control characters send it no signal.
    bool no_controlling_terminal = false;
    // Above 1: preload libfast_clock.so so that the child's pauses run this
    // many times faster.
    int fast_clock = 0;
    // Preload libfail_sigaction.so: installing a SIGINT handler with
    // sigaction() fails with EINVAL.
    bool fail_sigaction = false;
    // The child's stderr goes to a pipe of its own, as in `program 2>log`,
    // checked apart from the terminal (Session::expect_stderr()).
    bool stderr_separate = false;
    // Arguments after argv[0], for a program that takes some (a shell).
    std::vector<std::string> args;
    // The child's stdout and stderr go to one pipe that the driver reads
    // beside the terminal (Session::expect_piped()), as in `program | tee log`;
    // stdin stays the terminal, which still echoes what is typed. With
    // stderr_separate, stderr keeps a pipe of its own.
    bool stdout_pipe = false;
    // Preload libhold_after.so: right after the child writes this text, it
    // is held until SIGINT comes (at most 5 s), so that a Ctrl+C pressed on
    // seeing the text lands exactly there. Several texts, each but the last
    // ended by '\x1f' (hold_texts()), hold after each of them.
    std::optional<std::string> hold_after;
    // With hold_after: each hold lasts until Session::release() instead of
    // until SIGINT, however many signals come meanwhile.
    bool hold_until_released = false;
};

// Texts for Options::hold_after: the program is held after each of them.
std::string hold_texts(const std::vector<std::string>& texts);

// Where the program `name` is: ROOTFIND_PROGRAMS_DIR if set, else the build
// tree's program folder.
std::string program_path(const std::string& name);
// Where the preload libraries and the probe are: ROOTFIND_SUPPORT_DIR if
// set, else the build tree's support folder.
std::string support_dir();

// The first executable `name` in PATH's folders ("" when there is none).
std::string find_in_path(const std::string& name);

// Text with control characters made visible, for failure messages.
std::string escape(std::string_view text);
// "exited with status 3", "killed by signal 2 (SIGINT)", ...
std::string describe_status(int wait_status);

// A process that the test did not start itself, such as a shell's job,
// held by a file descriptor of its /proc entry. Once its parent has reaped
// it, its process ID (and group ID) may be another's; the descriptor still
// names the process it was opened on, so that one is signalled while it
// lives and no other ever is.
class ProcessHandle {
  public:
    ProcessHandle() = default;
    ~ProcessHandle();
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    // Holds `pid` if it is alive, leads its own process group and belongs
    // to the terminal session `session` (the test's own).
    ::testing::AssertionResult hold(pid_t pid, pid_t session);
    pid_t pid() const { return pid_; }
    // The state letter of the held process (R, S, T, Z, ...); 0 once it has
    // been reaped, or when none is held.
    char state() const;
    // Sends `sig` to the held process; fails once it has been reaped.
    ::testing::AssertionResult signal(int sig);
    // SIGKILL, unless it has died already.
    void kill_if_alive();

  private:
    pid_t pid_ = -1;
    int dir_fd_ = -1;  // /proc/<pid>
};

class Session {
  public:
    // Starts `path` (with Options::args after argv[0]) on a fresh 80x24 terminal
    // with the kernel's default modes, except that control characters are not
    // echoed as "^C".
    explicit Session(const std::string& path, Options options = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Types text at the keyboard.
    ::testing::AssertionResult type(std::string_view text);
    // Presses Ctrl+C (the terminal's VINTR character), `times` times in a
    // row in one write, so that no output of the program's comes between
    // them. Output already available is read first, since the interrupt
    // flushes the terminal's output queue. Its echo (the raw byte 0x03) is
    // left out of the output.
    ::testing::AssertionResult interrupt(size_t times = 1);
    // Presses the terminal's control character c_cc[`index`] (VSUSP: Ctrl+Z,
    // say), reading the output that has arrived first, as interrupt() does.
    ::testing::AssertionResult press_control(int index, size_t times = 1);
    ::testing::AssertionResult send_signal(int sig);
    // Lets a program held after its text (Options::hold_until_released) go
    // on; a release given before the hold lets the next hold pass at once.
    ::testing::AssertionResult release();
    // Waits until `sig` is pending in the program, which blocks it: a
    // Ctrl+C that the terminal turns into SIGINT a little later, say.
    ::testing::AssertionResult expect_pending(int sig,
                                              std::chrono::milliseconds timeout = default_timeout);

    // Waits until the program in the terminal's foreground (the one
    // started, or a shell's job: the leader of the foreground process
    // group) sleeps in a system call, the state S of /proc/<pid>/stat:
    // after its prompt, in the read that waits for the keyboard, where a
    // signal that it catches interrupts that read. A program preempted on
    // its way there is running, not asleep.
    ::testing::AssertionResult expect_asleep(std::chrono::milliseconds timeout = default_timeout);

    // The next output, byte for byte ("\r\n" read as "\n"); consumes it.
    ::testing::AssertionResult expect(std::string_view text,
                                      std::chrono::milliseconds timeout = default_timeout);
    // The next output on the stdout pipe (Options::stdout_pipe), byte for
    // byte; consumes it.
    ::testing::AssertionResult expect_piped(std::string_view text,
                                            std::chrono::milliseconds timeout = default_timeout);
    // The next output on the stderr pipe (Options::stderr_separate), byte
    // for byte; consumes it.
    ::testing::AssertionResult expect_stderr(std::string_view text,
                                             std::chrono::milliseconds timeout = default_timeout);
    // Output up to and including the next `text`, whatever comes before it
    // (a shell's job messages, say); consumes it.
    ::testing::AssertionResult skip_past(std::string_view text,
                                         std::chrono::milliseconds timeout = default_timeout);
    // The program closes the terminal (and the pipes) with no output left
    // unchecked and exits with `status`.
    ::testing::AssertionResult expect_exit(int status,
                                           std::chrono::milliseconds timeout = default_timeout);
    // As expect_exit, but the program dies of signal `sig`.
    ::testing::AssertionResult expect_killed_by(
        int sig, std::chrono::milliseconds timeout = default_timeout);

    // ECHO bit of the terminal's local modes.
    bool echo_on();
    // Polls that bit until it is `on`: nothing tells of the change (after
    // fg, say, the program switches echo off a moment after the shell has
    // named the job).
    ::testing::AssertionResult echo_becomes(bool on,
                                            std::chrono::milliseconds timeout = default_timeout);
    // All of the terminal's modes, as tcgetattr reads them into `modes`.
    ::testing::AssertionResult read_modes(termios& modes);
    // Sets or clears that bit, as `stty echo` or `stty -echo` run from
    // another process would.
    ::testing::AssertionResult set_echo(bool on);
    // Over `span` the program uses at most one clock tick of CPU time and
    // prints nothing, on the terminal or the pipes.
    ::testing::AssertionResult idle(std::chrono::milliseconds span = 500ms);

    pid_t pid() const { return pid_; }
    // How the program ended, as waitpid tells it, once an expect_exit() or
    // expect_killed_by() has seen it end, whatever it expected.
    std::optional<int> wait_status() const {
        return reaped_ ? std::optional<int>(wait_status_) : std::nullopt;
    }
    // The terminal's foreground process group (a shell's job, say); -1 if
    // the terminal is gone.
    pid_t foreground_pgrp() const;
    // All output so far, normalised.
    const std::string& transcript() const { return transcript_; }

  private:
    using Clock = std::chrono::steady_clock;

    // Reads what is available without blocking.
    void drain();
    // Waits up to `deadline` for output, end of output or stderr data, and
    // reads it. Returns false when the deadline passed with nothing to read.
    bool pump(Clock::time_point deadline);
    void append_output(const char* data, size_t size);
    void finish_output();
    bool read_stderr();
    bool read_piped();
    enum class Channel { terminal, stdout_pipe, stderr_pipe };
    // expect() on the output of `channel`.
    ::testing::AssertionResult expect_on(Channel channel, std::string_view text,
                                         std::chrono::milliseconds timeout);
    // Waits until the child can be reaped, at most until `deadline`.
    bool reap(Clock::time_point deadline);
    // How the program ended, for a failure that met the end of its output:
    // " (the program exited with status 0)", or that it still runs.
    std::string ending();
    ::testing::AssertionResult expect_end(Clock::time_point deadline);
    ::testing::AssertionResult check_status(bool want_exit, int value);
    std::string context() const;

    pid_t pid_ = -1;
    int master_ = -1;
    int stderr_fd_ = -1;
    int pidfd_ = -1;
    int release_fd_ = -1;
    bool eof_ = false;
    bool reaped_ = false;
    int wait_status_ = 0;
    bool pending_cr_ = false;
    std::string transcript_;
    size_t consumed_ = 0;
    std::string stderr_;
    size_t stderr_consumed_ = 0;
    int piped_fd_ = -1;
    std::string piped_;
    size_t piped_consumed_ = 0;
    std::thread feeder_;
};

}  // namespace pty
