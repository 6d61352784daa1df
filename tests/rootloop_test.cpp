// rootloop and rootloop_onefile on a terminal: the same table of sessions
// runs against both, since they are one program built two ways. Each test
// name ends in the program's name (then the scenario's), by which
// tests/CMakeLists.txt labels each session with its program.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>

#include <unistd.h>

#include "scenario.h"
#include "steps.h"
#include "texts.h"

namespace {

using namespace std::chrono_literals;
using namespace pty;
using namespace steps;
using namespace texts;

const char* const programs[] = {"rootloop", "rootloop_onefile"};

// A wrong answer: the error text, then the choices again.
const std::string wrong = input_error + options;

// The progress lines of the task 0 20 0.5.
const std::string lines_0_20[] = {
    "0.000000 20.000000\n",  "10.000000 20.000000\n", "15.000000 20.000000\n",
    "15.000000 17.500000\n", "15.000000 16.250000\n", "15.625000 16.250000\n",
};
const std::string run_0_20 =
    lines_0_20[0] + lines_0_20[1] + lines_0_20[2] + lines_0_20[3] + lines_0_20[4] + lines_0_20[5];
const std::string after_first_0_20 = run_0_20.substr(lines_0_20[0].size());

// With eps 0 the bounds close in on 16 until a midpoint is exactly 16: the
// last 27 of the 52 passes all print as 16.000000 16.000000.
std::string run_0_20_exact() {
    std::string text = run_0_20 +
                       "15.937500 16.250000\n15.937500 16.093750\n15.937500 16.015625\n"
                       "15.976562 16.015625\n15.996094 16.015625\n15.996094 16.005859\n"
                       "15.996094 16.000977\n15.998535 16.000977\n15.999756 16.000977\n"
                       "15.999756 16.000366\n15.999756 16.000061\n15.999908 16.000061\n"
                       "15.999985 16.000061\n15.999985 16.000023\n15.999985 16.000004\n"
                       "15.999994 16.000004\n15.999999 16.000004\n15.999999 16.000001\n"
                       "15.999999 16.000000\n";
    for (int i = 0; i < 27; ++i) text += "16.000000 16.000000\n";
    return text;
}

// A file to take standard input from, removed when the tests end.
class InputFile {
  public:
    explicit InputFile(const std::string& text) {
        path_ = (std::filesystem::temp_directory_path() / "rootloop_test_XXXXXX").string();
        const int fd = mkstemp(path_.data());
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::perror("rootloop_test: input file");
        if (fd >= 0) close(fd);
    }
    ~InputFile() { unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The task, then a line with C, then the byte 0xFF, which is a character
// like any other and no end of input.
const InputFile task_then_c("0 10 0.5\nC\n\xff");

// Pauses sped up: barely any time for runs without Ctrl+C; enough time in
// each pause for Ctrl+C to land in it.
const Options quick = sped_up(1000);
const Options steady = sped_up(4);

Options input_from_file(const std::string& path) {
    Options opts = steady;
    opts.stdin_file = path;
    return opts;
}

const Scenario cases[] = {
    // Runs to the end without Ctrl+C.
    {"task_0_20_half", task("0 20 0.5", run_0_20 + root("15.937500")) + Steps{exits(0)}, quick},
    {"task_0_32_midpoint_is_root",
     task("0 32 0.5", "0.000000 32.000000\n" + root("16.000000")) + Steps{exits(0)}, quick},
    {"task_16_20_left_bound_is_root",
     task("16 20 0.5",
          "16.000000 20.000000\n16.000000 18.000000\n16.000000 17.000000\n" + root("16.500000")) +
         Steps{exits(0)},
     quick},
    {"task_right_bound_is_root",
     task("10 16 1",
          "10.000000 16.000000\n13.000000 16.000000\n14.500000 16.000000\n" + root("15.250000")) +
         Steps{exits(0)},
     quick},
    {"task_narrower_than_eps",
     task("15.9 16.3 1", "15.900000 16.300000\n" + root("16.100000")) + Steps{exits(0)}, quick},
    {"task_single_point_no_root",
     task("15 15 0.5", no_sign_change + press + "15.000000 15.000000\n" + root("15.000000")) +
         Steps{exits(0)},
     quick},
    // The sign is really turned: eps 100 ends the search after one pass.
    {"task_negative_eps_turned_one_pass",
     task("0 10 -100", no_sign_change + eps_fixed + line_0_10 + root("5.000000")) + Steps{exits(0)},
     quick},
    {"task_eps_0_ends_on_exact_root",
     task("0 20 0", run_0_20_exact() + root("16.000000")) + Steps{exits(0)}, quick},
    // The midpoint is the sum of the bounds halved: here the sum overflows
    // to inf, where a + (b - a) / 2 would stay finite (1.35e308). No bound
    // moves, and x stays inf.
    {"midpoint_of_bounds_near_the_largest_double",
     task("1e308 1.7e308 1", no_sign_change + progress(fixed(1e308), fixed(1.7e308))) +
         Steps{ctrl_c(), out(menu_at("inf")), in("A\n"), out(root("inf")), exits(0)},
     steady},
    {"ctrl_c_at_prompt_ends_at_once", {out(prompt), ctrl_c(), killed_by(SIGINT)}},
    // The error line on standard error; standard output has nothing after
    // the task, not even the checks' warnings.
    {"sigaction_fails_before_checks",
     task("0 10 0.5", "") + Steps{err_out(sigaction_error), exits(1)}, failing_sigaction()},
    // Both streams on one pipe: the error line comes after the prompt.
    {"sigaction_fails_one_pipe_in_order",
     {pipe_out(prompt), in("0 10 0.5\n"), out("0 10 0.5\n"), pipe_out(sigaction_error), exits(1)},
     failing_sigaction_one_pipe()},

    // The menu's answers. C and A: echo is off while the menu waits, the
    // typed answer is not shown, echo is on again afterwards.
    {"c_goes_on_a_reports_x",
     task("0 20 0.5", lines_0_20[0] + lines_0_20[1]) +
         Steps{ctrl_c(), out(menu_at("15.000000")), echo_is(false), in("C\n"), out(lines_0_20[2]),
               echo_is(true), ctrl_c(), out(menu_at("17.500000")), echo_is(false), in("A\n"),
               out(root("17.500000")), exits(0), echo_is(true)},
     steady},
    {"no_root_repeats_then_r_0_20",
     task("0 10 0.5", no_sign_change + line_0_10 + line_0_10) +
         Steps{ctrl_c(), out(menu_at("5.000000")), in("R\n"), out(new_bounds), echo_is(true),
               in("0 20\n"), out("0 20\n" + run_0_20 + root("15.937500")), exits(0)},
     steady},
    {"r_narrow_interval_ends_with_old_x",
     task("0 20 0.5", lines_0_20[0]) + Steps{ctrl_c(), out(menu_at("10.000000")), in("R\n"),
                                             out(new_bounds), in("15.9 16.3\n"),
                                             out("15.9 16.3\n" + root("10.000000")), exits(0)},
     steady},
    {"r_lower_case_single_point_no_root",
     task("0 20 0.5", lines_0_20[0]) +
         Steps{ctrl_c(), out(menu_at("10.000000")), in("r\n"), out(new_bounds), in("15 15\n"),
               out("15 15\n" + no_sign_change + press + root("10.000000")), exits(0)},
     steady},
    {"r_single_point_root_ends_in_menu",
     open_two_key_menu() + Steps{in("R\n"), out(new_bounds), in("16 16\n"),
                                 out("16 16\n" + root("16.000000")), exits(0), echo_is(true)},
     steady},
    {"r_reversed_kept_in_order",
     open_two_key_menu() +
         Steps{in("R\n"), out(new_bounds), in("20 0\n"),
               out("20 0\n20.000000 0.000000\n20.000000 10.000000\n20.000000 15.000000\n"
                   "17.500000 15.000000\n16.250000 15.000000\n16.250000 15.625000\n" +
                   root("15.937500")),
               exits(0)},
     steady},
    {"ctrl_c_held_while_menu_waits",
     open_two_key_menu() + Steps{ctrl_c(), in("C\n"), out(menu_at("5.000000")), in("A\n"),
                                 out(root("5.000000")), exits(0)},
     steady},

    // Two characters an attempt, the second judged.
    {"wrong_letter_then_lower_c_and_a",
     open_two_key_menu() + Steps{in("x\n"), out(wrong), in("c\n"), out(line_0_10), ctrl_c(),
                                 out(menu_at("5.000000")), in("a\n"), out(root("5.000000")),
                                 exits(0)},
     steady},
    {"empty_answer_shifts_until_cc",
     open_two_key_menu() + Steps{in("\n"), out(wrong), in("C\n"), out(wrong), in("C\n"), out(wrong),
                                 in("CC\n"), out(line_0_10), ctrl_c(), out(menu_at("5.000000")),
                                 in("A\n"), out(root("5.000000")), exits(0)},
     steady},
    {"answer_ca_leaves_a_for_next_menu",
     open_two_key_menu() + Steps{in("CA\n"), out(line_0_10), ctrl_c(),
                                 out(menu_at("5.000000") + wrong), in("A\n"), out(wrong),
                                 in("AA\n"), out(root("5.000000")), exits(0)},
     steady},
    // Cyrillic С, А, Р are two bytes each, none of them a Latin letter.
    {"cyrillic_letters_are_wrong",
     open_two_key_menu() + Steps{in("С\n"), out(wrong + wrong), in("АР\n"), out(wrong + wrong),
                                 in("A\n"), out(root("5.000000")), exits(0)},
     steady},

    // Standard input that is not the terminal; end of input acts as A.
    {"input_from_file_then_end_of_input",
     {out(prompt + no_sign_change + line_0_10), ctrl_c(), out(menu_at("5.000000") + line_0_10),
      echo_is(true), ctrl_c(), out(menu_at("5.000000") + wrong + root("5.000000")), exits(0),
      echo_is(true)},
     input_from_file(task_then_c.path())},
    // Ctrl+D on an empty line: end of input at the second character.
    {"end_of_input_typed_at_terminal",
     open_two_key_menu() + Steps{in("\x04"), out(root("5.000000")), exits(0), echo_is(true)},
     steady},

    // On a pipe each progress line comes as its pass pauses, one by one,
    // and the choices are out before each answer. A pause lasts half a second.
    {"output_on_a_pipe_line_by_line",
     {pipe_out(prompt), in("0 10 0.5\n"), out("0 10 0.5\n"), pipe_out(no_sign_change + line_0_10),
      idle_for(200), pipe_out(line_0_10), idle_for(200), pipe_out(line_0_10), ctrl_c(),
      pipe_out(menu_at("5.000000")), in("x\n"), pipe_out(wrong), in("A\n"),
      pipe_out(root("5.000000")), exits(0)},
     on_a_pipe(sped_up(2))},

    // Ended from outside while echo is off: echo first, then that death.
    {"sigterm_in_menu_restores_echo",
     open_two_key_menu() + Steps{send(SIGTERM), killed_by(SIGTERM), echo_is(true)}, steady},
    // Echo that was off before the menu opened is on when it is left.
    {"echo_off_before_the_menu_on_after_it",
     task("0 10 0.5", no_sign_change + line_0_10) +
         Steps{set_echo(false), ctrl_c(), out(menu_at("5.000000")), in("C\n"), out(line_0_10),
               echo_is(true), ctrl_c(), out(menu_at("5.000000")), in("A\n"), out(root("5.000000")),
               exits(0)},
     steady},
    // Once the menu is left, SIGTERM ends the program without touching the
    // terminal: echo switched off meanwhile stays off.
    {"sigterm_after_the_menu_leaves_the_terminal_alone",
     open_two_key_menu() + Steps{in("C\n"), out(line_0_10), echo_is(true), set_echo(false),
                                 send(SIGTERM), killed_by(SIGTERM), echo_is(false)},
     steady},
};

class Rootloop : public ::testing::TestWithParam<Case> {};

TEST_P(Rootloop, Session) {
    const auto& [program, scenario] = GetParam();
    run(program_path(program), scenario);
}

INSTANTIATE_TEST_SUITE_P(Table, Rootloop,
                         ::testing::Combine(::testing::ValuesIn(programs),
                                            ::testing::ValuesIn(cases)),
                         case_name);

// At real time: a pause lasts a second, and Ctrl+C cuts it short so that
// the menu comes at once and, after C, the next pass starts at once.
class RootloopRealTime : public ::testing::TestWithParam<const char*> {};

TEST_P(RootloopRealTime, OneSecondPausesCutShortByCtrlC) {
    using Clock = std::chrono::steady_clock;
    pty::Session session(pty::program_path(GetParam()));
    ASSERT_TRUE(session.expect(prompt));
    ASSERT_TRUE(session.type("16 20 1\n"));
    ASSERT_TRUE(session.expect("16 20 1\n16.000000 20.000000\n"));

    const auto pressed = Clock::now();
    ASSERT_TRUE(session.interrupt());
    ASSERT_TRUE(session.expect(menu_at("18.000000")));
    EXPECT_LT(Clock::now() - pressed, 500ms) << "the pause was not cut short";

    const auto answered = Clock::now();
    ASSERT_TRUE(session.type("C\n"));
    ASSERT_TRUE(session.expect("16.000000 18.000000\n"));
    const auto second_pass = Clock::now();
    EXPECT_LT(second_pass - answered, 500ms) << "the rest of the pause was slept";

    ASSERT_TRUE(session.expect(root("17.000000")));
    const auto pause = Clock::now() - second_pass;
    EXPECT_GT(pause, 900ms);
    EXPECT_LT(pause, 1500ms);
    ASSERT_TRUE(session.expect_exit(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, RootloopRealTime, ::testing::ValuesIn(programs), program_name);

}  // namespace
