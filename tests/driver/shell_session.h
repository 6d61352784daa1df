// An interactive shell on the driver's terminal, started as a user starts
// one, with a prompt that can be awaited: the job-control tests run the
// programs from it, and the docs replay types a session there. Whether a
// shell can run here at all is told in one place, shell_unusable.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "pty_session.h"

namespace pty {

struct Shell {
    const char* program;  // looked up in PATH
    const char* name;     // as the tests name it
    std::vector<std::string> args;
    // bash's kill sends SIGCONT after SIGTERM or SIGHUP to a stopped job;
    // otherwise (and always in dash) the job stays stopped, the signal
    // pending, until it is continued.
    bool continues_after_term_or_hup = false;
    // A line editor (readline, mksh's) reads the prompt's line in -icanon
    // -echo and echoes it itself; on a dumb terminal, with the default key
    // bindings.
    bool edits = false;
};

inline const Shell dash{"dash", "dash", {"-i"}};
// Without readline (--noediting) bash leaves the terminal's modes alone at
// its prompt; when a job stops it puts back the modes it had before it.
inline const Shell bash{"bash", "bash", {"--norc", "--noprofile", "--noediting", "-i"}, true};
// bash with readline, which puts its own modes in place at every prompt and
// back when the line is read.
inline const Shell readline_bash{
    "bash", "bash_readline", {"--norc", "--noprofile", "-i"}, true, true};
// mksh, whose editor reads its prompt's line in -icanon -isig -echo. Run
// by root, it keeps a prompt only if the prompt holds a '#'.
inline const Shell mksh{"mksh", "mksh", {"-i"}, false, true};

// A parameter's name in a test's failure message.
inline void PrintTo(const Shell& shell, std::ostream* os) { *os << shell.name; }

// Why `shell` cannot run the programs here, "" when it can: it is not
// installed; the programs run under ROOTFIND_WRAPPER (qemu-user for
// another architecture, say), without which the shell would start them;
// or it is of another word size than this build (a 64-bit bash, a 32-bit
// build): it passes the preload libraries on to the program and loads
// them itself first, and cannot load those of the build.
std::string shell_unusable(const Shell& shell);

// `options` with what starts `shell` interactive on the terminal: its
// arguments; no start-up file, no history file, no mail check; `prompt` as
// its prompt; the programs' folder first on PATH; and, for a line editor,
// a dumb terminal (the line written as typed, no escapes) and no inputrc.
Options shell_options(const Shell& shell, const std::string& prompt, Options options = {});

// The shell, its prompt `prompt`. It runs one program as its job, which is
// held by its /proc entry: it is signalled only while it lives, and killed
// with the session if it does.
class ShellSession {
  public:
    ShellSession(const Shell& shell, std::string prompt, Options options = {});
    ~ShellSession();
    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;

    Session& operator*() { return session_; }
    Session* operator->() { return &session_; }
    pid_t job() const { return job_.pid(); }
    bool edits() const { return edits_; }
    // The job's state letter (R, S, T, Z, ...); 0 once the shell has reaped it.
    char job_state() const { return job_.state(); }
    ::testing::AssertionResult signal_job(int sig) { return job_.signal(sig); }

    // Types a command line at the prompt; its echo comes back. A line
    // editor scrolls a line that is wider than the terminal (a long cd), so
    // there only the echo's line end is awaited.
    ::testing::AssertionResult command(const std::string& line);
    ::testing::AssertionResult command_then(const std::string& line, const std::string& reply);

    // Starts `program` in the foreground and waits until it writes `asks`
    // (its first question). It is started from its folder, as ./<program>,
    // so that the command and the shell's name for the job are the same
    // whatever the folder's path holds (blanks, quotes), in each shell.
    // With `stdin_path` (a path of plain characters, such as /dev/pts/3)
    // its standard input is redirected from there; the shells name such a
    // job each in its own way, the path last.
    ::testing::AssertionResult start(const std::string& program, const std::string& asks,
                                     const std::string& stdin_path = "");
    // Ctrl+Z; the job stops and the shell prompts.
    ::testing::AssertionResult suspend();
    // fg: the shell names the job and brings it back.
    ::testing::AssertionResult foreground();
    // The shell's name for the job, as `fg` and `jobs` show it.
    const std::string& job_text() const { return job_text_; }
    // The job's exit status as the shell reports it: "st=0" and a prompt
    // (the quotes keep "st=" out of the command's own echo).
    ::testing::AssertionResult status_is(int status);

    // Polls the terminal's echo until it is `on`: nothing tells of the change.
    ::testing::AssertionResult echo_becomes(bool on, std::chrono::milliseconds timeout = 5s) {
        return session_.echo_becomes(on, timeout);
    }
    // Polls the job's state until it is `state` (S: asleep, in a wait; T:
    // stopped): nothing tells of the change.
    ::testing::AssertionResult job_becomes(char state,
                                           std::chrono::milliseconds timeout = default_timeout);
    // The job, stopped now, is continued and stops again; `action` makes it so.
    template <typename Action>
    ::testing::AssertionResult job_stops_again(Action action,
                                               std::chrono::milliseconds timeout = 5s) {
        const long before = job_context_switches();
        if (auto r = action(); !r) return r;
        return job_runs_and_stops(before, timeout);
    }
    // The job dies: a zombie, or already reaped by the shell.
    ::testing::AssertionResult job_ends(std::chrono::milliseconds timeout = 5s);
    // The job has ended and the shell has reaped it.
    bool job_gone() const { return job_.state() == 0; }

  private:
    // How often the job has been switched out; it changes only while it
    // runs. -1 once it is gone.
    long job_context_switches() const;
    ::testing::AssertionResult job_runs_and_stops(long switches_before,
                                                  std::chrono::milliseconds timeout);

    Session session_;
    std::string prompt_;
    bool edits_;
    ProcessHandle job_;
    std::string job_text_;
};

}  // namespace pty
