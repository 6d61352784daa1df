/* Preload library: the program's pauses last FAST_CLOCK_FACTOR times less.
 * Relative timeouts of ppoll, poll, sigtimedwait, nanosleep and
 * clock_nanosleep are divided by the factor; the time left after an
 * interrupted sleep is multiplied back, so the caller sees its own time
 * scale. Absolute sleeps and the clocks themselves are left alone. */
/* This file defines poll and ppoll, which glibc's fortified headers declare
 * as inline wrappers: our definitions would then be inline functions that
 * use this file's statics. The build passes -U_FORTIFY_SOURCE, but a
 * -Wp,-D_FORTIFY_SOURCE=3 in the packager's flags reaches clang's
 * preprocessor after it; undefined here, it is undefined whatever the
 * flags' order. */
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define NS_PER_S 1000000000L

typedef int (*ppoll_fn)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);
typedef int (*poll_fn)(struct pollfd*, nfds_t, int);
typedef int (*sigtimedwait_fn)(const sigset_t*, siginfo_t*, const struct timespec*);
typedef int (*nanosleep_fn)(const struct timespec*, struct timespec*);
typedef int (*clock_nanosleep_fn)(clockid_t, int, const struct timespec*, struct timespec*);

static long factor = 1;
static ppoll_fn real_ppoll;
static poll_fn real_poll;
static sigtimedwait_fn real_sigtimedwait;
static nanosleep_fn real_nanosleep;
static clock_nanosleep_fn real_clock_nanosleep;

static void* next_symbol(const char* name) { return dlsym(RTLD_NEXT, name); }

static void resolve(void) {
    void* p;
    p = next_symbol("ppoll");
    memcpy(&real_ppoll, &p, sizeof p);
    p = next_symbol("poll");
    memcpy(&real_poll, &p, sizeof p);
    p = next_symbol("sigtimedwait");
    memcpy(&real_sigtimedwait, &p, sizeof p);
    p = next_symbol("nanosleep");
    memcpy(&real_nanosleep, &p, sizeof p);
    p = next_symbol("clock_nanosleep");
    memcpy(&real_clock_nanosleep, &p, sizeof p);
}

__attribute__((constructor)) static void fast_clock_init(void) {
    const char* text = getenv("FAST_CLOCK_FACTOR");
    if (text) {
        char* end;
        long value = strtol(text, &end, 10);
        if (*end == '\0' && value > 1 && value < 1000000) factor = value;
    }
    resolve();
}

static void ensure_resolved(void) {
    if (!real_ppoll || !real_poll || !real_sigtimedwait || !real_nanosleep || !real_clock_nanosleep)
        resolve();
}

static int valid(const struct timespec* t) {
    return t->tv_sec >= 0 && t->tv_nsec >= 0 && t->tv_nsec < NS_PER_S;
}

static struct timespec shorten(struct timespec t) {
    struct timespec r;
    /* In long long: rest * NS_PER_S overflows a 32-bit long. */
    long long rest = (long long)(t.tv_sec % factor);
    r.tv_sec = t.tv_sec / factor;
    r.tv_nsec = (long)((rest * NS_PER_S + t.tv_nsec) / factor);
    r.tv_sec += r.tv_nsec / NS_PER_S;
    r.tv_nsec %= NS_PER_S;
    /* A pause never becomes a mere check. */
    if (r.tv_sec == 0 && r.tv_nsec == 0 && (t.tv_sec != 0 || t.tv_nsec != 0)) r.tv_nsec = 1;
    return r;
}

/* The real time left, on the caller's scale, at most what the caller asked. */
static struct timespec lengthen(struct timespec left, struct timespec asked) {
    struct timespec r;
    long long ns;
    if (left.tv_sec > (LLONG_MAX / NS_PER_S) / factor) return asked;
    ns = ((long long)left.tv_sec * NS_PER_S + left.tv_nsec) * factor;
    r.tv_sec = (time_t)(ns / NS_PER_S);
    r.tv_nsec = (long)(ns % NS_PER_S);
    if (r.tv_sec > asked.tv_sec || (r.tv_sec == asked.tv_sec && r.tv_nsec > asked.tv_nsec))
        return asked;
    return r;
}

int ppoll(struct pollfd* fds, nfds_t nfds, const struct timespec* timeout,
          const sigset_t* sigmask) {
    struct timespec short_timeout;
    ensure_resolved();
    if (timeout && factor > 1 && valid(timeout)) {
        short_timeout = shorten(*timeout);
        timeout = &short_timeout;
    }
    return real_ppoll(fds, nfds, timeout, sigmask);
}

int poll(struct pollfd* fds, nfds_t nfds, int timeout) {
    ensure_resolved();
    if (timeout > 0 && factor > 1) timeout = (int)((timeout + factor - 1) / factor);
    return real_poll(fds, nfds, timeout);
}

int sigtimedwait(const sigset_t* set, siginfo_t* info, const struct timespec* timeout) {
    struct timespec short_timeout;
    ensure_resolved();
    if (timeout && factor > 1 && valid(timeout)) {
        short_timeout = shorten(*timeout);
        timeout = &short_timeout;
    }
    return real_sigtimedwait(set, info, timeout);
}

int nanosleep(const struct timespec* request, struct timespec* remaining) {
    struct timespec asked, short_request, left;
    int result;
    ensure_resolved();
    if (factor <= 1 || !request || !valid(request)) return real_nanosleep(request, remaining);
    /* request and remaining may be the same object. */
    asked = *request;
    short_request = shorten(asked);
    result = real_nanosleep(&short_request, &left);
    if (result == -1 && errno == EINTR && remaining) *remaining = lengthen(left, asked);
    return result;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* remaining) {
    struct timespec asked, short_request, left;
    int result;
    ensure_resolved();
    if (factor <= 1 || (flags & TIMER_ABSTIME) || !request || !valid(request))
        return real_clock_nanosleep(clock, flags, request, remaining);
    asked = *request;
    short_request = shorten(asked);
    result = real_clock_nanosleep(clock, flags, &short_request, &left);
    if (result == EINTR && remaining) *remaining = lengthen(left, asked);
    return result;
}
