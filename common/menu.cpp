#include "menu.h"

#include <cstdio>
#include <cstdlib>

#include "dialogue.h"
#include "messages.h"

namespace {

[[noreturn]] void finish() {
    std::puts(msg_finished);
    std::exit(0);
}

}  // namespace

void single_letter_menu(char* letter) {
    std::puts(msg_menu);
    for (;;) {
        std::fflush(stdout);
        int c = std::getchar();
        // End of input is told by the int, before it is stored: the byte
        // 0xFF stored in a char reads as -1 too, but is an ordinary byte.
        // With no input left no answer can come, so it ends as A does.
        if (c == EOF) finish();
        *letter = static_cast<char>(c);
        switch (*letter) {
            case 'A':
                finish();
            case 'C':
                c_action();
                return;
            case 'R':
                ask_new_interval(fmt_read_bounds);
                r_follow_up();
                return;
            default:
                break;
        }
    }
}
