#include "pty_session.h"

#include "preload_path.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#ifndef PROGRAMS_DIR
#error "PROGRAMS_DIR must name the folder of the built programs"
#endif
#ifndef SUPPORT_DIR
#error "SUPPORT_DIR must name the folder of the preload libraries"
#endif

extern char** environ;

namespace pty {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char ctrl_c_byte = '\x03';

int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1'000'000));
}

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// As forkpty, but the child makes a session of its own and takes the
// terminal as its stdin, stdout and stderr without making it its
// controlling terminal: a descriptor inherited across setsid never becomes
// one, unlike a terminal that a session leader opens.
pid_t fork_without_controlling_terminal(int& master, const termios& modes, const winsize& size) {
    int slave = -1;
    if (openpty(&master, &slave, nullptr, &modes, &size) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(master);
        setsid();
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave, fd);
        if (slave > STDERR_FILENO) close(slave);
        return 0;
    }
    close(slave);
    if (pid < 0) close_fd(master);
    return pid;
}

// The modes the kernel gives a new terminal.
termios kernel_default_termios() {
    static const termios modes = [] {
        termios t{};
        int master = -1;
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
            tcgetattr(slave, &t);
            close(master);
            close(slave);
        }
        return t;
    }();
    return modes;
}

std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

void set_var(std::vector<std::string>& env, const std::string& entry) {
    const std::string name = name_of(entry);
    std::erase_if(env, [&](const std::string& e) { return name_of(e) == name; });
    env.push_back(entry);
}

std::string* find_var(std::vector<std::string>& env, const std::string& name) {
    for (auto& e : env)
        if (name_of(e) == name) return &e;
    return nullptr;
}

// The test libraries that `options` ask to preload, as paths.
std::vector<std::string> preload_libraries(const Options& options) {
    std::vector<std::string> libs;
    if (options.fail_sigaction) libs.push_back(support_dir() + "/libfail_sigaction.so");
    if (options.fast_clock > 1) libs.push_back(support_dir() + "/libfast_clock.so");
    if (options.hold_after) libs.push_back(support_dir() + "/libhold_after.so");
    return libs;
}

std::vector<std::string> child_environment(const Options& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const auto& entry : options.env) set_var(env, entry);

    // A preloaded library without ASan must not stop an ASan build from
    // starting; leaks are errors.
    const std::string asan = "verify_asan_link_order=0:detect_leaks=1";
    if (auto* v = find_var(env, "ASAN_OPTIONS"); v && v->size() > sizeof("ASAN_OPTIONS=") - 1)
        *v += ":" + asan;
    else
        set_var(env, "ASAN_OPTIONS=" + asan);
    if (!find_var(env, "UBSAN_OPTIONS"))
        env.push_back("UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1");

    if (options.fast_clock > 1)
        set_var(env, "FAST_CLOCK_FACTOR=" + std::to_string(options.fast_clock));
    if (options.hold_after) set_var(env, "HOLD_AFTER_TEXT=" + *options.hold_after);
    std::string preload;
    for (const std::string& lib : preload_libraries(options)) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
        // on a "literal" + std::string.
        if (!preload.empty()) preload += ':';
        preload += preload_path(lib);
    }
    if (!preload.empty()) {
        if (auto* v = find_var(env, "LD_PRELOAD"); v && v->size() > sizeof("LD_PRELOAD=") - 1)
            *v = "LD_PRELOAD=" + preload + ":" + v->substr(sizeof("LD_PRELOAD=") - 1);
        else
            set_var(env, "LD_PRELOAD=" + preload);
    }
    return env;
}

// The process's state letter (R, S, T, ...) and the CPU time it has used.
bool read_stat(pid_t pid, char& state, unsigned long long& ticks) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    // The command name may hold spaces and parentheses; fields follow the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // Fields 3..13 (state .. cmajflt), then utime and stime.
    fields >> state;
    for (int i = 0; i < 10; ++i) fields >> field;
    if (!(fields >> utime >> stime)) return false;
    ticks = utime + stime;
    return true;
}

