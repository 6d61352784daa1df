// rootstep_x through a terminal, as a user meets it. The step's rules show
// in the approximation lines (the bound a), in the step that reports the
// root, and in which bounds stop moving.
#include <csignal>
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

// After `start`, which ends where the first step writes, one step at start
// and one per answer C, with the approximation lines `shown`. The last one
// reports `result` as the root when `result` is given; otherwise the program
// goes on waiting, idle, and the user ends it with A.
Steps steps_from(Steps start, const std::vector<const char*>& shown, const char* result) {
    Steps s = start;
    for (size_t i = 0; i < shown.size(); ++i) {
        const bool last = i + 1 == shown.size();
        std::string reply = approx(shown[i]);
        reply += last && result ? root_line(result) + finished : waiting;
        s = s + (i == 0 ? Steps{out(reply)} : answer("C", reply));
    }
    return result ? s + Steps{exits(0)} : s + Steps{idle()} + quit();
}

// The task `line`, the set-up dialogue's `warnings`, then as steps_from.
Steps search(const std::string& line, const std::string& warnings,
             const std::vector<const char*>& shown, const char* result) {
    return steps_from(task(line, warnings), shown, result);
}

// The worked task: steps 1 to 11 with the stop test met at the last.
const std::vector<const char*> worked = {"0.000000", "2.500000", "3.750000", "3.750000",
                                         "3.750000", "3.906250", "3.984375", "3.984375",
                                         "3.984375", "3.994141", "3.999023"};

// 1 7.3 1e-12: the first b is the float nearest 4.15, and a midpoint that
// rounds to exactly 4 ends it at step 24 (43 steps with a double midpoint).
const std::vector<const char*> from_1_to_7_3 = {
    "1.000000", "2.575000", "3.362500", "3.756250", "3.953125", "3.953125", "3.953125", "3.977734",
    "3.990039", "3.996191", "3.999268", "3.999268", "3.999268", "3.999652", "3.999845", "3.999941",
    "3.999989", "3.999989", "3.999989", "3.999995", "3.999998", "3.999999", "4.000000", "4.000000"};

// 0 10 with a tiny or no eps: step 24 rounds up to 4 + 2^-21, step 25 to 4.
const std::vector<const char*> from_0_to_10 = {
    "0.000000", "2.500000", "3.750000", "3.750000", "3.750000", "3.906250", "3.984375",
    "3.984375", "3.984375", "3.994141", "3.999023", "3.999023", "3.999023", "3.999634",
    "3.999939", "3.999939", "3.999939", "3.999977", "3.999996", "3.999996", "3.999996",
    "3.999999", "4.000000", "4.000000", "4.000000"};

std::vector<const char*> settled_at_4() {
    auto shown = from_0_to_10;
    shown.insert(shown.end(), {"4.000000", "4.000000", "4.000000"});
    return shown;
}

// f falls across the root -4: b moves first, and a shows -4.001465 when the
// midpoint -3.9998779296875 meets the test at step 13.
const std::vector<const char*> from_minus_10_to_3 = {
    "-10.000000", "-6.750000", "-5.125000", "-4.312500", "-4.312500", "-4.109375", "-4.007812",
    "-4.007812",  "-4.007812", "-4.007812", "-4.001465", "-4.001465", "-4.001465"};

// The new interval 10 0 kept reversed: a descends towards 4.
Steps reversed_new_interval() {
    const std::vector<const char*> shown = {"5.000000", "5.000000", "5.000000", "4.375000",
                                            "4.062500", "4.062500", "4.062500", "4.023438",
                                            "4.003906", "4.003906", "4.003906"};
    Steps start =
        task("0 10 0.01", approx("0.000000") + waiting) + interrupt() + new_interval("10 0", "");
    return steps_from(start, shown, "4.003906");
}

