// rootloop_slow: finds the root of x + 4 = 0 with halving runs that pause ten
// seconds a pass. One run at start; every Ctrl+C opens a dialogue that runs
// one or two whole runs more, and the interrupted flow then goes on with the
// state they left. A run reports its root and returns: the process goes on.
#include <cmath>
#include <csignal>
#include <cstdio>

#include "dialogue.h"
#include "interrupts.h"
#include "menu.h"
#include "messages.h"
#include "pauses.h"
#include "state.h"

void ctrlc_handler(int);

double f(double v) { return v + 4.0; }

// One search run. It reads the bounds and x from the state after each pause,
// so a run interrupted in its pause goes on with what the dialogue left.
void find_zero() {
    install_handler_signal(ctrlc_handler);
    for (;;) {
        *px = (*pb + *pa) / 2.0;
        std::printf(fmt_bounds, *pa, *pb);
        pause_seconds(rootloop_slow_pause_seconds);

        // A bound "moves" only when its value changes: with an infinite bound
        // the assignment may store the value it already holds. A bound that
        // is an exact zero stays and x becomes the other bound; a midpoint
        // that is one ends the run below, moving nothing.
        bool moved = false;
        if (f(*pa) * f(*px) < 0 || (f(*pa) == 0 && f(*px) != 0)) {
            moved = *pb != *px;
            *pb = *px;
        } else if (f(*pb) * f(*px) < 0 || (f(*pb) == 0 && f(*px) != 0)) {
            moved = *pa != *px;
            *pa = *px;
        }
        std::printf(fmt_approx, *px);

        if (!(std::fabs(*pb - *pa) > eps && f(*px) != 0)) break;
        // Nothing moved and the end test holds: every further pass would be
        // this same one. Inside the dialogue SIGINT is held, so let it end
        // the dialogue here, or the user would be trapped for ever.
        if (!moved) let_interrupts_end_handler();
    }
    std::printf(fmt_root, *px);
    std::puts(msg_finished);
}

// C: the pass comes from the dialogue's own run.
void c_action() {}

void r_follow_up() {
    find_zero();
    std::puts(msg_waiting);
}

void ctrlc_handler(int) {
    std::puts(msg_signal_received);
    choose_path();
    find_zero();
}

int main() {
    struct sigaction disposition {};
    disposition.sa_handler = ctrlc_handler;
    sigemptyset(&disposition.sa_mask);
    disposition.sa_flags = SA_RESTART;

    set_up_task();
    find_zero();
    if (install_handler_sigaction(disposition) == -1) {
        std::perror(msg_sigaction);
        return 1;
    }
    std::puts(msg_waiting);
    wait_forever();
}
