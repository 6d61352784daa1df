// The six programs where they have been installed (by `cmake --install` or
// from the Debian package), one short session each: each starts from its
// new place, speaks its texts, answers Ctrl+C and ends with its status.
// ROOTFIND_PROGRAMS_DIR names the bin folder to test.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scenario.h"
#include "steps.h"
#include "texts.h"

namespace {

using namespace pty;
using namespace steps;
using namespace texts;

const Case cases[] = {
    {"rootstep",
     {"step_then_c_then_a", task("0 10 0.001", approx("5.000000") + waiting) +
                                answer("C", approx("7.500000") + waiting) + quit()}},
    // The step comes with the interrupt, before the menu.
    {"rootstep_auto",
     {"step_on_ctrl_c_then_a", task("0 10 1", approx("5.000000") + waiting) +
                                   Steps{ctrl_c(), out(received + approx("7.500000") + menu)} +
                                   a_ends_it()}},
    // The line shows the bound a, which the first step leaves at 3.
    {"rootstep_x",
     {"shows_a_then_ends_on_small_f",
      task("3 6 1", approx("3.000000") + waiting) + answer("C", approx("3.750000") + waiting) +
          answer("C", approx("3.750000") + waiting) +
          answer("C", approx("3.937500") + root("3.937500")) + Steps{exits(0)}}},
    // The two-key menu reads its answer with echo off and turns it on again.
    // The pause keeps its full second, so the Ctrl+C surely lands in the
    // first one; it cuts the pause short.
    {"rootloop",
     {"no_root_then_ctrl_c_and_a",
      open_two_key_menu() + Steps{in("A\n"), out(root("5.000000")), exits(0), echo_is(true)}}},
    {"rootloop_onefile",
     {"runs_to_the_root",
      task("0 20 0.5",
           "0.000000 20.000000\n10.000000 20.000000\n15.000000 20.000000\n"
           "15.000000 17.500000\n15.000000 16.250000\n15.625000 16.250000\n" +
               root("15.937500")) +
          Steps{exits(0)},
      sped_up(1000)}},
    // A run reports its root and the program goes on waiting.
    {"rootloop_slow",
     {"run_then_wait_then_a",
      task("-10 6 1", "-10.000000 6.000000\n" + approx("-2.000000") + "-10.000000 -2.000000\n" +
                          approx("-6.000000") + "-6.000000 -2.000000\n" + approx("-4.000000") +
                          root("-4.000000") + waiting) +
          quit(),
      sped_up(500)}},
};

class Installed : public ::testing::TestWithParam<Case> {};

TEST_P(Installed, Session) {
    const char* dir = std::getenv("ROOTFIND_PROGRAMS_DIR");
    ASSERT_TRUE(dir && *dir) << "set ROOTFIND_PROGRAMS_DIR to the installed programs' folder";
    const auto& [program, scenario] = GetParam();
    const std::string path = program_path(program);
    ASSERT_EQ(path, std::string(dir) + "/" + program);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path << " is not installed";
    ASSERT_TRUE(S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0)
        << path << " is not an executable file";
    run(path, scenario);
}

INSTANTIATE_TEST_SUITE_P(Programs, Installed, ::testing::ValuesIn(cases), case_name);

// The table has one session for each program of the build's list
// (ROOTFIND_PROGRAMS), in its order: a program added there is not installed
// untested.
TEST(Installed, OneSessionForEachProgram) {
    const std::vector<std::string> listed{ROOTFIND_PROGRAMS};
    std::vector<std::string> tabled;
    for (const auto& [program, scenario] : cases) tabled.push_back(program);
    EXPECT_EQ(tabled, listed);
}

}  // namespace
