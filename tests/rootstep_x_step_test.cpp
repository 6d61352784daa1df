// The decision table of rootstep_x's step, on the step itself: which bounds
// move for each ordering of f(a), f(b) and f(m). The program's source is
// compiled into this test with its entry renamed (see CMakeLists.txt).
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "state.h"

void find_zero_x();

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Row {
    const char* what;
    double a, b;          // bounds before the step; f(v) = v*v - 16
    double new_a, new_b;  // after it
};

// With eps 0 the stop test never holds, so the step returns.
const Row rows[] = {
    // f(m) > 0: move a if f(a) > f(b); then b if f(b) > f(new a).
    {"f(a) > f(b) > f(m): both move", -20, 10, -5, -5},
    {"f(a) > f(b), f(b) <= f(m): a only", -20, 4, -8, 4},
    {"f(a) < f(b): b only", 4, 10, 4, 7},
    {"f(a) = f(b): nothing", 5, 5, 5, 5},
    // f(m) <= 0: move a if f(b) > f(a); then b if f(new a) > f(b). Both
    // move only when rounding to float puts m beyond b.
    {"f(m) > f(b) > f(a): both move", 1 + 0.6 * 0x1p-23, 1 + 0.7 * 0x1p-23, 1 + 0x1p-23,
     1 + 0x1p-23},
    {"f(b) > f(a), f(m) <= f(b): a only", 0, 5, 2.5, 5},
    {"f(b) < f(a): b only", -10, 3, -10, -3.5},
    {"f(a) = f(b): nothing", -10, 10, -10, 10},
    {"f(a) = f(b) once rounded to double: nothing", 0x1p-28, 0x1p-27, 0x1p-28, 0x1p-27},
    // f(m) is not a number: the second branch, where every comparison fails.
    {"a not a number: nothing", nan, 3, nan, 3},
    // Rounding: the midpoint is the float nearest to (a + b) / 2.
    {"midpoint rounded to float", 1, 7.3, 1, 4.150000095367431640625},
    {"beyond the float range: infinity", 1e39, 3e39, 1e39, INFINITY},
};

bool same(double u, double v) { return (std::isnan(u) && std::isnan(v)) || u == v; }

TEST(RootstepXStep, DecisionTable) {
    // The step's lines are not the point here: they go to /dev/null, and
    // the results are judged once the test's own output is back.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    ASSERT_GE(null, 0);
    dup2(null, STDOUT_FILENO);
    close(null);
    std::vector<std::pair<double, double>> after;
    for (const Row& row : rows) {
        a = row.a;
        b = row.b;
        eps = 0;
        find_zero_x();
        after.emplace_back(a, b);
    }
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);

    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_TRUE(same(after[i].first, row.new_a) && same(after[i].second, row.new_b))
            << row.what << ": got a = " << after[i].first << ", b = " << after[i].second;
    }
}

}  // namespace