const Scenario scenarios[] = {
    // The decision table, row by row where f = x*x - 16 can reach it.
    {"worked_task_eleven_steps", search("0 10 0.01", "", worked, "3.999023")},
    {"root_line_shows_a_after_b_moved",
     search("0 10 0.04", "", std::vector<const char*>(worked.begin(), worked.begin() + 9),
            "3.984375")},
    {"f_falling_across_the_root", search("-10 3 0.01", "", from_minus_10_to_3, "-4.001465")},
    {"equal_values_at_the_bounds_nothing_moves",
     search("-10 10 0.01", no_sign_change, {"-10.000000", "-10.000000", "-10.000000"}, nullptr)},
    {"both_bounds_move_in_one_step",
     search("-20 10 0.01", no_sign_change, {"-5.000000", "-5.000000", "-5.000000"}, nullptr)},
    {"exact_root_at_the_first_midpoint", search("0 8 0.01", "", {"4.000000"}, "4.000000")},
    {"new_interval_kept_reversed", reversed_new_interval()},
    // Single precision: the rounding decides the values and the step count.
    {"single_precision_1_to_7_3", search("1 7.3 1e-12", "", from_1_to_7_3, "4.000000")},
    {"single_precision_0_to_10", search("0 10 1e-12", "", from_0_to_10, "4.000000")},
    {"eps_0_settles_at_4", search("0 10 0", "", settled_at_4(), nullptr)},
    // -9e9 - 6e-9 rounds to -9e9 in double, and half of it is a float tie:
    // to even. The sum kept wider would round away from zero.
    {"midpoint_from_the_sum_rounded_to_double",
     search("-9e9 -6e-9 1", "", {"-4499999744.000000", "-2249999872.000000"}, nullptr)},
    // A midpoint beyond the float range becomes +inf and b moves there; a
    // midpoint clamped to the largest float would move a at the next step.
    {"midpoint_overflows_to_infinity", search("1e39 3e39 0.01", no_sign_change,
                                              {"999999999999999939709166371603178586112.000000",
                                               "999999999999999939709166371603178586112.000000"},
                                              nullptr)},
    // inf + -inf: the midpoint is not a number, no bound moves, no stop.
    {"midpoint_not_a_number", search("-inf inf 1", no_sign_change, {"-inf", "-inf"}, nullptr)},
    // The stop test eps > |f(m)| is strict.
    {"stop_test_strict_at_equality",
     search("0 10 9", "", {"0.000000", "2.500000", "3.750000"}, "3.750000")},
    {"stop_test_just_above", search("0 10 9.000001", "", {"0.000000"}, "0.000000")},
    {"exact_root_with_eps_0_goes_on", search("0 8 0", "", {"4.000000", "4.000000"}, nullptr)},
    {"eps_not_a_number_never_stops", search("0 8 nan", "", {"4.000000", "4.000000"}, nullptr)},
    // The sign is really turned: eps 100 ends the search at the first step.
    {"negative_eps_turned_ends_at_first_step",
     search("0 10 -100", eps_fixed, {"0.000000"}, "0.000000")},

    // The handler is installed with signal, not with sigaction (which fails
    // here), before the waiting message; nothing goes to standard error.
    {"handler_installed_with_signal_not_sigaction",
     task("0 10 0.01", approx("0.000000") + waiting) + answer("C", approx("2.500000") + waiting) +
         quit(),
     failing_sigaction()},
    // A Ctrl+C the instant the waiting message is out opens the dialogue.
    {"ctrl_c_the_instant_the_waiting_message_shows",
     task("0 10 0.01", approx("0.000000") + waiting) + quit(), held_after_waiting()},
    {"ctrl_c_at_the_prompt_ends_it", {out(prompt), ctrl_c(), killed_by(SIGINT)}},
    {"presses_held_while_the_menu_waits_open_it_once_more",
     task("0 10 0.01", approx("0.000000") + waiting) +
         Steps{ctrl_c(), out(received + menu), ctrl_c(), ctrl_c(), in("C\n"),
               out("C\n" + approx("2.500000") + waiting + received + menu), idle(), in("A\n"),
               out("A\n" + finished), exits(0)}},
    {"only_capital_letters_answer",
     task("0 10 0.01", approx("0.000000") + waiting) +
         Steps{ctrl_c(), out(received + menu), in("c a r С\n"), out("c a r С\n"), idle(), in("C\n"),
               out("C\n" + approx("2.500000") + waiting)} +
         quit()},
    {"new_interval_single_point_root",
     task("0 10 0.01", approx("0.000000") + waiting) +
         answer("R -4 -4", new_bounds + root_line("-4.000000") + finished) + Steps{exits(0)}},
    {"end_of_input_at_the_menu",
     task("0 10 0.01", approx("0.000000") + waiting) +
         Steps{ctrl_c(), out(received + menu), in("\x04"), out(finished), exits(0)}},
    {"input_from_a_pipe_runs_dry",
     {out(prompt + approx("0.000000") + waiting), ctrl_c(),
      out(received + menu + approx("2.500000") + waiting), ctrl_c(),
      out(received + menu + finished), exits(0)},
     piped("0 10 0.01\nC\n")},
};

class RootstepX : public ::testing::TestWithParam<Scenario> {};

TEST_P(RootstepX, Session) { run(program_path("rootstep_x"), GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, RootstepX, ::testing::ValuesIn(scenarios), test_name);

}  // namespace
