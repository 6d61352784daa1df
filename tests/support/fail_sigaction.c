/* Preload library: installing a SIGINT handler through sigaction() fails
 * with EINVAL, so tests can see how a program copes. Resetting SIGINT to
 * SIG_DFL or SIG_IGN, every other signal, and signal() (which glibc does
 * not route through the exported sigaction symbol) keep working. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <string.h>

typedef int (*sigaction_fn)(int, const struct sigaction*, struct sigaction*);

static sigaction_fn real_sigaction(void) {
    static sigaction_fn fn;
    sigaction_fn found = __atomic_load_n(&fn, __ATOMIC_ACQUIRE);
    if (!found) {
        void* symbol = dlsym(RTLD_NEXT, "sigaction");
        memcpy(&found, &symbol, sizeof found);
        __atomic_store_n(&fn, found, __ATOMIC_RELEASE);
    }
    return found;
}

int sigaction(int sig, const struct sigaction* restrict act, struct sigaction* restrict old) {
    /* sa_handler and sa_sigaction share storage, so this covers SA_SIGINFO too. */
    if (sig == SIGINT && act && act->sa_handler != SIG_DFL && act->sa_handler != SIG_IGN) {
        errno = EINVAL;
        return -1;
    }
    sigaction_fn real = real_sigaction();
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(sig, act, old);
}
