// The handler as a textbook writes it: it only sets a volatile
// sig_atomic_t flag, and the main flow does the work, printf(3) and all,
// which a handler must not call. Installed with flags 0, the signal makes
// read(2) fail with EINTR, and the main flow looks at the flag as soon as
// the read returns.
//
// A signal that comes after the flag is looked at and before read(2)
// starts to wait is seen only after the next line: a window that only a
// blocked signal taken at the wait itself closes (sigtimedwait(2),
// pselect(2)).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "messages.h"

namespace {

volatile sig_atomic_t interrupted = 0;

void on_sigint(int) { interrupted = 1; }

// Shows each line of what one read(2) returned (a pipe's read may return
// several). False at an empty line, which ends the program.
bool show_lines(char* text) {
    for (char* line = text; *line != '\0';) {
        char* end = std::strchr(line, '\n');
        if (end) *end = '\0';
        if (line[0] == '\0') return false;
        std::printf(lab::fmt_line, line);
        if (!end) break;
        line = end + 1;
    }
    return true;
}

}  // namespace

int main() {
    struct sigaction action = {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    if (sigaction(SIGINT, &action, nullptr) != 0) {
        std::perror("sigaction");
        return 1;
    }
    std::puts(lab::flag_only);
    int presses = 0;
    for (;;) {
        std::fputs(lab::enter_line_or_empty, stdout);
        std::fflush(stdout);  // all of it on the screen before read(2) waits
        char text[4096];
        const ssize_t got = read(STDIN_FILENO, text, sizeof text - 1);
        if (interrupted) {
            interrupted = 0;
            std::printf(lab::fmt_flag_seen, ++presses);
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            std::perror("read");
            return 1;
        }
        text[got] = '\0';
        if (got == 0 || !show_lines(text)) break;  // the end of input, or an empty line
    }
    std::puts(lab::finished);
    return 0;
}
