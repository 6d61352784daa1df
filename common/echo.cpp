#include "echo.h"

#include <cerrno>
#include <csignal>

#include <termios.h>
#include <unistd.h>

namespace {

termios settings;  // the menu's modes, ECHO cleared
termios settings_with_echo;
bool have_settings = false;

// Whether the menu has its modes. Read while the job runs in the background
// of its controlling terminal, the terminal's modes are the shell's (often
// its line editor's: no canonical input, maybe no signal keys): the menu
// takes the terminal's modes again once it has the terminal (fg), and
// writes none until then.
volatile sig_atomic_t have_modes = 0;

// Whether the terminal has the echo that echo_off cleared still off. The
// handler puts echo back only then: once it is on again (after a stop, say)
// or the job is continued in the background, the terminal belongs to the
// shell, whose modes are left alone.
volatile sig_atomic_t echo_is_off = 0;

// Signals whose default action ends the process. SIGINT is not among them:
// the interrupt layer keeps it blocked and takes it at its wait points. The
// faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) are: the handler does not return
// from an ending signal, so a fault still ends the process by its signal.
// POSIX's are everywhere; the others only some platforms have (MIPS has
// no SIGSTKFLT but SIGEMT, as SPARC and Alpha do), so each is listed where
// it is defined, and once where two names share a number.
constexpr int ending_signals[] = {
    SIGHUP,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,    SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#if defined(SIGPOLL) && !(defined(SIGIO) && SIGPOLL == SIGIO)
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#if defined(SIGLOST) && !(defined(SIGPWR) && SIGLOST == SIGPWR)
    SIGLOST,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};
// Signals that stop the process from the terminal.
constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Calls f for each signal of the two lists, for SIGCONT, which tells of
// every continue (after SIGSTOP too, which no handler sees), and for each
// real-time signal from SIGRTMIN to SIGRTMAX, whose default action ends the
// process too. The C library's own real-time signals below SIGRTMIN cannot
// be caught: its sigaction refuses them.
template <typename F>
void for_each_listed(F f) {
    for (int sig : ending_signals) f(sig);
    for (int sig : stop_signals) f(sig);
    f(SIGCONT);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

struct sigaction previous[NSIG];
bool guarded[NSIG];
sigset_t guarded_set;  // also the handlers' mask: one runs at a time
struct sigaction guard_action;
struct sigaction continue_action;

// Applies t to the terminal from the handler. A process that is not in the
// terminal's foreground (a stopped or background job) would get SIGTTOU and
// stop instead of changing the settings; with SIGTTOU blocked the change is
// made.
void apply_in_handler(const termios& t) {
    sigset_t ttou;
    sigset_t old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Takes the terminal's modes as the menu's, with and without echo.
// Async-signal-safe.
bool take_modes() {
    if (tcgetattr(STDIN_FILENO, &settings) != 0) return false;
    settings_with_echo = settings;
    settings_with_echo.c_lflag |= ECHO;
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    have_modes = 1;
    return true;
}

// Whether the menu, going on after a stop signal, takes its terminal's echo
// again. Continued in the background (bg) of its controlling terminal, the
// job leaves it to the shell; its read then stops it with SIGTTIN, and a
// later fg brings it here again. Any other terminal (not the controlling
// one, or none at all after setsid: tcgetpgrp fails with ENOTTY) has no
// foreground to give back, and the read goes on there at once. Called from
// the handler: async-signal-safe.
bool menu_keeps_terminal() {
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground == getpgrp() || (foreground == -1 && errno == ENOTTY);
}

// The menu goes on after a stop: echo off again where it keeps its
// terminal, in the modes it has (taken now if it opened in the background);
// otherwise the terminal is the shell's, with whatever modes the shell has
// set, and nothing here writes them any more (not a later stop signal's
// handler either). Called from the handlers.
void go_on_after_stop() {
    if (menu_keeps_terminal() && (have_modes || take_modes())) {
        echo_is_off = 1;
        apply_in_handler(settings);
    } else {
        echo_is_off = 0;
    }
}

// Runs asynchronously: async-signal-safe calls only. Echo goes back on,
// then the signal takes its default course: the process ends, or stops.
// Execution comes back here only from a stop signal: when the process is
// continued, or at once when the kernel drops the stop (a process group
// that no job-control shell watches). The menu still waits, so the handler
// and, unless the terminal is the shell's now, the echo-off settings are
// put back, and the interrupted read goes on (SA_RESTART).
void restore_echo_and_pass_on(int sig) {
    const int saved_errno = errno;
    if (echo_is_off) {
        apply_in_handler(settings_with_echo);
        echo_is_off = 0;
    }

    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    raise(sig);  // held, since the signal is blocked while its handler runs
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);  // the default action here

    sigprocmask(SIG_BLOCK, &just_this, nullptr);
    sigaction(sig, &guard_action, nullptr);
    go_on_after_stop();
    errno = saved_errno;
}

// Runs asynchronously on every continue: after a stop signal whose handler
// has just done the same, and after SIGSTOP, which cannot be caught, so
// that echo is still off by our doing as far as the flag knows while the
// shell may have put its own modes in place meanwhile. Also on a SIGCONT
// that stopped nothing, where echo is off already: writing the same modes
// again loses nothing typed. The read goes on (SA_RESTART).
void take_terminal_after_continue(int) {
    const int saved_errno = errno;
    go_on_after_stop();
    errno = saved_errno;
}

// Installs the handlers for every signal of the lists that has its default
// action now. A signal that the process ignores would not end it, and one
// that someone else handles is theirs: both are left as they are. SIGCONT
// is caught if ignored too: an ignored SIGCONT continues the process all
// the same, so catching it changes nothing but that the menu hears of it.
void guard_on() {
    sigemptyset(&guarded_set);
    auto consider = [](int sig) {
        guarded[sig] = sigaction(sig, nullptr, &previous[sig]) == 0 &&
                       (previous[sig].sa_handler == SIG_DFL ||
                        (sig == SIGCONT && previous[sig].sa_handler == SIG_IGN));
        if (guarded[sig]) sigaddset(&guarded_set, sig);
    };
    for_each_listed(consider);

    guard_action = {};
    guard_action.sa_handler = restore_echo_and_pass_on;
    guard_action.sa_mask = guarded_set;
    // Without SA_RESTART a stop and continue would end the menu's read with
    // EINTR, which getchar reports as end of input.
    guard_action.sa_flags = SA_RESTART;
    continue_action = guard_action;
    continue_action.sa_handler = take_terminal_after_continue;
    for (int sig = 1; sig < NSIG; ++sig) {
        const struct sigaction* action = sig == SIGCONT ? &continue_action : &guard_action;
        if (guarded[sig] && sigaction(sig, action, nullptr) != 0) guarded[sig] = false;
    }
}

void guard_off() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (guarded[sig]) sigaction(sig, &previous[sig], nullptr);
        guarded[sig] = false;
    }
}

