// What the lab's programs write besides their fixed lines: the handler's
// line, and what read(2) returned.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "messages.h"

// The handler's line, from inside a handler: write(2) alone, which is
// async-signal-safe, and errno kept for the code that the signal
// interrupted.
inline void say_handler_ran() {
    const int saved = errno;
    if (write(STDOUT_FILENO, lab::handler_ran, sizeof lab::handler_ran - 1) < 0) {
        // Nothing to be done from a handler: the screen is gone.
    }
    errno = saved;
}

// On the screen: -1 and EINTR, an error, the end of input, or the line
// that was read. `got` is what read(2) returned into `line`, a buffer of at least got + 1
// bytes. Returns the program's exit status: 1 where the read failed.
inline int show_read(ssize_t got, char* line) {
    if (got < 0 && errno == EINTR) {
        std::puts(lab::read_eintr);
        return 1;
    }
    if (got < 0) {
        std::perror("read");
        return 1;
    }
    if (got == 0) {
        std::puts(lab::read_end);
        return 0;
    }
    line[got] = '\0';
    line[std::strcspn(line, "\n")] = '\0';
    std::printf(lab::fmt_read_line, static_cast<int>(got), line);
    return 0;
}
