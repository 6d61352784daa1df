// Blocked and pending. SIGINT is blocked with sigprocmask(2) while the
// program waits for Enter: each Ctrl+C pressed meanwhile only marks the
// signal pending, which sigpending(2) shows. A pending signal is a bit in
// a set, not a count, so once it is unblocked, however many presses there
// were, the handler runs once.
//
// The handler runs asynchronously, wherever the signal finds the program,
// so it only counts its calls in a volatile sig_atomic_t and writes its
// line with write(2), which is async-signal-safe (say_handler_ran(),
// screen.h).
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "messages.h"
#include "screen.h"

namespace {

volatile sig_atomic_t calls = 0;

void on_sigint(int) {
    calls = calls + 1;
    say_handler_ran();
}

}  // namespace

int main() {
    // Blocked first: no Ctrl+C reaches the handler before the wait.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, nullptr);
    struct sigaction action = {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGINT, &action, nullptr) != 0) {
        std::perror("sigaction");
        return 1;
    }
    std::puts(lab::blocked);
    std::fputs(lab::press_then_enter, stdout);
    std::fflush(stdout);  // all of it on the screen before read(2) waits

    // Enter, any line, or the end of input (Ctrl+D) ends the wait.
    char line[4096];
    if (read(STDIN_FILENO, line, sizeof line) < 0) {
        std::perror("read");
        return 1;
    }
    sigset_t pending;
    sigpending(&pending);
    std::puts(sigismember(&pending, SIGINT) ? lab::pending_yes : lab::pending_no);
    std::puts(lab::unblocking);
    std::fflush(stdout);  // before the handler writes
    sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
    std::printf(lab::fmt_handler_calls, static_cast<int>(calls));
    return 0;
}
