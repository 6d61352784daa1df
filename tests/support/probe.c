/* Exercises the preload libraries for the driver's self-tests. The PROBE
 * variable picks what it does; it prints what it saw. */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

static void on_signal(int sig) { (void)sig; }

static const char* outcome(int failed) { return failed ? strerror(errno) : "ok"; }

/* Installs SIGALRM without SA_RESTART and arms it 50 ms ahead. */
static void alarm_soon(void) {
    struct sigaction sa;
    struct itimerval timer;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, NULL);
    memset(&timer, 0, sizeof timer);
    timer.it_value.tv_usec = 50000;
    setitimer(ITIMER_REAL, &timer, NULL);
}

/* The caller asked for 2 s; interrupted at 50 ms real time it must see
 * between half a second and the full request left. */
static void report_left(int interrupted, struct timespec left) {
    if (!interrupted) {
        puts("not interrupted");
    } else if ((left.tv_sec == 0 && left.tv_nsec < 500000000L) || left.tv_sec > 2 ||
               (left.tv_sec == 2 && left.tv_nsec > 0)) {
        printf("left %ld.%09ld s\n", (long)left.tv_sec, left.tv_nsec);
    } else {
        puts("interrupted, time left in range");
    }
}

int main(void) {
    const char* probe = getenv("PROBE");
    struct timespec two = {2, 0};
    struct timespec left = {0, 0};
    if (!probe) probe = "";
    /* The pauses say when they begin, so that a test times the pause and
     * not the start of the process. */
    if (strstr(probe, "sleep") || strstr(probe, "poll") || strcmp(probe, "sigtimedwait") == 0 ||
        strcmp(probe, "absolute") == 0)
        puts("waiting");

    if (strcmp(probe, "ppoll") == 0) {
        ppoll(NULL, 0, &two, NULL);
    } else if (strcmp(probe, "sigtimedwait") == 0) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGUSR1);
        sigprocmask(SIG_BLOCK, &set, NULL);
        sigtimedwait(&set, NULL, &two);
    } else if (strcmp(probe, "poll") == 0) {
        poll(NULL, 0, 2000);
    } else if (strcmp(probe, "nanosleep") == 0) {
        nanosleep(&two, NULL);
    } else if (strcmp(probe, "clock_nanosleep") == 0) {
        clock_nanosleep(CLOCK_MONOTONIC, 0, &two, NULL);
    } else if (strcmp(probe, "absolute") == 0) {
        struct timespec until;
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_nsec += 300000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, NULL);
    } else if (strcmp(probe, "nanosleep_interrupted") == 0) {
        alarm_soon();
        report_left(nanosleep(&two, &left) == -1 && errno == EINTR, left);
        return 0;
    } else if (strcmp(probe, "clock_nanosleep_interrupted") == 0) {
        alarm_soon();
        report_left(clock_nanosleep(CLOCK_MONOTONIC, 0, &two, &left) == EINTR, left);
        return 0;
    } else if (strcmp(probe, "sigaction") == 0) {
        struct sigaction sa, old;
        memset(&sa, 0, sizeof sa);
        sigemptyset(&sa.sa_mask);
        sa.sa_handler = on_signal;
        printf("SIGINT handler: %s\n", outcome(sigaction(SIGINT, &sa, &old) != 0));
        printf("SIGTERM handler: %s\n", outcome(sigaction(SIGTERM, &sa, &old) != 0));
        sa.sa_handler = SIG_IGN;
        printf("SIGINT ignored: %s\n", outcome(sigaction(SIGINT, &sa, &old) != 0));
        printf("signal(): %s\n", outcome(signal(SIGINT, on_signal) == SIG_ERR));
        return 0;
    } else if (strcmp(probe, "perror") == 0) {
        /* A SIGINT handler installed as the programs install theirs, and a
         * failure reported as they report it. */
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sigemptyset(&sa.sa_mask);
        sa.sa_handler = on_signal;
        puts("installing");
        if (sigaction(SIGINT, &sa, NULL) == -1) {
            perror("sigaction");
            return 1;
        }
        puts("installed");
        return 0;
    } else if (strcmp(probe, "hold") == 0) {
        /* With SIGINT blocked, the text "ready", then whether SIGINT came. */
        sigset_t set, pending;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigprocmask(SIG_BLOCK, &set, NULL);
        puts("ready");
        sigpending(&pending);
        puts(sigismember(&pending, SIGINT) ? "SIGINT pending" : "no SIGINT");
        return 0;
    } else if (strcmp(probe, "hold_formatted") == 0) {
        /* As "hold", with the text formatted by printf. */
        sigset_t set, pending;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigprocmask(SIG_BLOCK, &set, NULL);
        printf("ready %d\n", 42);
        sigpending(&pending);
        puts(sigismember(&pending, SIGINT) ? "SIGINT pending" : "no SIGINT");
        return 0;
    } else {
        printf("unknown probe \"%s\"\n", probe);
        return 2;
    }
    puts("done");
    return 0;
}
