#include "interrupts.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <ctime>

namespace {

// SIGINT is blocked for good once a handler is installed and is taken by
// sigtimedwait at the wait points, so the kernel never calls this: it only
// stands in the disposition in place of the default action.
void keep_interrupt(int) {}

void (*handler_body)(int) = nullptr;
sigset_t interrupt_only;

bool in_handler = false;
bool handler_may_be_ended = false;
sigjmp_buf handler_start;

// Blocks SIGINT, so that it can only be taken inside the waits. Blocking it
// again, as every later installation does, releases nothing that is held.
void block_interrupts() {
    sigemptyset(&interrupt_only);
    sigaddset(&interrupt_only, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt_only, nullptr);
}

timespec now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

// The time from t to the deadline, zero once it has passed.
timespec time_left(const timespec& deadline, const timespec& t) {
    long long ns = (deadline.tv_sec - t.tv_sec) * 1000000000LL + (deadline.tv_nsec - t.tv_nsec);
    if (ns < 0) ns = 0;
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// Sleeps for `length` (null: for ever) unless SIGINT comes first, and tells
// whether it came. Output is flushed first so that everything written so
// far is visible while the program waits, on a pipe too.
bool wait_for_interrupt(const timespec* length) {
    std::fflush(stdout);
    if (!length) {
        // It returns early only when the process is stopped and goes on, or
        // another signal's handler runs: wait on.
        while (sigwaitinfo(&interrupt_only, nullptr) == -1) {}
        return true;
    }
    timespec start = now();
    timespec deadline{start.tv_sec + length->tv_sec, start.tv_nsec + length->tv_nsec};
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    timespec left = *length;
    for (;;) {
        if (sigtimedwait(&interrupt_only, nullptr, &left) == SIGINT) return true;
        // EAGAIN: the time is up. EINTR (the process was stopped and went
        // on, say): wait out the rest. When the time ran out during the
        // stop, the rest is zero and the wait only takes an interrupt that
        // came meanwhile: it belongs to this pause.
        if (errno != EINTR) return false;
        left = time_left(deadline, now());
    }
}

// Takes an interrupt that is held right now, if there is one.
bool take_held_interrupt() {
    const timespec nothing{0, 0};
    return wait_for_interrupt(&nothing);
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
    // A failure is reported on standard error: what was written before it
    // goes out first, so that a log of both streams reads in order.
    std::fflush(stdout);
    block_interrupts();
    struct sigaction keeper = disposition;
    keeper.sa_handler = keep_interrupt;
    handler_body = disposition.sa_handler;
    return sigaction(SIGINT, &keeper, nullptr);
}

void install_handler_signal(void (*handler)(int)) {
    block_interrupts();
    handler_body = handler;
    signal(SIGINT, keep_interrupt);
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
