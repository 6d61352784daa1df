// signal(2) as glibc gives it, or with System V semantics. glibc's
// signal() keeps the handler installed and restarts a read that the signal
// interrupts, as sigaction(2) with SA_RESTART would. sysv_signal(3)
// (`signal_semantics sysv`) installs it as System V did: the handler is
// reset to the default action as it is called, and the read fails with
// EINTR. So the first Ctrl+C runs the handler, and the second ends the
// program, as SIGINT's default action does (a shell then reports status
// 130, 128 + SIGINT).
//
// The handler runs asynchronously, wherever the signal finds the program,
// so it only writes its line with write(2), which is async-signal-safe
// (say_handler_ran(), screen.h).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "messages.h"
#include "screen.h"

namespace {

void on_sigint(int) { say_handler_ran(); }

}  // namespace

int main(int argc, char* argv[]) {
    const bool sysv = argc == 2 && std::strcmp(argv[1], "sysv") == 0;
    if (argc > 2 || (argc == 2 && !sysv)) {
        std::fprintf(stderr, "%s\n", lab::usage_signal_semantics);
        return 2;
    }
    if (sysv)
        sysv_signal(SIGINT, on_sigint);
    else
        signal(SIGINT, on_sigint);
    std::puts(sysv ? lab::installed_sysv : lab::installed_glibc);

    // A read that fails with EINTR is asked for again.
    char line[4096];
    ssize_t got;
    for (;;) {
        std::fputs(lab::enter_line, stdout);
        std::fflush(stdout);  // all of it on the screen before read(2) waits
        got = read(STDIN_FILENO, line, sizeof line - 1);
        if (got >= 0 || errno != EINTR) break;
        std::puts(lab::read_eintr);
    }
    return show_read(got, line);
}
