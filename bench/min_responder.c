/* The floor of interrupt latency on this machine: SIGINT blocked, taken
 * with sigwait, one byte written for each. Nothing a program can answer
 * Ctrl+C with is faster than this. */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <unistd.h>

int main(void) {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, NULL);
    if (write(STDOUT_FILENO, "ready\n", 6) != 6) return 1;
    for (;;) {
        int sig;
        if (sigwait(&interrupt, &sig) == 0 && write(STDOUT_FILENO, "!", 1) != 1) return 1;
    }
}