// Blocks the signals of the lists (all but SIGTTOU, unless `with_ttou`)
// while the settings and the handlers change together; one that comes
// meanwhile is delivered afterwards, to what is installed then.
void hold_signals(bool with_ttou, sigset_t* old) {
    sigset_t listed;
    sigemptyset(&listed);
    for_each_listed([&listed](int sig) { sigaddset(&listed, sig); });
    if (!with_ttou) sigdelset(&listed, SIGTTOU);
    sigprocmask(SIG_BLOCK, &listed, old);
}

}  // namespace

void echo_off() {
    // SIGTTOU stays deliverable: a job outside the foreground stops (echo
    // untouched) and clears echo once it is brought back.
    sigset_t old;
    hold_signals(false, &old);
    const bool in_background = !menu_keeps_terminal();
    have_settings = take_modes();
    if (!have_settings) {
        sigprocmask(SIG_SETMASK, &old, nullptr);
        return;
    }
    have_modes = !in_background;
    guard_on();
    // In the background the job stops as a write of the modes would stop
    // it (SIGTTOU to its process group), but with nothing written, and
    // once it has the terminal the handler takes the modes.
    if (in_background)
        kill(0, SIGTTOU);
    else
        tcsetattr(STDIN_FILENO, TCSANOW, &settings);
    echo_is_off = have_modes;
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void echo_on() {
    if (!have_settings) return;
    // With SIGTTOU held too, echo comes back on even from outside the
    // foreground. A menu that never had the terminal changed nothing there.
    sigset_t old;
    hold_signals(true, &old);
    if (have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &settings_with_echo);
    echo_is_off = 0;
    have_modes = 0;
    guard_off();
    sigprocmask(SIG_SETMASK, &old, nullptr);
    have_settings = false;
}
