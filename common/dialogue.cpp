#include "dialogue.h"

#include <cstdio>
#include <cstdlib>

#include "messages.h"
#include "state.h"

namespace {

// A field that does not convert leaves its variable as it was and stays
// unread for the next read. The count of fields read is returned only
// because scanf's result must be used; no caller acts on it.
int scan(const char* format, double* first, double* second, double* third = nullptr) {
    std::fflush(stdout);  // the prompt must be visible before the wait
    return third ? std::scanf(format, first, second, third) : std::scanf(format, first, second);
}

void warn_without_sign_change() {
    if (f(*pa) * f(*pb) > 0) {
        std::puts(msg_no_zero);
        std::puts(msg_press_ctrl_c);
    }
}

void check_single_point() {
    if (*pa != *pb) return;
    if (f(*pa) == 0) {
        std::printf(fmt_root, *pa);
        std::puts(msg_finished);
        std::exit(0);
    }
    std::puts(msg_press_ctrl_c);
}

}  // namespace

void read_task() {
    std::printf("%s", msg_enter_task);
    scan(fmt_read_task, pa, pb, &eps);
}

void check_task() {
    if (*pa > *pb) {
        std::puts(msg_bounds_swapped);
        double lower = *pb;
        *pb = *pa;
        *pa = lower;
    }
    warn_without_sign_change();
    if (eps < 0) {
        eps = -eps;
        std::puts(msg_eps_negative);
    }
    check_single_point();
}

void set_up_task() {
    read_task();
    check_task();
}

void ask_new_interval(const char* scan_format) {
    std::printf("%s", msg_enter_bounds);
    scan(scan_format, pa, pb);
    warn_without_sign_change();
    check_single_point();
}