// ROOTFIND_WRAPPER, split at blanks, goes in front of the program, e.g.
// "valgrind --log-file=DIR/%p.log": the program then runs under it, with
// the same terminal, input and environment. A wrapper's own output must go
// to a file, since the terminal's output is checked byte for byte.
std::vector<std::string> wrapper_words() {
    std::vector<std::string> words;
    const char* text = std::getenv("ROOTFIND_WRAPPER");
    std::istringstream in(text ? text : "");
    for (std::string word; in >> word;) words.push_back(word);
    if (!words.empty() && words[0].find('/') == std::string::npos) {
        // Looked up here: after the fork only execve is called.
        if (const std::string found = find_in_path(words[0]); !found.empty()) words[0] = found;
    }
    return words;
}

}  // namespace

std::string find_in_path(const std::string& name) {
    std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string hold_texts(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        if (!joined.empty()) joined += '\x1f';
        joined += text;
    }
    return joined;
}

std::string program_path(const std::string& name) {
    const char* dir = std::getenv("ROOTFIND_PROGRAMS_DIR");
    return std::string(dir && *dir ? dir : PROGRAMS_DIR) + "/" + name;
}

std::string support_dir() {
    const char* dir = std::getenv("ROOTFIND_SUPPORT_DIR");
    return dir && *dir ? dir : SUPPORT_DIR;
}

std::string escape(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* abbrev = sigabbrev_np(sig);
        std::string text = "killed by signal " + std::to_string(sig) + " (" +
                           (abbrev ? std::string("SIG") + abbrev : "unknown") + ")";
        if (WCOREDUMP(status)) text += ", core dumped";
        return text;
    }
    return "wait status " + std::to_string(status);
}

