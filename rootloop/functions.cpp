#include "functions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dialogue.h"
#include "echo.h"
#include "interrupts.h"
#include "messages.h"
#include "pauses.h"

namespace {

// The menu cannot be answered any more: end as on A.
[[noreturn]] void report_root_and_end() {
    std::printf(fmt_root, *px);
    std::puts(msg_finished);
    std::exit(0);
}

// Reads one character of an answer into *letter. The int from getchar is
// tested before it is stored: once in the char, a byte 0xFF would look
// like EOF, and a real end of input would look like a byte.
void read_letter(char* letter) {
    std::fflush(stdout);  // the choices must be visible before the wait
    int c = std::getchar();
    if (c == EOF) {
        echo_on();
        report_root_and_end();
    }
    *letter = static_cast<char>(c);
}

}  // namespace

double f(double v) { return v - 16.0; }

void fork_method() {
    do {
        *px = (*pb + *pa) / 2.0;
        std::printf(fmt_bounds, *pa, *pb);
        if (f(*pa) * f(*px) <= 0)
            *pb = *px;
        else if (f(*pb) * f(*px) <= 0)
            *pa = *px;
        pause_seconds(rootloop_pause_seconds);
        // The menu may have changed a and b during the pause; x stays the
        // midpoint of the pass.
    } while (std::fabs(*pb - *pa) > eps && f(*px) != 0);
}

void choose_path() {
    char answer = 0;
    char* letter = &answer;
    echo_off();
    std::puts(msg_menu_title);
    for (;;) {
        std::puts(msg_menu_options);
        // Two characters an attempt: the first is taken to be the line end
        // that the previous answer left; the second is judged.
        read_letter(letter);
        read_letter(letter);
        switch (*letter) {
            case 'R':
            case 'r':
                echo_on();  // before the prompt, so that the bounds are seen
                ask_new_interval(fmt_read_bounds_tight);
                return;
            case 'A':
            case 'a':
                echo_on();
                report_root_and_end();
            case 'C':
            case 'c':
                echo_on();
                return;
            default:
                std::printf("%s", msg_input_error);
        }
    }
}

void ctrlc_handler(int) {
    std::printf(fmt_approx_nl, *px);
    choose_path();
}
