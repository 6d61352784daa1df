/*
 * Drives an interactive shell on a pseudo-terminal to test a program under job control.
 * shell_unusable() tells whether a shell can serve, shell_options() gives it a predictable
 * environment, and ShellSession types commands and checks the replies. start() must come before
 * the job methods: it consumes the first prompt, launches the program and takes hold of its
 * process. From then on the terminal dialogue goes through session_, while the job's state is
 * polled through job_ and /proc.
 */
#include "shell_session.h"

#include <termios.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <thread>

namespace pty {

namespace {

using Clock = std::chrono::steady_clock;

// The ELF class of a program file (1: 32-bit, 2: 64-bit), 0 if unknown.
int elf_class(const std::string& path) {
    // Four magic bytes and the class byte after them. A file that is missing, shorter than this or
    // not ELF, such as a script, gives 0.
    char head[5] = {};
    std::ifstream file(path, std::ios::binary);
    // The literal is split because a hex escape takes in every hex digit that follows: in one
    // piece, the E of ELF would become part of it.
    if (!file.read(head, sizeof head) || std::string_view(head, 4) !=
                                             "\x7f"
                                             "ELF")
        return 0;
    return static_cast<unsigned char>(head[4]);
}

// `text` as one word of a shell command: in single quotes, each quote in it
// written '\''.
std::string shell_quoted(const std::string& text) {
    // For example, it's becomes 'it'\''s': the quote closes, an escaped quote follows, and a new
    // quoted part opens.
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

// Returns the reason as text, or an empty string when the shell can be used.
std::string shell_unusable(const Shell& shell) {
    const std::string path = find_in_path(shell.program);
    if (path.empty())
        return std::string(shell.program) + " is not installed: apt-get install " + shell.program;
    if (const char* wrapper = std::getenv("ROOTFIND_WRAPPER"); wrapper && *wrapper)
        return path + " would start the programs itself, without ROOTFIND_WRAPPER (" + wrapper +
               ")";
    const int own_class = sizeof(void*) == 8 ? 2 : 1;
    // An unknown class (0) passes, as nothing is proved against it. The class times 32 is the word
    // size: 1 gives 32, 2 gives 64.
    if (const int its_class = elf_class(path); its_class != 0 && its_class != own_class)
        return path + " is " + std::to_string(its_class * 32) + "-bit where this build is " +
               std::to_string(own_class * 32) +
               "-bit: it cannot load the build's preload libraries";
    return "";
}

Options shell_options(const Shell& shell, const std::string& prompt, Options options) {
    options.args = shell.args;
    const std::string program = program_path("rootstep");
    const char* path = std::getenv("PATH");
    // Expected output is compared byte for byte, so the prompt is fixed and mail notices are
    // turned off. The program's folder goes first in PATH: "/b/rootstep" adds "/b".
    options.env.insert(
        options.env.end(),
        {"PS1=" + prompt, "ENV=", "HISTFILE=/dev/null", "PROMPT_COMMAND=", "MAILCHECK=-1",
         "PATH=" + program.substr(0, program.rfind('/')) + ":" + (path ? path : "/usr/bin:/bin")});
    if (shell.edits) options.env.insert(options.env.end(), {"TERM=dumb", "INPUTRC=/dev/null"});
    return options;
}

// session_ has to be declared before prompt_ in the class: members are initialised in declaration
// order, and the move into prompt_ would otherwise empty the prompt before shell_options() reads
// it.
ShellSession::ShellSession(const Shell& shell, std::string prompt, Options options)
    : session_(find_in_path(shell.program), shell_options(shell, prompt, std::move(options))),
      prompt_(std::move(prompt)),
      edits_(shell.edits) {}

// Runs before the members are destroyed, so the job is killed while the session still exists;
// SIGKILL also ends a stopped job.
ShellSession::~ShellSession() { job_.kill_if_alive(); }

::testing::AssertionResult ShellSession::command(const std::string& line) {
    if (auto r = session_.type(line + "\n"); !r) return r;
    // A shell that edits its own line may redraw it with extra characters, so only the newline is
    // awaited; otherwise the terminal's echo must match exactly.
    return edits_ ? session_.skip_past("\n") : session_.expect(line + "\n");
}

::testing::AssertionResult ShellSession::command_then(const std::string& line,
                                                      const std::string& reply) {
    if (auto r = command(line); !r) return r;
    return session_.expect(reply);
}

::testing::AssertionResult ShellSession::start(const std::string& program, const std::string& asks,
                                               const std::string& stdin_path) {
    const std::string path = program_path(program);
    job_text_ = "./" + program;
    if (auto r = session_.expect(prompt_); !r) return r;
    if (auto r = command_then("cd " + shell_quoted(path.substr(0, path.rfind('/'))), prompt_); !r)
        return r;
    if (auto r = command(stdin_path.empty() ? job_text_ : job_text_ + " < " + stdin_path); !r)
        return r;
    // Once the program has printed this, it is running as the foreground job, so the process group
    // read next is its own and no longer the shell's.
    if (auto r = session_.expect(asks); !r) return r;
    const pid_t job = session_.foreground_pgrp();
    if (job <= 0 || job == session_.pid())
        return ::testing::AssertionFailure() << "the program is not the foreground job";
    // The shell leads the terminal session, so its process ID is the session ID that hold() checks
    // the job against.
    return job_.hold(job, session_.pid());
}

::testing::AssertionResult ShellSession::suspend() {
    // The shell reports the stopped job in its own wording before it prompts, hence skipping up to
    // the prompt instead of an exact match.
    if (auto r = session_.press_control(VSUSP); !r) return r;
    return session_.skip_past(prompt_);
}

::testing::AssertionResult ShellSession::foreground() {
    return command_then("fg", job_text_ + "\n");
}

::testing::AssertionResult ShellSession::status_is(int status) {
    // The shell drops the quotes, so "st=" appears in the reply but not in the typed line. The
    // reply for 130 is "st=130", a newline and the next prompt, which leaves the shell ready for
    // another command. No other command may run in between, as it would replace $?.
    return command_then("echo \"st\"=$?", "st=" + std::to_string(status) + "\n" + prompt_);
}

::testing::AssertionResult ShellSession::job_becomes(char state,
                                                     std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (job_state() != state) {
        if (Clock::now() > deadline)
            return ::testing::AssertionFailure()
                   << "the job's state stays " << (job_state() ? job_state() : '-') << ", not "
                   << state << "\ntranscript: \"" << escape(session_.transcript()) << "\"";
        std::this_thread::sleep_for(1ms);
    }
    return ::testing::AssertionSuccess();
}

// Adds the voluntary and nonvoluntary counts, whose names both end in "ctxt_switches:": 12 and 3
// give 15. Returns -1 when no such line can be read, as after the job has been reaped.
long ShellSession::job_context_switches() const {
    std::ifstream in("/proc/" + std::to_string(job()) + "/status");
    long total = -1;
    for (std::string line; std::getline(in, line);) {
        if (line.find("ctxt_switches:") != std::string::npos)
            total = (total < 0 ? 0 : total) + std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

::testing::AssertionResult ShellSession::job_runs_and_stops(long switches_before,
                                                            std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // State T alone could still be the earlier stop, so the count must have moved as well: from
    // 15, a stopped job still at 15 keeps waiting, one at 17 passes. Take switches_before while
    // the job is stopped and before waking it.
    while (job_context_switches() == switches_before || job_.state() != 'T') {
        if (Clock::now() > deadline)
            return ::testing::AssertionFailure()
                   << "the job does not run and stop again (state " << job_.state() << ")";
        std::this_thread::sleep_for(2ms);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ShellSession::job_ends(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // A dead job is a zombie (Z) until the shell reaps it and reads as 0 afterwards; either counts
    // as ended, whichever the poll happens to see.
    for (char state; (state = job_.state()) != 'Z' && state != 0;) {
        if (Clock::now() > deadline)
            return ::testing::AssertionFailure()
                   << "the job does not end (state " << state << ")\ntranscript: \""
                   << escape(session_.transcript()) << "\"";
        std::this_thread::sleep_for(2ms);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace pty