Session::Session(const std::string& path, Options options) {
    // The pipe whose bytes end the program's holds: its read end goes to the
    // child under the number the environment names.
    int release_pipe[2] = {-1, -1};
    if (options.hold_after && options.hold_until_released) {
        if (pipe2(release_pipe, O_CLOEXEC) != 0)
            ADD_FAILURE() << errno_text("pipe for releases");
        else
            options.env.push_back("HOLD_AFTER_RELEASE_FD=" + std::to_string(release_pipe[0]));
    }
    // Everything the child needs is prepared before the fork: after it the
    // child only makes async-signal-safe calls.
    std::vector<std::string> env = child_environment(options);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = wrapper_words();
    words.push_back(path);
    words.insert(words.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    for (const std::string& lib : preload_libraries(options))
        if (access(lib.c_str(), R_OK) != 0) ADD_FAILURE() << "preload library missing: " << lib;

    int in_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    int exec_pipe[2] = {-1, -1};
    int in_file = -1;
    if (options.stdin_pipe && pipe2(in_pipe, O_CLOEXEC) != 0)
        ADD_FAILURE() << errno_text("pipe for stdin");
    if (options.stdin_file) {
        in_file = open(options.stdin_file->c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (in_file < 0) ADD_FAILURE() << errno_text(options.stdin_file->c_str());
    }
    if (options.stderr_separate && pipe2(err_pipe, O_CLOEXEC) != 0)
        ADD_FAILURE() << errno_text("pipe for stderr");
    if (options.stdout_pipe && pipe2(out_pipe, O_CLOEXEC) != 0)
        ADD_FAILURE() << errno_text("pipe for stdout");
    if (pipe2(exec_pipe, O_CLOEXEC) != 0) ADD_FAILURE() << errno_text("pipe");

    termios modes = kernel_default_termios();
    // With ECHOCTL a Ctrl+C is echoed as "^C", which cannot be told from the
    // program's output; without it the echo is the raw byte, which the reader drops.
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;

    if (options.no_controlling_terminal)
        pid_ = fork_without_controlling_terminal(master_, modes, size);
    else
        pid_ = forkpty(&master_, nullptr, &modes, &size);
    if (pid_ == 0) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (in_pipe[0] >= 0) dup2(in_pipe[0], STDIN_FILENO);
        if (in_file >= 0) dup2(in_file, STDIN_FILENO);
        if (out_pipe[1] >= 0) {
            dup2(out_pipe[1], STDOUT_FILENO);
            dup2(out_pipe[1], STDERR_FILENO);
        }
        if (err_pipe[1] >= 0) dup2(err_pipe[1], STDERR_FILENO);
        if (release_pipe[0] >= 0) fcntl(release_pipe[0], F_SETFD, 0);
        execve(argv[0], argv.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] auto written = write(exec_pipe[1], &error, sizeof error);
        _exit(127);
    }

    close_fd(in_pipe[0]);
    close_fd(in_file);
    close_fd(err_pipe[1]);
    close_fd(out_pipe[1]);
    close_fd(exec_pipe[1]);
    close_fd(release_pipe[0]);
    release_fd_ = release_pipe[1];
    stderr_fd_ = err_pipe[0];
    piped_fd_ = out_pipe[0];
    if (pid_ < 0) {
        ADD_FAILURE() << errno_text("forkpty");
        close_fd(in_pipe[1]);
        close_fd(exec_pipe[0]);
        eof_ = true;
        return;
    }

    // Reports whether execve worked: the pipe closes on exec, or carries errno.
    int exec_error = 0;
    ssize_t got;
    do got = read(exec_pipe[0], &exec_error, sizeof exec_error);
    while (got < 0 && errno == EINTR);
    close_fd(exec_pipe[0]);
    if (got > 0) ADD_FAILURE() << "cannot run " << path << ": " << std::strerror(exec_error);

    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (stderr_fd_ >= 0) fcntl(stderr_fd_, F_SETFL, fcntl(stderr_fd_, F_GETFL) | O_NONBLOCK);
    if (piped_fd_ >= 0) fcntl(piped_fd_, F_SETFL, fcntl(piped_fd_, F_GETFL) | O_NONBLOCK);
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));

    if (in_pipe[1] >= 0) {
        // A thread feeds the pipe so that input larger than its buffer cannot
        // block the test while the program is waiting for us to read its output.
        feeder_ = std::thread([fd = in_pipe[1], text = std::move(*options.stdin_pipe)] {
            // A program that stops reading must not kill the test with SIGPIPE.
            sigset_t pipe_signal;
            sigemptyset(&pipe_signal);
            sigaddset(&pipe_signal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
            size_t done = 0;
            while (done < text.size()) {
                const ssize_t n = write(fd, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            close(fd);
        });
    }
}

Session::~Session() {
    if (pid_ > 0 && !reaped_) {
        // The child leads its own session: take its whole process group along.
        // Not reaped yet, it keeps its pid and its group's ID from any other
        // process, so these reach only it and what it started.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int status;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
    if (feeder_.joinable()) feeder_.join();
    close_fd(master_);
    close_fd(stderr_fd_);
    close_fd(piped_fd_);
    close_fd(pidfd_);
    close_fd(release_fd_);
}

void Session::append_output(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        // The terminal echoes Ctrl+C as its raw byte at a moment that races the
        // program's own output; it is not the program's output, so it is dropped.
        if (c == ctrl_c_byte) continue;
        if (pending_cr_) {
            pending_cr_ = false;
            if (c == '\n') {
                transcript_ += '\n';
                continue;
            }
            transcript_ += '\r';
        }
        if (c == '\r')
            pending_cr_ = true;
        else
            transcript_ += c;
    }
}

void Session::finish_output() {
    if (pending_cr_) transcript_ += '\r';
    pending_cr_ = false;
    eof_ = true;
}

namespace {

// Reads what a non-blocking pipe holds into `text`; closes it at its end.
bool read_pipe(int& fd, std::string& text) {
    bool any = false;
    char buf[4096];
    while (fd >= 0) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
            any = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0 || errno != EAGAIN) close_fd(fd);
            break;
        }
    }
    return any;
}

}  // namespace

