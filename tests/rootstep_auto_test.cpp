// rootstep_auto on a terminal: every Ctrl+C takes a step before the menu.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "scenario.h"
#include "texts.h"

namespace {

using namespace texts;

// The task typed at the prompt and the first step of main.
std::vector<pty::Step> start(const std::string& task, const std::string& first) {
    return {pty::out(prompt), pty::in(task + "\n"),
            pty::out(task + "\n" + approx(first) + waiting)};
}

// One Ctrl+C: its step, the menu, the answer C and back to waiting.
std::vector<pty::Step> step_then_c(const std::string& number) {
    return {pty::ctrl_c(), pty::out(received + approx(number) + menu), pty::in("C\n"),
            pty::out("C\n" + waiting)};
}

pty::Options piped(const std::string& text) {
    pty::Options options;
    options.stdin_pipe = text;
    return options;
}

// The program is held right after each waiting message until Ctrl+C comes,
// so that the press lands between the message and the endless wait.
pty::Options held_after_waiting() {
    pty::Options options;
    options.hold_after = waiting.substr(0, waiting.size() - 1);
    return options;
}

std::vector<pty::Step> join(std::vector<std::vector<pty::Step>> parts) {
    std::vector<pty::Step> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A session that answers C to every menu: the task, the first step, one
// Ctrl+C per later step, and the Ctrl+C whose step reports the root.
std::vector<pty::Step> answered_c(const std::string& task, const std::vector<std::string>& steps) {
    std::vector<std::vector<pty::Step>> parts{start(task, steps.front())};
    for (size_t i = 1; i + 1 < steps.size(); ++i) parts.push_back(step_then_c(steps[i]));
    parts.push_back({pty::ctrl_c(),
                     pty::out(received + approx(steps.back()) + root_line(steps.back()) + finished),
                     pty::exits(0)});
    return join(parts);
}

const pty::Scenario cases[] = {
    // The ten steps of the task 0 10 0.01; the ninth Ctrl+C ends without the menu.
    {"c_each_time_to_root",
     answered_c("0 10 0.01", {"5.000000", "7.500000", "8.750000", "8.125000", "7.812500",
                              "7.968750", "8.046875", "8.007812", "7.988281", "7.998047"})},
    // The midpoint 8 is the zero yet becomes a; a climbs towards 16.
    {"zero_passed_by_root_at_step_11",
     answered_c("0 16 0.01",
                {"8.000000", "12.000000", "14.000000", "15.000000", "15.500000", "15.750000",
                 "15.875000", "15.937500", "15.968750", "15.984375", "15.992188"})},
    // The second step moves b again: the root line shows the midpoint, not a (6).
    {"root_line_after_b_moved", answered_c("6 20 4", {"13.000000", "9.500000"})},
    // A Ctrl+C the instant the waiting message is out, after main's step and
    // after the answer C, opens the dialogue: the handler is in place already.
    {"ctrl_c_the_instant_the_waiting_message_shows",
     join({start("0 10 0.01", "5.000000"),
           step_then_c("7.500000"),
           {pty::ctrl_c(), pty::out(received + approx("8.750000") + menu), pty::in("A\n"),
            pty::out("A\n" + finished), pty::exits(0)}}),
     held_after_waiting()},
    // A still takes this interrupt's step first; no root line.
    {"a_after_the_step", join({start("0 10 0.01", "5.000000"),
                               {pty::ctrl_c(), pty::out(received + approx("7.500000") + menu),
                                pty::in("A\n"), pty::out("A\n" + finished), pty::exits(0)}})},
    // R: one step on the old bounds, one on the new, then the next Ctrl+C
    // goes on from the new ones and its menu skips the line end left by R.
    {"r_steps_on_old_then_new_bounds",
     join({start("0 10 0.01", "5.000000"),
           {pty::ctrl_c(), pty::out(received + approx("7.500000") + menu), pty::in("R\n"),
            pty::out("R\n" + new_bounds), pty::in("0 16\n"),
            pty::out("0 16\n" + approx("8.000000") + waiting), pty::idle()},
           step_then_c("12.000000")})},
    // The numbers of R on the answer's line; the step on them reports the root.
    {"r_step_reports_root", join({start("0 10 0.01", "5.000000"),
                                  {pty::ctrl_c(), pty::out(received + approx("7.500000") + menu),
                                   pty::in("R 7.999 8.001\n"),
                                   pty::out("R 7.999 8.001\n" + new_bounds + approx("8.000000") +
                                            root_line("8.000000") + finished),
                                   pty::exits(0)}})},
    // Other characters are skipped; the second C of "CC" stays pending and
    // answers the next menu, after that interrupt's step.
    {"pending_answer_taken_after_next_step",
     join({start("0 10 0.01", "5.000000"),
           {pty::ctrl_c(), pty::out(received + approx("7.500000") + menu), pty::in("c a r\n"),
            pty::out("c a r\n"), pty::idle(), pty::in("CC\n"), pty::out("CC\n" + waiting),
            pty::ctrl_c(), pty::out(received + approx("8.750000") + menu + waiting), pty::idle()},
           step_then_c("8.125000")})},
    // Presses while the menu waits come to one more dialogue, not several.
    {"several_ctrl_c_at_menu_one_more_dialogue",
     join({start("0 10 0.01", "5.000000"),
           {pty::ctrl_c(), pty::out(received + approx("7.500000") + menu), pty::ctrl_c(),
            pty::ctrl_c(), pty::ctrl_c(), pty::idle(), pty::in("C\n"),
            pty::out("C\n" + waiting + received + approx("8.750000") + menu), pty::in("C\n"),
            pty::out("C\n" + waiting), pty::idle()},
           step_then_c("8.125000")})},
    // The same while the new-interval dialogue waits for its numbers.
    {"several_ctrl_c_at_new_bounds_one_more_dialogue",
     join({start("0 10 0.01", "5.000000"),
           {pty::ctrl_c(), pty::out(received + approx("7.500000") + menu), pty::in("R\n"),
            pty::out("R\n" + new_bounds), pty::ctrl_c(), pty::ctrl_c(), pty::idle(),
            pty::in("0 16\n"),
            pty::out("0 16\n" + approx("8.000000") + waiting + received + approx("12.000000") +
                     menu),
            pty::in("C\n"), pty::out("C\n" + waiting), pty::idle()}})},
    // With no input left the menu ends as A does, after this interrupt's step.
    {"end_of_input_at_menu_acts_as_a",
     {pty::out(prompt + approx("5.000000") + waiting), pty::ctrl_c(),
      pty::out(received + approx("7.500000") + menu + finished), pty::exits(0)},
     piped("0 10 0.01\n")},
    // The first step already reports the root: no waiting, no handler.
    {"first_step_reports_root",
     {pty::out(prompt), pty::in("0 10 100\n"),
      pty::out("0 10 100\n" + approx("5.000000") + root_line("5.000000") + finished),
      pty::exits(0)}},
    // The sign is really turned: eps 100 ends the search at the first step.
    {"negative_eps_turned_ends_at_first_step",
     {pty::out(prompt), pty::in("0 10 -100\n"),
      pty::out("0 10 -100\n" + eps_fixed + approx("5.000000") + root_line("5.000000") + finished),
      pty::exits(0)}},
    // Before the handler is installed Ctrl+C has its default action.
    {"ctrl_c_at_set_up_kills", {pty::out(prompt), pty::ctrl_c(), pty::killed_by(SIGINT)}},
};

class RootstepAuto : public ::testing::TestWithParam<pty::Scenario> {};

TEST_P(RootstepAuto, Session) { pty::run(pty::program_path("rootstep_auto"), GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, RootstepAuto, ::testing::ValuesIn(cases), pty::test_name);

}  // namespace
