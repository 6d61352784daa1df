// A read interrupted. A SIGINT handler is installed with sigaction(2), and
// Ctrl+C is pressed while read(2) waits for a line. With flags 0 the read
// returns -1 with errno EINTR once the handler has run. With SA_RESTART
// (`interrupted_read SA_RESTART`) the kernel starts the same read again
// after the handler, and the line typed afterwards is read.
//
// The handler runs asynchronously, wherever the signal finds the program,
// so it only writes its line with write(2), which is async-signal-safe
// (say_handler_ran(), screen.h).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "messages.h"
#include "screen.h"

namespace {

void on_sigint(int) { say_handler_ran(); }

}  // namespace

int main(int argc, char* argv[]) {
    const bool restart = argc == 2 && std::strcmp(argv[1], "SA_RESTART") == 0;
    if (argc > 2 || (argc == 2 && !restart)) {
        std::fprintf(stderr, "%s\n", lab::usage_interrupted_read);
        return 2;
    }
    struct sigaction action = {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = restart ? SA_RESTART : 0;
    if (sigaction(SIGINT, &action, nullptr) != 0) {
        std::perror("sigaction");
        return 1;
    }
    std::puts(restart ? lab::installed_restart : lab::installed_flags_0);
    std::fputs(lab::enter_line, stdout);
    std::fflush(stdout);  // all of it on the screen before read(2) waits

    char line[4096];
    const ssize_t got = read(STDIN_FILENO, line, sizeof line - 1);
    return show_read(got, line);
}