bool Session::read_stderr() { return read_pipe(stderr_fd_, stderr_); }

bool Session::read_piped() { return read_pipe(piped_fd_, piped_); }

void Session::drain() {
    char buf[4096];
    while (!eof_ && master_ >= 0) {
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            append_output(buf, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // EIO once every holder of the terminal has closed it: end of output.
            if (n == 0 || errno != EAGAIN) finish_output();
            break;
        }
    }
    read_stderr();
    read_piped();
}

bool Session::pump(Clock::time_point deadline) {
    pollfd fds[3];
    nfds_t count = 0;
    if (!eof_ && master_ >= 0) fds[count++] = {master_, POLLIN, 0};
    if (stderr_fd_ >= 0) fds[count++] = {stderr_fd_, POLLIN, 0};
    if (piped_fd_ >= 0) fds[count++] = {piped_fd_, POLLIN, 0};
    if (count == 0) return false;
    int ready;
    do ready = poll(fds, count, remaining_ms(deadline));
    while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    drain();
    return true;
}

std::string Session::context() const {
    // One transcript line per message line keeps long dialogues readable.
    std::string text = "\ntranscript:\n\"";
    size_t start = 0;
    for (size_t nl; (nl = transcript_.find('\n', start)) != std::string::npos; start = nl + 1)
        text += escape(std::string_view(transcript_).substr(start, nl - start)) + "\\n\n";
    text += escape(std::string_view(transcript_).substr(start)) + "\"";
    if (!piped_.empty()) text += "\nstdout pipe: \"" + escape(piped_) + "\"";
    if (!stderr_.empty()) text += "\nstderr: \"" + escape(stderr_) + "\"";
    return text;
}

