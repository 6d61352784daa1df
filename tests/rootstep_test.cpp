// rootstep through a terminal, as a user meets it.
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

// The task 0 10 0.001: a step at start, then one per answer C, the
// fourteenth reporting the root.
Steps full_run() {
    const char* shown[] = {"7.500000", "8.750000", "8.125000", "7.812500", "7.968750", "8.046875",
                           "8.007812", "7.988281", "7.998047", "8.002930", "8.000488", "7.999268"};
    auto s = task("0 10 0.001", approx("5.000000") + waiting);
    for (const char* v : shown) s = s + answer("C", approx(v) + waiting);
    return s + answer("C", approx("7.999878") + root_line("7.999878") + finished) + Steps{exits(0)};
}

Steps run_to_root(const std::string& line, const std::string& first, std::vector<const char*> later,
                  const std::string& result) {
    auto s = task(line, first + approx(later.empty() ? result : later.front()));
    if (later.empty()) return s + Steps{out(root_line(result) + finished), exits(0)};
    s = s + Steps{out(waiting)};
    for (size_t i = 1; i < later.size(); ++i) s = s + answer("C", approx(later[i]) + waiting);
    return s + answer("C", approx(result) + root_line(result) + finished) + Steps{exits(0)};
}

const Scenario scenarios[] = {
    {"fourteen_steps_to_the_root", full_run()},
    {"bounds_swapped", task("10 0 0.001", swapped + approx("5.000000") + waiting) + quit()},
    {"all_corrections_in_order",
     task("20 10 -1", swapped + no_sign_change + eps_fixed + approx("15.000000") + waiting) +
         quit()},
    {"single_point_root", task("8 8 0.1", root_line("8.000000") + finished) + Steps{exits(0)}},
    {"single_point_no_root", task("5 5 0.1", no_sign_change + press + approx("5.000000") +
                                                 root_line("5.000000") + finished) +
                                 Steps{exits(0)}},
    // Unread characters of a failed read stay pending and the menu skips them.
    {"letter_instead_of_task",
     task("x", no_sign_change + press + approx("0.000000") + waiting) + quit()},
    {"decimal_comma",
     task("0,5 10 0.001", no_sign_change + press + approx("0.000000") + waiting) + quit()},
    {"task_on_three_lines",
     {out(prompt), in("0\n"), out("0\n"), in("10\n"), out("10\n"), in("100\n"),
      out("100\n" + approx("5.000000") + root_line("5.000000") + finished), exits(0)}},
    // An exact zero is never stepped past: a midpoint at it is the root,
    // and a bound at it stays while the midpoint becomes the other bound.
    {"exact_root_at_the_first_midpoint",
     task("0 16 0.001", approx("8.000000") + root_line("8.000000") + finished) + Steps{exits(0)}},
    {"exact_root_at_a_later_midpoint", run_to_root("6 14 0.1", "", {"10.000000"}, "8.000000")},
    {"left_bound_at_the_root_stays",
     run_to_root("8 10 0.1", "", {"9.000000", "8.500000", "8.250000", "8.125000"}, "8.062500")},
    {"no_zero_inside",
     run_to_root("10 20 1", no_sign_change, {"15.000000", "17.500000", "18.750000"}, "19.375000")},
    {"wide_eps_first_step_is_root", run_to_root("0 10 100", "", {}, "5.000000")},
    // Both steps move b: the root line shows the midpoint, not a (6).
    {"root_line_after_b_moved", run_to_root("6 20 4", "", {"13.000000"}, "9.500000")},
    // The sign is really turned: eps 100 ends the search at the first step.
    {"negative_eps_turned_ends_at_first_step",
     task("0 10 -100", eps_fixed + approx("5.000000") + root_line("5.000000") + finished) +
         Steps{exits(0)}},
    {"huge_numbers_in_fixed_notation",
     run_to_root("1e20 1e20 1", no_sign_change + press, {}, "100000000000000000000.000000")},
    // The midpoint is the sum of the bounds halved: here the sum overflows
    // to inf, where a + (b - a) / 2 would stay finite (1.35e308).
    {"midpoint_of_bounds_near_the_largest_double",
     task("1e308 1.7e308 1", no_sign_change + approx("inf") + waiting) + quit()},
    {"new_interval_kept_reversed", task("0 10 0.001", approx("5.000000") + waiting) + interrupt() +
                                       new_interval("10 0", approx("5.000000") + waiting) +
                                       answer("C", approx("7.500000") + waiting) +
                                       answer("C", approx("8.750000") + waiting) + quit()},
    {"new_interval_on_the_answer_line",
     task("0 10 0.001", approx("5.000000") + waiting) +
         answer("R 0 10", new_bounds + approx("5.000000") + waiting) + quit()},
    {"new_interval_single_point_root",
     task("0 10 0.001", approx("5.000000") + waiting) +
         answer("R 8 8", new_bounds + root_line("8.000000") + finished) + Steps{exits(0)}},
    {"other_letters_skipped",
     task("0 10 0.001", approx("5.000000") + waiting) +
         Steps{ctrl_c(), out(received + menu), in("c\n"), out("c\n"), in("a\n"), out("a\n"),
               in("r\n"), out("r\n"), in("С А Р\n"), out("С А Р\n"), idle(), in("C\n"),
               out("C\n" + approx("7.500000") + waiting)} +
         quit()},
    // A byte 0xFF is a character like any other, not the end of input.
    {"byte_0xff_skipped", task("0 10 0.001", approx("5.000000") + waiting) +
                              Steps{ctrl_c(), out(received + menu), in("\xff\n"), out("\xff\n"),
                                    idle(), in("C\n"), out("C\n" + approx("7.500000") + waiting)} +
                              quit()},
    {"second_letter_of_a_line_waits_for_the_next_menu",
     task("0 10 0.001", approx("5.000000") + waiting) + answer("CC", approx("7.500000") + waiting) +
         Steps{ctrl_c(), out(received + menu + approx("8.750000") + waiting)} + quit()},
    {"ctrl_c_held_while_the_menu_waits",
     task("0 10 0.001", approx("5.000000") + waiting) +
         Steps{ctrl_c(), out(received + menu), ctrl_c(), ctrl_c(), in("C\n"),
               out("C\n" + approx("7.500000") + waiting + received + menu), idle(), in("A\n"),
               out("A\n" + finished), exits(0)}},
    {"waits_without_cpu", task("0 10 0", approx("5.000000") + waiting) + Steps{idle()} + quit()},
    {"ctrl_c_at_the_prompt_ends_it", {out(prompt), ctrl_c(), killed_by(SIGINT)}},
    {"end_of_input_at_the_menu",
     task("0 10 0.001", approx("5.000000") + waiting) +
         Steps{ctrl_c(), out(received + menu), in("\x04"), out(finished), exits(0)}},
    {"input_from_a_pipe",
     {out(prompt + approx("5.000000") + waiting), ctrl_c(),
      out(received + menu + approx("7.500000") + waiting), ctrl_c(),
      out(received + menu + approx("8.750000") + waiting), ctrl_c(),
      out(received + menu + approx("8.125000") + waiting), ctrl_c(),
      out(received + menu + finished), exits(0)},
     piped("0 10 0.001\nC\nCC\nA\n")},
    {"pipe_runs_dry_at_the_menu",
     {out(prompt + approx("5.000000") + waiting), ctrl_c(), out(received + menu + finished),
      exits(0)},
     piped("0 10 0.001\n")},
    // Each text is out before the program waits: the prompt before the task
    // is typed, the waiting message, the menu, the new-bounds prompt.
    {"output_on_a_pipe_visible_before_each_wait",
     {pipe_out(prompt), in("0 10 0.001\n"), out("0 10 0.001\n"),
      pipe_out(approx("5.000000") + waiting), ctrl_c(), pipe_out(received + menu), in("R\n"),
      out("R\n"), pipe_out(new_bounds), in("0 20\n"), out("0 20\n"),
      pipe_out(approx("10.000000") + waiting), ctrl_c(), pipe_out(received + menu), in("A\n"),
      out("A\n"), pipe_out(finished), exits(0)},
     on_a_pipe()},
    // The error line on standard error; standard output has the step alone.
    {"sigaction_fails",
     task("0 10 0.001", approx("5.000000")) + Steps{err_out(sigaction_error), exits(1)},
     failing_sigaction()},
    // Both streams on one pipe: the error line comes after the step's line.
    {"sigaction_fails_one_pipe_in_order",
     {pipe_out(prompt), in("0 10 0.001\n"), out("0 10 0.001\n"),
      pipe_out(approx("5.000000") + sigaction_error), exits(1)},
     failing_sigaction_one_pipe()},
};

class Rootstep : public ::testing::TestWithParam<Scenario> {};

TEST_P(Rootstep, Session) { run(program_path("rootstep"), GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, Rootstep, ::testing::ValuesIn(scenarios), test_name);

}  // namespace
