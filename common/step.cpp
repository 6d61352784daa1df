#include "step.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "messages.h"
#include "state.h"

namespace {

[[noreturn]] void report_root(double m) {
    std::printf(fmt_root, m);
    std::puts(msg_finished);
    std::exit(0);
}

}  // namespace

void find_zero() {
    double m = (*pb + *pa) / 2.0;
    // A midpoint that is an exact root is the root: moving a to it would
    // step past it. A bound that is an exact root stays, and the midpoint
    // becomes the other bound. Otherwise b takes m where the sign changes
    // between a and m; f(b) is never looked at, so reversed bounds narrow
    // just as well.
    if (f(m) == 0) {
        std::printf(fmt_approx, m);
        report_root(m);
    }
    if (f(*pa) * f(m) < 0 || f(*pa) == 0)
        *pb = m;
    else
        *pa = m;
    std::printf(fmt_approx, m);
    if (eps > std::fabs(*pb - *pa)) report_root(m);
}
