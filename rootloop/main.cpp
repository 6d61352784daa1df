// rootloop: finds the root of x - 16 = 0 by halving the interval once a
// second by itself; Ctrl+C shows the approximation and a two-key menu.
#include <csignal>
#include <cstdio>

#include "dialogue.h"
#include "functions.h"
#include "interrupts.h"
#include "messages.h"
#include "state.h"

int main() {
    pa = &a;
    pb = &b;
    px = &x;

    struct sigaction disposition {};
    disposition.sa_handler = ctrlc_handler;
    sigemptyset(&disposition.sa_mask);
    disposition.sa_flags = 0;

    // Until the handler is installed, Ctrl+C at the prompt ends the process.
    read_task();
    if (install_handler_sigaction(disposition) == -1) {
        std::perror(msg_sigaction);
        return 1;
    }
    check_task();
    fork_method();
    std::printf(fmt_root, *px);
    std::puts(msg_finished);
    return 0;
}
