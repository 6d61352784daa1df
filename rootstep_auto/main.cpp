// rootstep_auto: finds the root of 2x - 16 = 0 one halving step at a time,
// a step at start and one on every Ctrl+C before the menu asks; R takes one
// more step on the new interval.
#include <cstdio>

#include "dialogue.h"
#include "interrupts.h"
#include "menu.h"
#include "messages.h"
#include "state.h"
#include "step.h"

double f(double v) { return v + v - 16.0; }

// The interrupt has already taken its step: C only goes back to waiting.
void c_action() { std::puts(msg_waiting); }

void r_follow_up() {
    find_zero();
    std::puts(msg_waiting);
}

// The letter belongs to this run of the menu alone; nothing of an answer
// is kept for the next interrupt.
void choose_path() {
    char letter = 0;
    char* pletter = &letter;
    single_letter_menu(pletter);
}

void ctrlc_handler(int) {
    std::puts(msg_signal_received);
    find_zero();
    choose_path();
}

int main() {
    set_up_task();
    find_zero();
    // Installed before the waiting message: on a terminal the message is
    // out at once, and a Ctrl+C pressed on seeing it must find the handler.
    // The interrupt layer holds it until the endless wait, so the dialogue
    // still comes after the message.
    install_handler_signal(ctrlc_handler);
    std::puts(msg_waiting);
    wait_forever();
}
