/* Preload library: right after the program writes HOLD_AFTER_TEXT, it is
 * held. A Ctrl+C pressed on seeing the text then lands at exactly that point
 * of the program, every time, instead of in a window a few microseconds
 * wide.
 *
 * HOLD_AFTER_TEXT may name several texts, each ended by the byte 0x1F (the
 * unit separator, which no program text holds) but the last: the program is
 * held after each of them.
 *
 * By default the hold lasts until SIGINT comes, at most five seconds. With
 * HOLD_AFTER_RELEASE_FD, the read end of a pipe that the test holds the
 * other end of, each hold lasts until the test writes one byte there (or
 * closes its end, which ends this hold and every later one): a test can send
 * a whole storm of signals to a held program, and let it go on only then.
 *
 * The hold only waits; it takes nothing. With SIGINT blocked the signal
 * stays pending for the program to take later; with the default action it
 * ends the process there, as it would at that point without the hold.
 *
 * glibc's stdio writes through its internal write, which a preloaded write
 * never sees, so the calls that write the programs' texts (puts for the
 * fixed ones, printf for the formatted ones) are interposed beside write. A
 * formatted text is matched as printf formats it; on a terminal its line
 * has gone out when printf returns. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

typedef int (*puts_fn)(const char*);
typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef int (*vprintf_fn)(const char*, va_list);
typedef int (*vprintf_chk_fn)(int, const char*, va_list);

#define MAX_TEXTS 16

static const char* text; /* NULL once no text holds */
static const char* texts[MAX_TEXTS];
static size_t text_sizes[MAX_TEXTS];
static size_t text_count;
static int release_fd = -1;
static puts_fn real_puts;
static write_fn real_write;
static vprintf_fn real_vprintf;
static vprintf_chk_fn real_vprintf_chk;

static void resolve(void) {
    void* p;
    p = dlsym(RTLD_NEXT, "puts");
    memcpy(&real_puts, &p, sizeof p);
    p = dlsym(RTLD_NEXT, "write");
    memcpy(&real_write, &p, sizeof p);
    p = dlsym(RTLD_NEXT, "vprintf");
    memcpy(&real_vprintf, &p, sizeof p);
    p = dlsym(RTLD_NEXT, "__vprintf_chk");
    memcpy(&real_vprintf_chk, &p, sizeof p);
}

__attribute__((constructor)) static void hold_after_init(void) {
    const char* fd = getenv("HOLD_AFTER_RELEASE_FD");
    text = getenv("HOLD_AFTER_TEXT");
    if (text && *text == '\0') text = NULL;
    for (const char* at = text; at && text_count < MAX_TEXTS;) {
        const char* end = strchr(at, '\x1f');
        const size_t size = end ? (size_t)(end - at) : strlen(at);
        if (size > 0) {
            texts[text_count] = at;
            text_sizes[text_count++] = size;
        }
        at = end ? end + 1 : NULL;
    }
    if (text_count == 0) text = NULL;
    if (fd && *fd) {
        char* end;
        long value = strtol(fd, &end, 10);
        /* The program itself never sees it: closed on exec. */
        if (*end == '\0' && value > 2 && value < 1024 &&
            fcntl((int)value, F_SETFD, FD_CLOEXEC) == 0)
            release_fd = (int)value;
    }
    resolve();
}

/* Sleeps until SIGINT is pending or delivered. A signalfd becomes readable
 * when the signal is pending and is only polled, not read, so the signal
 * stays where it is. */
static void hold_until_interrupt(void) {
    sigset_t interrupt;
    struct pollfd fd;
    struct timespec limit = {5, 0};
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    fd.fd = signalfd(-1, &interrupt, SFD_CLOEXEC);
    fd.events = POLLIN;
    fd.revents = 0;
    if (fd.fd < 0) return;
    /* The system call itself: another preloaded library may speed up poll. */
    syscall(SYS_ppoll, &fd, 1, &limit, NULL, 0);
    close(fd.fd);
}

/* Sleeps until the test writes a byte to the release pipe, or closes it. */
static void hold_until_released(void) {
    char byte;
    long got;
    /* The system call itself, as above; a signal caught meanwhile (a stop
     * and continue with the echo unit's handler) does not end the hold. */
    do got = syscall(SYS_read, release_fd, &byte, 1);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        /* The test has let go for good. */
        close(release_fd);
        release_fd = -1;
        text = NULL;
    }
}

/* Whether `data` holds one of the texts. */
static int holds_text(const void* data, size_t size) {
    size_t i;
    if (!text) return 0;
    for (i = 0; i < text_count; ++i)
        if (memmem(data, size, texts[i], text_sizes[i])) return 1;
    return 0;
}

static void hold(void) {
    const int saved = errno;
    if (release_fd >= 0)
        hold_until_released();
    else
        hold_until_interrupt();
    errno = saved;
}

int puts(const char* s) {
    int result;
    if (!real_puts) resolve();
    result = real_puts(s);
    if (result >= 0 && holds_text(s, strlen(s))) hold();
    return result;
}

ssize_t write(int fd, const void* data, size_t size) {
    ssize_t result;
    if (!real_write) resolve();
    result = real_write(fd, data, size);
    if (result > 0 && holds_text(data, (size_t)result)) hold();
    return result;
}

/* After a formatted text went out: holds if it holds the text. */
static void check_formatted(int written, const char* format, va_list args) {
    char line[1024];
    int size;
    if (!text || written < 0) return;
    size = vsnprintf(line, sizeof line, format, args);
    if (size < 0) return;
    if (holds_text(line, (size_t)size < sizeof line ? (size_t)size : sizeof line - 1)) hold();
}

/* printf and its fortified form, which _FORTIFY_SOURCE makes of it; not
 * vprintf, which glibc's optimised headers define inline. The names stand
 * in parentheses: a packager's flags may still fortify this file, where
 * printf is a macro. */
int(printf)(const char* format, ...) {
    int result;
    va_list args, copy;
    if (!real_vprintf) resolve();
    va_start(args, format);
    va_copy(copy, args);
    result = real_vprintf(format, args);
    check_formatted(result, format, copy);
    va_end(copy);
    va_end(args);
    return result;
}

int(__printf_chk)(int flag, const char* format, ...) {
    int result;
    va_list args, copy;
    if (!real_vprintf_chk) resolve();
    va_start(args, format);
    va_copy(copy, args);
    result = real_vprintf_chk(flag, format, args);
    check_formatted(result, format, copy);
    va_end(copy);
    va_end(args);
    return result;
}
