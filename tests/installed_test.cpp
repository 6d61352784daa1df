// The six programs where they have been installed (by `cmake --install` or
// from the Debian package), one short session each: each starts from its
// new place, speaks its texts, answers Ctrl+C and ends with its status.
// ROOTFIND_PROGRAMS_DIR names the bin folder to test.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scenario.h"
#include "texts.h"

namespace {

using namespace texts;

using namespace pty;

const std::string no_zero =
    "В указанных границах нуля функции не существует.\nНажмите Ctrl+C и поменяйте границы\n";
const std::string two_key_menu =
    "\nПродолжить поиск корня?\n"
    "\nC - продолжить, A - закончить работу программы, R - начать поиск на другом отрезке: \n";

// The task typed at the prompt (echoed), then what the program writes.
Steps task(const std::string& line, const std::string& reply) {
    return {out(prompt), in(line + "\n"), out(line + "\n" + reply)};
}

// A line typed with echo on, then what follows it.
Steps type(const std::string& line, const std::string& reply) {
    return {in(line + "\n"), out(line + "\n" + reply)};
}

Options sped_up(int factor) {
    Options options;
    options.fast_clock = factor;
    return options;
}

struct Case {
    const char* program;
    Scenario scenario;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " " << c.scenario.name; }

const Case cases[] = {
    {"rootstep",
     {"step_then_c_then_a",
      task("0 10 0.001", approx("5.000000") + waiting) + Steps{ctrl_c(), out(received + menu)} +
          type("C", approx("7.500000") + waiting) + Steps{ctrl_c(), out(received + menu)} +
          type("A", finished) + Steps{exits(0)}}},
    // The step comes with the interrupt, before the menu.
    {"rootstep_auto",
     {"step_on_ctrl_c_then_a", task("0 10 1", approx("5.000000") + waiting) +
                                   Steps{ctrl_c(), out(received + approx("7.500000") + menu)} +
                                   type("A", finished) + Steps{exits(0)}}},
    // The line shows the bound a, which the first step leaves at 3.
    {"rootstep_x",
     {"shows_a_then_ends_on_small_f",
      task("3 6 1", approx("3.000000") + waiting) + Steps{ctrl_c(), out(received + menu)} +
          type("C", approx("3.750000") + waiting) + Steps{ctrl_c(), out(received + menu)} +
          type("C", approx("3.750000") + waiting) + Steps{ctrl_c(), out(received + menu)} +
          type("C", approx("3.937500") + root("3.937500")) + Steps{exits(0)}}},
    // The two-key menu reads its answer with echo off and turns it on again.
    // The pause keeps its full second, so the Ctrl+C surely lands in the
    // first one; it cuts the pause short.
    {"rootloop",
     {"no_root_then_ctrl_c_and_a",
      task("0 10 0.5", no_zero + "0.000000 10.000000\n") +
          Steps{ctrl_c(), out("\nТекущее приближение: 5.000000\n" + two_key_menu), echo_is(false),
                in("A\n"), out(root("5.000000")), exits(0), echo_is(true)}}},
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
          Steps{ctrl_c(), out(received + menu)} + type("A", finished) + Steps{exits(0)},
      sped_up(500)}},
};

class Installed : public ::testing::TestWithParam<Case> {};

TEST_P(Installed, Session) {
    const char* dir = std::getenv("ROOTFIND_PROGRAMS_DIR");
    ASSERT_TRUE(dir && *dir) << "set ROOTFIND_PROGRAMS_DIR to the installed programs' folder";
    const std::string path = program_path(GetParam().program);
    ASSERT_EQ(path, std::string(dir) + "/" + GetParam().program);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path << " is not installed";
    ASSERT_TRUE(S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0)
        << path << " is not an executable file";
    run(path, GetParam().scenario);
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    const ::testing::TestParamInfo<Scenario> inner(info.param.scenario, info.index);
    return std::string(info.param.program) + "_" + test_name(inner);
}

INSTANTIATE_TEST_SUITE_P(Programs, Installed, ::testing::ValuesIn(cases), case_name);

}  // namespace
