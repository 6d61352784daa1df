// rootstep_auto on a terminal: every Ctrl+C takes a step before the menu.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "scenario.h"
#include "steps.h"
#include "texts.h"

namespace {

using namespace pty;
using namespace steps;
using namespace texts;

// The task typed at the prompt and the first step of main.
Steps start(const std::string& line, const std::string& first) {
    return task(line, approx(first) + waiting);
}

// Ctrl+C: its step, then the menu.
Steps step_and_menu(const std::string& number) {
    return {ctrl_c(), out(received + approx(number) + menu)};
}

// One Ctrl+C: its step, the menu, the answer C and back to waiting.
Steps step_then_c(const std::string& number) { return step_and_menu(number) + type("C", waiting); }

// A session that answers C to every menu: the task, the first step, one
// Ctrl+C per later step, and the Ctrl+C whose step reports the root.
Steps answered_c(const std::string& line, const std::vector<std::string>& shown) {
    Steps s = start(line, shown.front());
    for (size_t i = 1; i + 1 < shown.size(); ++i) s = s + step_then_c(shown[i]);
    return s + Steps{ctrl_c(),
                     out(received + approx(shown.back()) + root_line(shown.back()) + finished),
                     exits(0)};
}

const Scenario cases[] = {
    // The ten steps of the task 0 10 0.01; the ninth Ctrl+C ends without the menu.
    {"c_each_time_to_root",
     answered_c("0 10 0.01", {"5.000000", "7.500000", "8.750000", "8.125000", "7.812500",
                              "7.968750", "8.046875", "8.007812", "7.988281", "7.998047"})},
    // The midpoint 8 is the zero: the first step reports it.
    {"exact_root_at_the_first_midpoint",
     task("0 16 0.01", approx("8.000000") + root_line("8.000000") + finished) + Steps{exits(0)}},
    // The left bound is the zero and stays: b comes down to it.
    {"left_bound_at_the_root_stays",
     answered_c("8 10 0.1", {"9.000000", "8.500000", "8.250000", "8.125000", "8.062500"})},
    // The second step moves b again: the root line shows the midpoint, not a (6).
    {"root_line_after_b_moved", answered_c("6 20 4", {"13.000000", "9.500000"})},
    // The midpoint is the sum of the bounds halved: here the sum overflows
    // to inf, where a + (b - a) / 2 would stay finite (1.35e308). Then a is
    // inf, and so is the next midpoint.
    {"midpoint_of_bounds_near_the_largest_double",
     task("1e308 1.7e308 1", no_sign_change + approx("inf") + waiting) + step_and_menu("inf") +
         a_ends_it()},
    // A Ctrl+C the instant the waiting message is out, after main's step and
    // after the answer C, opens the dialogue: the handler is in place already.
    {"ctrl_c_the_instant_the_waiting_message_shows",
     start("0 10 0.01", "5.000000") + step_then_c("7.500000") + step_and_menu("8.750000") +
         a_ends_it(),
     held_after_waiting()},
    // A still takes this interrupt's step first; no root line.
    {"a_after_the_step", start("0 10 0.01", "5.000000") + step_and_menu("7.500000") + a_ends_it()},
    // R: one step on the old bounds, one on the new, then the next Ctrl+C
    // goes on from the new ones and its menu skips the line end left by R.
    {"r_steps_on_old_then_new_bounds", start("0 10 0.01", "5.000000") + step_and_menu("7.500000") +
                                           new_interval("0 10", approx("5.000000") + waiting) +
                                           Steps{idle()} + step_then_c("7.500000")},
    // R with 0 16: the step on the new bounds meets the zero and reports it.
    {"r_step_on_an_exact_root_reports_it",
     start("0 10 0.01", "5.000000") + step_and_menu("7.500000") +
         new_interval("0 16", approx("8.000000") + root_line("8.000000") + finished) +
         Steps{exits(0)}},
    // The numbers of R on the answer's line; the step on them reports the root.
    {"r_step_reports_root",
     start("0 10 0.01", "5.000000") + step_and_menu("7.500000") +
         type("R 7.999 8.001", new_bounds + approx("8.000000") + root_line("8.000000") + finished) +
         Steps{exits(0)}},
    // Other characters are skipped; the second C of "CC" stays pending and
    // answers the next menu, after that interrupt's step.
    {"pending_answer_taken_after_next_step",
     start("0 10 0.01", "5.000000") + step_and_menu("7.500000") + type("c a r", "") +
         Steps{idle()} + type("CC", waiting) +
         Steps{ctrl_c(), out(received + approx("8.750000") + menu + waiting), idle()} +
         step_then_c("8.125000")},
    // Presses while the menu waits come to one more dialogue, not several.
    {"several_ctrl_c_at_menu_one_more_dialogue",
     start("0 10 0.01", "5.000000") + step_and_menu("7.500000") +
         Steps{ctrl_c(), ctrl_c(), ctrl_c(), idle()} +
         type("C", waiting + received + approx("8.750000") + menu) + type("C", waiting) +
         Steps{idle()} + step_then_c("8.125000")},
    // The same while the new-interval dialogue waits for its numbers.
    {"several_ctrl_c_at_new_bounds_one_more_dialogue",
     start("0 10 0.01", "5.000000") + step_and_menu("7.500000") + type("R", new_bounds) +
         Steps{ctrl_c(), ctrl_c(), idle()} +
         type("0 10", approx("5.000000") + waiting + received + approx("7.500000") + menu) +
         type("C", waiting) + Steps{idle()}},
    // With no input left the menu ends as A does, after this interrupt's step.
    {"end_of_input_at_menu_acts_as_a",
     {out(prompt + approx("5.000000") + waiting), ctrl_c(),
      out(received + approx("7.500000") + menu + finished), exits(0)},
     piped("0 10 0.01\n")},
    // The first step already reports the root: no waiting, no handler.
    {"first_step_reports_root",
     task("0 10 100", approx("5.000000") + root_line("5.000000") + finished) + Steps{exits(0)}},
    // The sign is really turned: eps 100 ends the search at the first step.
    {"negative_eps_turned_ends_at_first_step",
     task("0 10 -100", eps_fixed + approx("5.000000") + root_line("5.000000") + finished) +
         Steps{exits(0)}},
    // Before the handler is installed Ctrl+C has its default action.
    {"ctrl_c_at_set_up_kills", {out(prompt), ctrl_c(), killed_by(SIGINT)}},
};

class RootstepAuto : public ::testing::TestWithParam<Scenario> {};

TEST_P(RootstepAuto, Session) { run(program_path("rootstep_auto"), GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, RootstepAuto, ::testing::ValuesIn(cases), test_name);

}  // namespace
