/* Preload library: right after the program writes HOLD_AFTER_TEXT, it is
 * held until SIGINT comes, at most five seconds. A Ctrl+C pressed on seeing
 * the text then lands at exactly that point of the program, every time,
 * instead of in a window a few microseconds wide.
 *
 * The hold only waits; it takes nothing. With SIGINT blocked the signal
 * stays pending for the program to take later; with the default action it
 * ends the process there, as it would at that point without the hold.
 *
 * glibc's stdio writes through its internal write, which a preloaded write
 * never sees, so puts (the call that writes the programs' fixed texts) is
 * interposed beside write. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

typedef int (*puts_fn)(const char*);
typedef ssize_t (*write_fn)(int, const void*, size_t);

static const char* text;
static size_t text_size;
static puts_fn real_puts;
static write_fn real_write;

static void resolve(void) {
    void* p;
    p = dlsym(RTLD_NEXT, "puts");
    memcpy(&real_puts, &p, sizeof p);
    p = dlsym(RTLD_NEXT, "write");
    memcpy(&real_write, &p, sizeof p);
}

__attribute__((constructor)) static void hold_after_init(void) {
    text = getenv("HOLD_AFTER_TEXT");
    if (text && *text == '\0') text = NULL;
    text_size = text ? strlen(text) : 0;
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

int puts(const char* s) {
    int result;
    if (!real_puts) resolve();
    result = real_puts(s);
    if (text && result >= 0 && strstr(s, text)) hold_until_interrupt();
    return result;
}

ssize_t write(int fd, const void* data, size_t size) {
    ssize_t result;
    if (!real_write) resolve();
    result = real_write(fd, data, size);
    if (text && result > 0 && memmem(data, (size_t)result, text, text_size)) hold_until_interrupt();
    return result;
}
