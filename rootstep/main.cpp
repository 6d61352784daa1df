// rootstep: finds the root of 2x - 16 = 0 one halving step at a time, a
// step at start and one for each answer C or R after Ctrl+C.
#include <csignal>
#include <cstdio>

#include "dialogue.h"
#include "interrupts.h"
#include "menu.h"
#include "messages.h"
#include "state.h"
#include "step.h"

double f(double v) { return v + v - 16.0; }

void c_action() {
    find_zero();
    std::puts(msg_waiting);
}

void r_follow_up() {
    find_zero();
    std::puts(msg_waiting);
}

void ctrlc_handler(int) {
    std::puts(msg_signal_received);
    choose_path();
}

int main() {
    struct sigaction disposition {};
    disposition.sa_handler = ctrlc_handler;
    sigemptyset(&disposition.sa_mask);
    disposition.sa_flags = 0;

    set_up_task();
    find_zero();
    if (install_handler_sigaction(disposition) == -1) {
        std::perror(msg_sigaction);
        return 1;
    }
    std::puts(msg_waiting);
    wait_forever();
}
