// The interrupt layer. Once a handler is installed, SIGINT stays blocked and
// is taken (sigtimedwait, sigwaitinfo) only at the wait points below, where
// the program's handler runs as an ordinary call in the main flow: never
// inside console input or output, never in an asynchronous signal context.
//
// What follows from it: a pause is cut short at once by Ctrl+C; while a
// handler runs, further interrupts are held by the kernel, several counting
// as one; a held one runs the handler again right after it returns, before
// the interrupted flow goes on.
#pragma once

#include <csignal>

// Installs `disposition.sa_handler` as the SIGINT handler with
// sigaction(2), keeping the disposition's mask and flags. Returns what
// sigaction returns: -1 on failure, with errno set. Standard output is
// flushed first, so that the caller's error line on standard error comes
// after everything written before it.
int install_handler_sigaction(const struct sigaction& disposition);

// Installs `handler` for SIGINT with signal(2). Calling it again, also from
// inside the handler, changes nothing and does not release a held SIGINT.
void install_handler_signal(void (*handler)(int));

// The waits below come after a handler has been installed.

// Pauses for `seconds`. Outside the handler an interrupt cuts the pause
// short and is served at once; the rest is not slept. Inside the handler
// the pause runs its full length with SIGINT held, unless the handler has
// called let_interrupts_end_handler().
void pause_seconds(unsigned seconds);

// Waits for interrupts for ever, serving each one.
[[noreturn]] void wait_forever();

// For a handler that can no longer get anywhere by itself: from here on an
// interrupt ends the running handler. One that is held already ends it at
// once; a later one cuts its current pause short. The handler is left
// without returning (nothing after the call point runs) and the same
// interrupt runs it again from the start.
void let_interrupts_end_handler();
