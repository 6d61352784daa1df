// Why stdio has no place in a handler: an experiment with no fixed
// outcome. A timer sends SIGALRM every 50 microseconds while the main flow
// writes its lines with printf(3), and the handler calls printf(3) too, on
// the same stream, in the middle of the main flow's printf. Where the
// handler comes in while the stream is locked, its printf waits for a lock
// that only the printf it interrupted can give back: the program hangs.
// Where it comes in between, its line lands inside a line of the main
// flow, or lines are lost or come twice. Each run is another. Look for the
// damage, and for the end (a hang ends after five seconds by the
// watchdog's SIGTERM, status 143):
//   stdio_storm | grep -v '^Основной поток: строка [0-9]*$'; echo $?
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <cstdio>

#include "messages.h"

namespace {

volatile sig_atomic_t calls = 0;

// Wrong on purpose: printf(3) is not async-signal-safe.
void on_sigalrm(int) {
    calls = calls + 1;
    std::printf("%s\n", lab::storm_handler);
}

}  // namespace

int main() {
    constexpr int lines = 20000;
    struct sigaction action = {};
    action.sa_handler = on_sigalrm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGALRM, &action, nullptr) != 0) {
        std::perror("sigaction");
        return 1;
    }
    // The watchdog: SIGTERM, at its default action, ends a hang.
    struct sigevent watchdog = {};
    watchdog.sigev_notify = SIGEV_SIGNAL;
    watchdog.sigev_signo = SIGTERM;
    timer_t timer;
    const struct itimerspec five_seconds = {{0, 0}, {5, 0}};
    if (timer_create(CLOCK_MONOTONIC, &watchdog, &timer) == 0)
        timer_settime(timer, 0, &five_seconds, nullptr);
    struct itimerval storm = {{0, 50}, {0, 50}};
    setitimer(ITIMER_REAL, &storm, nullptr);
    for (int i = 1; i <= lines; ++i) std::printf(lab::fmt_storm_line, i);
    const struct itimerval calm = {};
    setitimer(ITIMER_REAL, &calm, nullptr);
    std::printf(lab::fmt_storm_done, lines, static_cast<int>(calls));
    return 0;
}
