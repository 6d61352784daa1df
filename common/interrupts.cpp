#include "interrupts.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <ctime>

#include <poll.h>

namespace {

volatile sig_atomic_t interrupted = 0;

// The only code that runs when SIGINT is delivered.
void record_interrupt(int) { interrupted = 1; }

void (*handler_body)(int) = nullptr;
bool installed = false;
sigset_t wait_mask;  // the mask in force while waiting: SIGINT let through

bool in_handler = false;
bool handler_may_be_ended = false;
sigjmp_buf handler_start;

// Blocks SIGINT for good, so that it can only arrive inside the waits.
void block_interrupts() {
    if (installed) return;
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, &wait_mask);
    sigdelset(&wait_mask, SIGINT);
    installed = true;
}

// Sleeps until the timeout has passed (null: for ever) or an interrupt has
// come, and tells which. Output is flushed first so that everything written
// so far is visible while the program waits, on a pipe too.
bool wait_for_interrupt(const timespec* timeout) {
    std::fflush(stdout);
    if (!installed) {
        // Nothing to serve: SIGINT still has its default action.
        if (timeout) {
            timespec left = *timeout;
            while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {}
        } else {
            for (;;) ppoll(nullptr, 0, nullptr, nullptr);
        }
        return false;
    }
    // SIGINT is deliverable only inside ppoll, so no interrupt can slip in
    // between the test of the flag and the wait.
    if (!interrupted) ppoll(nullptr, 0, timeout, &wait_mask);
    bool came = interrupted;
    interrupted = 0;
    return came;
}

// Takes an interrupt that is held right now, if there is one.
bool take_held_interrupt() {
    const timespec now{0, 0};
    return wait_for_interrupt(&now);
}

// Runs the handler for the interrupt just taken, then once more for each
// interrupt held meanwhile (the kernel keeps at most one).
void serve_interrupts() {
    for (;;) {
        if (sigsetjmp(handler_start, 0) == 0) {
            in_handler = true;
            handler_may_be_ended = false;
            handler_body(SIGINT);
            in_handler = false;
            if (!take_held_interrupt()) return;
        } else {
            // The handler was ended by an interrupt: that one opens it anew.
            in_handler = false;
        }
    }
}

// A pause inside the handler: SIGINT stays held for its whole length.
void sleep_holding_interrupts(unsigned seconds) {
    std::fflush(stdout);
    timespec left{static_cast<time_t>(seconds), 0};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {}
}

}  // namespace

int install_handler_sigaction(const struct sigaction& disposition) {
    block_interrupts();
    struct sigaction recorder = disposition;
    recorder.sa_handler = record_interrupt;
    handler_body = disposition.sa_handler;
    return sigaction(SIGINT, &recorder, nullptr);
}

void install_handler_signal(void (*handler)(int)) {
    block_interrupts();
    handler_body = handler;
    signal(SIGINT, record_interrupt);
}

void pause_seconds(unsigned seconds) {
    if (in_handler && !handler_may_be_ended) {
        sleep_holding_interrupts(seconds);
        return;
    }
    const timespec length{static_cast<time_t>(seconds), 0};
    if (!wait_for_interrupt(&length)) return;
    if (in_handler) siglongjmp(handler_start, 1);
    serve_interrupts();
}

void wait_forever() {
    for (;;) {
        if (wait_for_interrupt(nullptr)) serve_interrupts();
    }
}

void let_interrupts_end_handler() {
    if (!in_handler) return;
    handler_may_be_ended = true;
    if (take_held_interrupt()) siglongjmp(handler_start, 1);
}
