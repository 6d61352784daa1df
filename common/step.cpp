#include "step.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "messages.h"
#include "state.h"

void find_zero() {
    double m = (*pb + *pa) / 2.0;
    // A midpoint that is an exact root gives the product 0 and becomes the
    // new a; f(b) is never looked at, so reversed bounds narrow just as well.
    if (f(*pa) * f(m) < 0)
        *pb = m;
    else
        *pa = m;
    std::printf(fmt_approx, m);
    if (eps > std::fabs(*pb - *pa)) {
        std::printf(fmt_root, m);
        std::puts(msg_finished);
        std::exit(0);
    }
}
