#include "echo.h"

#include <csignal>

#include <termios.h>
#include <unistd.h>

namespace {

termios settings;  // as read at echo_off; ECHO set again in settings_with_echo
termios settings_with_echo;
bool have_settings = false;

constexpr int fatal_signals[] = {SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous[3];
bool guarded[3];

// Runs asynchronously: only async-signal-safe calls. Echo goes back on,
// then the signal takes its default course.
void restore_echo_and_die(int sig) {
    tcsetattr(STDIN_FILENO, TCSANOW, &settings_with_echo);
    signal(sig, SIG_DFL);
    raise(sig);  // delivered as soon as this handler returns
}

void guard(bool on) {
    for (int i = 0; i < 3; ++i) {
        if (on) {
            struct sigaction act {};
            act.sa_handler = restore_echo_and_die;
            sigemptyset(&act.sa_mask);
            sigaction(fatal_signals[i], nullptr, &previous[i]);
            // A signal the process ignores would not end it: leave it be.
            guarded[i] = previous[i].sa_handler == SIG_DFL;
            if (guarded[i]) sigaction(fatal_signals[i], &act, nullptr);
        } else if (guarded[i]) {
            sigaction(fatal_signals[i], &previous[i], nullptr);
            guarded[i] = false;
        }
    }
}

}  // namespace

void echo_off() {
    have_settings = tcgetattr(STDIN_FILENO, &settings) == 0;
    if (!have_settings) return;
    settings_with_echo = settings;
    settings_with_echo.c_lflag |= ECHO;
    guard(true);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

void echo_on() {
    if (!have_settings) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &settings_with_echo);
    guard(false);
    have_settings = false;
}