::testing::AssertionResult Session::type(std::string_view text) {
    const auto deadline = Clock::now() + default_timeout;
    size_t done = 0;
    while (done < text.size()) {
        if (eof_)
            return ::testing::AssertionFailure()
                   << "cannot type \"" << escape(text) << "\": the program has closed the terminal"
                   << context();
        const ssize_t n = write(master_, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The terminal's input queue is full: keep reading output meanwhile.
            pollfd fd{master_, POLLOUT, 0};
            poll(&fd, 1, 10);
            drain();
            if (Clock::now() > deadline)
                return ::testing::AssertionFailure()
                       << "the program does not take the typed text \"" << escape(text) << "\""
                       << context();
        } else if (n < 0 && errno != EINTR) {
            return ::testing::AssertionFailure()
                   << errno_text("write to the terminal") << context();
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Session::interrupt(size_t times) { return press_control(VINTR, times); }

::testing::AssertionResult Session::press_control(int index, size_t times) {
    // The interrupt and suspend characters flush terminal output still on
    // its way to the reader: take what has arrived first.
    drain();
    if (eof_)
        return ::testing::AssertionFailure()
               << "cannot press a control key: the program has closed the terminal" << context();
    termios modes{};
    if (tcgetattr(master_, &modes) != 0)
        return ::testing::AssertionFailure() << errno_text("tcgetattr") << context();
    return type(std::string(times, static_cast<char>(modes.c_cc[index])));
}

::testing::AssertionResult Session::send_signal(int sig) {
    if (pid_ <= 0 || reaped_)
        return ::testing::AssertionFailure() << "no program to signal: it has ended" << context();
    // Our child, not reaped yet: its pid is still its own.
    if (kill(pid_, sig) != 0) return ::testing::AssertionFailure() << errno_text("kill");
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Session::release() {
    if (release_fd_ < 0)
        return ::testing::AssertionFailure()
               << "nothing to release: the program is not held until released" << context();
    const char byte = 'r';
    ssize_t n;
    do n = write(release_fd_, &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1) return ::testing::AssertionFailure() << errno_text("release") << context();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Session::expect_pending(int sig, std::chrono::milliseconds timeout) {
    if (pid_ <= 0 || reaped_)
        return ::testing::AssertionFailure() << "no program: it has ended" << context();
    const auto deadline = Clock::now() + timeout;
    const unsigned long long bit = 1ULL << (sig - 1);
    for (;;) {
        // The signals pending for the thread and for the whole process.
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        unsigned long long pending = 0;
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:"))
                pending |= std::stoull(line.substr(7), nullptr, 16);
        if (pending & bit) return ::testing::AssertionSuccess();
        if (Clock::now() >= deadline)
            return ::testing::AssertionFailure()
                   << "signal " << sig << " is not pending in the program after " << timeout.count()
                   << " ms" << context();
        pump(std::min(deadline, Clock::now() + std::chrono::milliseconds(1)));
    }
}

::testing::AssertionResult Session::expect_asleep(std::chrono::milliseconds timeout) {
    if (pid_ <= 0 || reaped_)
        return ::testing::AssertionFailure() << "no program: it has ended" << context();
    const pid_t foreground = foreground_pgrp();
    const pid_t program = foreground > 0 ? foreground : pid_;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // The state is the field after the command's name, which ends at
        // the last ')'.
        std::ifstream stat("/proc/" + std::to_string(program) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t end = line.rfind(')');
        if (end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S')
            return ::testing::AssertionSuccess();
        if (Clock::now() >= deadline)
            return ::testing::AssertionFailure()
                   << "the program does not sleep after " << timeout.count() << " ms" << context();
        pump(std::min(deadline, Clock::now() + std::chrono::milliseconds(1)));
    }
}

::testing::AssertionResult Session::expect(std::string_view text,
                                           std::chrono::milliseconds timeout) {
    return expect_on(Channel::terminal, text, timeout);
}

::testing::AssertionResult Session::expect_piped(std::string_view text,
                                                 std::chrono::milliseconds timeout) {
    return expect_on(Channel::stdout_pipe, text, timeout);
}

::testing::AssertionResult Session::expect_stderr(std::string_view text,
                                                  std::chrono::milliseconds timeout) {
    return expect_on(Channel::stderr_pipe, text, timeout);
}

::testing::AssertionResult Session::expect_on(Channel channel, std::string_view text,
                                              std::chrono::milliseconds timeout) {
    const bool terminal = channel == Channel::terminal;
    const bool piped = channel == Channel::stdout_pipe;
    const std::string& output = terminal ? transcript_ : piped ? piped_ : stderr_;
    size_t& consumed = terminal ? consumed_ : piped ? piped_consumed_ : stderr_consumed_;
    const auto closed = [&] { return terminal ? eof_ : (piped ? piped_fd_ : stderr_fd_) < 0; };
    const std::string where = terminal ? "terminal" : piped ? "stdout pipe" : "stderr pipe";
    const std::string on = terminal ? "" : std::string(" on the ") + where;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const size_t available = output.size() - consumed;
        const size_t n = std::min(available, text.size());
        const std::string_view got = std::string_view(output).substr(consumed);
        const bool matches = got.substr(0, n) == text.substr(0, n);
        if (matches && available >= text.size()) {
            consumed += text.size();
            return ::testing::AssertionSuccess();
        }
        if (!matches || closed() || !pump(deadline)) {
            if (matches && !closed() && Clock::now() < deadline) continue;  // poll failed early
            size_t at = 0;
            while (at < n && got[at] == text[at]) ++at;
            const std::string why =
                !matches   ? std::string("different output") + on
                : closed() ? std::string("the program closed the ") + where + " first" + ending()
                           : "timed out after " + std::to_string(timeout.count()) + " ms" + on;
            // A little more output shows what the program went on with.
            if (!matches) pump(Clock::now() + 200ms);
            return ::testing::AssertionFailure()
                   << why << "\nexpected: \"" << escape(text) << "\"\n  actual: \""
                   << escape(std::string_view(output).substr(consumed))
                   << "\"\nfirst difference at byte " << at << context();
        }
    }
}

::testing::AssertionResult Session::skip_past(std::string_view text,
                                              std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const size_t at = transcript_.find(text, consumed_);
        if (at != std::string::npos) {
            consumed_ = at + text.size();
            return ::testing::AssertionSuccess();
        }
        if (eof_ || !pump(deadline)) {
            if (!eof_ && Clock::now() < deadline) continue;  // poll failed early
            return ::testing::AssertionFailure()
                   << (eof_ ? "the program closed the terminal" + ending() : "timed out")
                   << " before \"" << escape(text) << "\"\n  actual: \""
                   << escape(std::string_view(transcript_).substr(consumed_)) << "\"" << context();
        }
    }
}

bool Session::reap(Clock::time_point deadline) {
    if (reaped_) return true;
    auto delay = 1ms;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            wait_status_ = status;
            return true;
        }
        if (r < 0 && errno != EINTR) return false;
        if (Clock::now() >= deadline) return false;
        if (pidfd_ >= 0) {
            pollfd fd{pidfd_, POLLIN, 0};
            poll(&fd, 1, remaining_ms(deadline));
        } else {
            std::this_thread::sleep_for(delay);
            delay = std::min<std::chrono::milliseconds>(delay * 2, 20ms);
        }
    }
}

std::string Session::ending() {
    // A closed terminal may run a little ahead of the end of the process.
    if (!reap(Clock::now() + std::chrono::seconds(1))) return " (the program is still running)";
    return " (the program " + describe_status(wait_status_) + ")";
}

::testing::AssertionResult Session::expect_end(Clock::time_point deadline) {
    while (!eof_ && pump(deadline)) {}
    const bool closed = eof_;
    const bool ended = reap(closed ? deadline : Clock::now());
    if (closed && ended) {
        // The pipes close with the program (or with whatever inherited them).
        while ((stderr_fd_ >= 0 || piped_fd_ >= 0) && pump(deadline)) {}
    }
    std::string problem;
    if (!closed) problem = "the program did not close the terminal in time; ";
    if (!ended)
        problem += "the program is still running";
    else if (!closed)
        problem += "the program has ended (" + describe_status(wait_status_) +
                   ") but something else holds the terminal";
    if (consumed_ < transcript_.size())
        problem += (problem.empty() ? "" : "; ") + std::string("unexpected output: \"") +
                   escape(std::string_view(transcript_).substr(consumed_)) + "\"";
    if (piped_consumed_ < piped_.size())
        problem += (problem.empty() ? "" : "; ") +
                   std::string("unexpected output on the stdout pipe: \"") +
                   escape(std::string_view(piped_).substr(piped_consumed_)) + "\"";
    if (stderr_consumed_ < stderr_.size())
        problem += (problem.empty() ? "" : "; ") +
                   std::string("unexpected output on the stderr pipe: \"") +
                   escape(std::string_view(stderr_).substr(stderr_consumed_)) + "\"";
    if (!problem.empty()) return ::testing::AssertionFailure() << problem << context();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Session::check_status(bool want_exit, int value) {
    const bool ok = want_exit ? WIFEXITED(wait_status_) && WEXITSTATUS(wait_status_) == value
                              : WIFSIGNALED(wait_status_) && WTERMSIG(wait_status_) == value;
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected the program to "
           << (want_exit ? "exit with status " + std::to_string(value)
                         : "be killed by signal " + std::to_string(value))
           << ", but it " << describe_status(wait_status_) << context();
}

::testing::AssertionResult Session::expect_exit(int status, std::chrono::milliseconds timeout) {
    auto ended = expect_end(Clock::now() + timeout);
    if (!ended) return ended;
    return check_status(true, status);
}

::testing::AssertionResult Session::expect_killed_by(int sig, std::chrono::milliseconds timeout) {
    auto ended = expect_end(Clock::now() + timeout);
    if (!ended) return ended;
    return check_status(false, sig);
}

bool Session::echo_on() {
    termios modes{};
    if (master_ < 0 || tcgetattr(master_, &modes) != 0) {
        ADD_FAILURE() << errno_text("tcgetattr");
        return false;
    }
    return (modes.c_lflag & ECHO) != 0;
}

::testing::AssertionResult Session::echo_becomes(bool on, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (echo_on() != on) {
        if (Clock::now() > deadline)
            return ::testing::AssertionFailure()
                   << "terminal echo stays " << (on ? "off" : "on") << context();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Session::read_modes(termios& modes) {
    if (master_ < 0 || tcgetattr(master_, &modes) != 0)
        return ::testing::AssertionFailure() << errno_text("tcgetattr") << context();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Session::set_echo(bool on) {
    termios modes{};
    if (master_ < 0 || tcgetattr(master_, &modes) != 0)
        return ::testing::AssertionFailure() << errno_text("tcgetattr") << context();
    if (on)
        modes.c_lflag |= ECHO;
    else
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (tcsetattr(master_, TCSANOW, &modes) != 0)
        return ::testing::AssertionFailure() << errno_text("tcsetattr") << context();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Session::idle(std::chrono::milliseconds span) {
    drain();
    if (eof_)
        return ::testing::AssertionFailure() << "the program has closed the terminal" << context();
    // Output that no expectation has taken yet was written before the quiet
    // spell: a later expectation must not match it by chance.
    if (consumed_ < transcript_.size())
        return ::testing::AssertionFailure()
               << "not idle: the program had already printed \""
               << escape(std::string_view(transcript_).substr(consumed_)) << "\"" << context();
    if (piped_consumed_ < piped_.size())
        return ::testing::AssertionFailure()
               << "not idle: the program had already written \""
               << escape(std::string_view(piped_).substr(piped_consumed_))
               << "\" on the stdout pipe" << context();
    if (stderr_consumed_ < stderr_.size())
        return ::testing::AssertionFailure()
               << "not idle: the program had already written \""
               << escape(std::string_view(stderr_).substr(stderr_consumed_))
               << "\" on the stderr pipe" << context();
    const size_t out_before = transcript_.size();
    const size_t piped_before = piped_.size();
    const size_t err_before = stderr_.size();
    // The CPU time is counted from the moment the program sleeps: the way
    // from its last output to its wait is work (under valgrind, tens of
    // milliseconds of it on a busy machine), not spinning. One that never
    // sleeps is counted from the end of this first span.
    char state = 0;
    unsigned long long before = 0;
    auto deadline = Clock::now() + span;
    for (;;) {
        if (!read_stat(pid_, state, before))
            return ::testing::AssertionFailure()
                   << "cannot read the program's CPU time" << context();
        if (state == 'S' || eof_ || Clock::now() >= deadline) break;
        pump(std::min(deadline, Clock::now() + std::chrono::milliseconds(1)));
    }
    deadline = Clock::now() + span;
    while (!eof_ && Clock::now() < deadline) pump(deadline);
    unsigned long long after = 0;
    if (!read_stat(pid_, state, after))
        return ::testing::AssertionFailure() << "cannot read the program's CPU time" << context();
    std::string problem;
    if (transcript_.size() != out_before)
        problem = "printed \"" + escape(std::string_view(transcript_).substr(out_before)) + "\"";
    if (piped_.size() != piped_before)
        problem += (problem.empty() ? "" : "; ") + std::string("wrote \"") +
                   escape(std::string_view(piped_).substr(piped_before)) + "\" on the stdout pipe";
    if (stderr_.size() != err_before)
        problem += (problem.empty() ? "" : "; ") + std::string("wrote \"") +
                   escape(std::string_view(stderr_).substr(err_before)) + "\" on the stderr pipe";
    if (eof_) problem += (problem.empty() ? "" : "; ") + std::string("closed the terminal");
    if (after > before + 1)
        problem += (problem.empty() ? "" : "; ") + std::string("used ") +
                   std::to_string(after - before) + " clock ticks of CPU time";
    if (!problem.empty())
        return ::testing::AssertionFailure()
               << "not idle for " << span.count() << " ms: the program " << problem << context();
    return ::testing::AssertionSuccess();
}

pid_t Session::foreground_pgrp() const { return master_ >= 0 ? tcgetpgrp(master_) : -1; }

namespace {

struct ProcStat {
    char state = 0;
    pid_t pgrp = -1;
    pid_t session = -1;
};

// The stat file of the /proc/<pid> folder open as `dir`; state 0 once the
// process has been reaped (the folder is then empty, whatever has the pid).
ProcStat read_proc_stat(int dir) {
    ProcStat st;
    const int fd = dir >= 0 ? openat(dir, "stat", O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) return st;
    char buf[1024];
    ssize_t n;
    do n = read(fd, buf, sizeof buf - 1);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n <= 0) return st;
    buf[n] = '\0';
    // The command name may hold spaces and parentheses; fields follow the last ')'.
    const char* fields = std::strrchr(buf, ')');
    int ppid = 0;
    int pgrp = 0;
    int session = 0;
    if (fields && std::sscanf(fields + 1, " %c %d %d %d", &st.state, &ppid, &pgrp, &session) == 4) {
        st.pgrp = pgrp;
        st.session = session;
    } else {
        st.state = 0;
    }
    return st;
}

}  // namespace

ProcessHandle::~ProcessHandle() { close_fd(dir_fd_); }

::testing::AssertionResult ProcessHandle::hold(pid_t pid, pid_t session) {
    close_fd(dir_fd_);
    pid_ = pid;
    dir_fd_ = open(("/proc/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0)
        return ::testing::AssertionFailure()
               << errno_text(("/proc/" + std::to_string(pid)).c_str());
    // Read through the folder just opened, this is the process it stands
    // for: if the pid was taken again before the open, it is some other
    // process, which is not in the test's terminal session.
    const ProcStat st = read_proc_stat(dir_fd_);
    if (st.state == 0 || st.state == 'Z' || st.pgrp != pid || st.session != session) {
        close_fd(dir_fd_);
        return ::testing::AssertionFailure()
               << "process " << pid << " is no live group leader in session " << session
               << " (state " << (st.state ? st.state : '-') << ", group " << st.pgrp << ", session "
               << st.session << ")";
    }
    return ::testing::AssertionSuccess();
}

char ProcessHandle::state() const { return read_proc_stat(dir_fd_).state; }

::testing::AssertionResult ProcessHandle::signal(int sig) {
    if (state() == 0)
        return ::testing::AssertionFailure() << "process " << pid_ << " has ended, not signalled";
        // The kernel signals the process behind the /proc folder, never a
        // successor with its pid (Linux 5.1 and later).
#ifdef SYS_pidfd_send_signal
    if (syscall(SYS_pidfd_send_signal, dir_fd_, sig, nullptr, 0) == 0)
        return ::testing::AssertionSuccess();
    if (errno != ENOSYS) return ::testing::AssertionFailure() << errno_text("pidfd_send_signal");
#endif
    // An older kernel: by pid, just after the check that it has not been
    // reaped, which leaves the pid to no other process but for a moment.
    if (kill(pid_, sig) != 0) return ::testing::AssertionFailure() << errno_text("kill");
    return ::testing::AssertionSuccess();
}

void ProcessHandle::kill_if_alive() {
    const char st = state();
    if (st != 0 && st != 'Z') signal(SIGKILL);
}

}  // namespace pty
