// rootstep_x: finds a root of x*x - 16 = 0 one step at a time, a step at
// start and one for each answer C or R after Ctrl+C. Its step rounds the
// midpoint to single precision, chooses the bound to move by comparing
// values of f rather than by a sign change, and stops once |f| at the
// midpoint is below eps.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dialogue.h"
#include "interrupts.h"
#include "menu.h"
#include "messages.h"
#include "state.h"

// The midpoint must really be rounded to float; a compiler that evaluated
// float expressions in a wider type could keep the lost bits.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must not keep excess precision");

double f(double v) { return v * v - 16.0; }

void find_zero_x() {
    // Rounded to nearest, ties to even; beyond the float range it becomes
    // an infinity. Every use below widens it back to double.
    float m = static_cast<float>((*pb + *pa) / 2.0);
    double fm = f(m);
    // The second comparison of each branch is made after the first may have
    // set a to m, so it sees f at the new a. A NaN fails every comparison.
    if (fm > 0) {
        if (f(*pa) > f(*pb)) *pa = m;
        if (f(*pb) > f(*pa)) *pb = m;
    } else {
        if (f(*pb) > f(*pa)) *pa = m;
        if (f(*pa) > f(*pb)) *pb = m;
    }
    std::printf(fmt_approx, *pa);
    if (eps > std::fabs(fm)) {
        std::printf(fmt_root, *pa);
        std::puts(msg_finished);
        std::exit(0);
    }
}

void c_action() {
    find_zero_x();
    std::puts(msg_waiting);
}

void r_follow_up() {
    find_zero_x();
    std::puts(msg_waiting);
}

void ctrlc_handler(int) {
    std::puts(msg_signal_received);
    choose_path();
}

int main() {
    set_up_task();
    find_zero_x();
    // Installed before the waiting message: on a terminal the message is
    // out at once, and a Ctrl+C pressed on seeing it must find the handler.
    // The interrupt layer holds it until the endless wait, so the dialogue
    // still comes after the message.
    install_handler_signal(ctrlc_handler);
    std::puts(msg_waiting);
    wait_forever();
}
