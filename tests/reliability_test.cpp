// The programs under abuse: storms of interrupts, input that ends at every
// point where a program reads, and the terminal's echo after every way out
// of the two-key menu.
#include <csignal>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "scenario.h"
#include "steps.h"
#include "texts.h"

namespace {

using namespace pty;
using namespace steps;
using namespace texts;

// SIGQUIT would leave a core file in the test's folder.
const bool cores_off = no_core_files();

// rootloop_slow's run on -10 6 1: three passes, the third on the exact zero.
const std::string slow_run = "-10.000000 6.000000\n" + approx("-2.000000") +
                             "-10.000000 -2.000000\n" + approx("-6.000000") +
                             "-6.000000 -2.000000\n" + approx("-4.000000") + root("-4.000000");
// A run from the bounds that run leaves: one pass on the zero.
const std::string slow_last_pass = "-6.000000 -2.000000\n";
const std::string slow_run_end = approx("-4.000000") + root("-4.000000");
const std::string slow_rerun = slow_last_pass + slow_run_end;
// That run up to the line of its last pass.
const std::string slow_run_to_last_pass = slow_run.substr(0, slow_run.size() - slow_run_end.size());

// Four hundred SIGINTs from outside within some 50 ms.
Steps storm() {
    Steps presses;
    for (int i = 0; i < 400; ++i) {
        presses.push_back(send(SIGINT));
        if (i % 8 == 7) presses.push_back(wait_ms(1));
    }
    return presses;
}

// Pauses sped up where no Ctrl+C is meant to land in one.
const Options quick = sped_up(1000);

class Reliability : public ::testing::TestWithParam<Case> {};

TEST_P(Reliability, Session) {
    const auto& [program, scenario] = GetParam();
    run(program_path(program), scenario);
}

// ---- interrupt storms ----
// However many interrupts come while one dialogue runs, exactly one more
// dialogue follows it; the output of each is whole, in order, never twice.

// After the storm: the one dialogue it leaves behind opens right after the
// answer, and after the next answer no further one comes: the program
// waits quietly and, ended from outside, has written nothing more.
const Case storms[] = {
    {"rootstep",
     {"storm_while_menu_waits",
      task("0 10 0", approx("5.000000") + waiting) + Steps{idle(), ctrl_c(), out(received + menu)} +
          storm() +
          Steps{in("C\n"), out("C\n" + approx("7.500000") + waiting + received + menu), idle(),
                in("C\n"), out("C\n" + approx("8.750000") + waiting), idle(), send(SIGTERM),
                killed_by(SIGTERM)}}},
    {"rootstep_auto",
     {"storm_while_menu_waits",
      task("0 10 0", approx("5.000000") + waiting) +
          Steps{ctrl_c(), out(received + approx("7.500000") + menu)} + storm() +
          Steps{in("C\n"), out("C\n" + waiting + received + approx("8.750000") + menu), idle(),
                in("C\n"), out("C\n" + waiting), idle(), send(SIGTERM), killed_by(SIGTERM)}}},
    {"rootstep_x",
     {"storm_while_menu_waits",
      task("0 10 0", approx("0.000000") + waiting) + interrupt() + storm() +
          Steps{in("C\n"), out("C\n" + approx("2.500000") + waiting + received + menu), idle(),
                in("C\n"), out("C\n" + approx("3.750000") + waiting), idle(), send(SIGTERM),
                killed_by(SIGTERM)}}},
    {"rootloop_slow",
     {"storm_while_menu_waits",
      task("-10 6 1", slow_run + waiting) + interrupt() + storm() +
          Steps{in("C\n"), out("C\n" + slow_rerun + received + menu), idle(), in("C\n"),
                out("C\n" + slow_rerun), idle(), send(SIGTERM), killed_by(SIGTERM)},
      quick}},
    // The dialogue's run holds SIGINT through its pause; the storm lands in
    // the run, sent whole while the program is held right after the run's
    // first line, and one dialogue follows the run.
    {"rootloop_slow",
     {"storm_while_dialogue_runs",
      task("-10 6 1", slow_run_to_last_pass) +
          Steps{release(), out(slow_run_end + waiting), ctrl_c(), out(received + menu), in("C\n"),
                out("C\n" + slow_last_pass)} +
          storm() +
          Steps{release(), out(slow_run_end + received + menu), idle(), in("C\n"),
                out("C\n" + slow_last_pass), release(), out(slow_run_end), idle(), send(SIGTERM),
                killed_by(SIGTERM)},
      held_until_released(slow_last_pass, sped_up(20))}},
    // A run in the dialogue that cannot narrow (no root in [0, 10]): the
    // storm held through its first pause ends it after that pass, and the
    // dialogue opens once more. The next such run goes on pass after pass
    // until a new Ctrl+C. The program is held after each of its lines until
    // what the test has pressed or sent for that pass is pending there.
    {"rootloop_slow",
     {"storm_ends_stuck_run_once",
      task("0 10 1", no_sign_change + line_0_10) +
          Steps{ctrl_c(), pending(SIGINT), release(), out(received + menu), in("C\n"),
                out("C\n" + line_0_10)} +
          storm() +
          Steps{release(), out(approx("5.000000") + received + menu), idle(), in("C\n"),
                out("C\n" + line_0_10), release(), out(approx("5.000000") + line_0_10), ctrl_c(),
                pending(SIGINT), release(), out(received + menu), in("A\n"), out("A\n" + finished),
                exits(0)},
      held_until_released(line_0_10, sped_up(20))}},
};

// The storm cuts a pause of the loop short; the menu opens once, and once
// more after the answer, and then the loop goes on pass after pass. The
// program is held after each line until the test has sent what lands in
// that pass: the storm's first interrupt, then the rest while the menu waits.
const Scenario loop_storm = {
    "storm_while_pass_pauses",
    task("0 10 0.5", no_sign_change + line_0_10) +
        Steps{send(SIGINT), release(), out(menu_at("5.000000"))} + storm() +
        Steps{idle(), in("C\n"), out(menu_at("5.000000")), idle(), in("C\n"), out(line_0_10),
              release(), out(line_0_10), ctrl_c(), pending(SIGINT), release(),
              out(menu_at("5.000000")), in("A\n"), out(root("5.000000")), exits(0)},
    held_until_released(line_0_10, sped_up(4))};

INSTANTIATE_TEST_SUITE_P(Storms, Reliability, ::testing::ValuesIn(storms), case_name);

// Stopped and continued (SIGSTOP, SIGCONT) in a wait: the wait goes on as
// if nothing had happened; no dialogue opens until Ctrl+C.
const Steps stop_and_go = {send(SIGSTOP), wait_ms(100), send(SIGCONT)};

const Case stopped[] = {
    {"rootstep",
     {"in_endless_wait", task("0 10 0", approx("5.000000") + waiting) + stop_and_go +
                             Steps{idle(), ctrl_c(), out(received + menu), in("A\n"),
                                   out("A\n" + finished), exits(0)}}},
    {"rootloop",
     {"in_pass_pause",
      task("0 10 0.5", no_sign_change + line_0_10) + stop_and_go +
          Steps{out(line_0_10), ctrl_c(), out(menu_at("5.000000")), in("A\n"),
                out(root("5.000000")), exits(0)},
      sped_up(4)}},
    // The pause keeps its length: the next line comes half a second after
    // the one before, not at once after SIGCONT.
    {"rootloop_slow",
     {"in_first_run_pause",
      task("-10 6 1", "-10.000000 6.000000\n") + stop_and_go +
          Steps{idle_for(200), out(approx("-2.000000") + "-10.000000 -2.000000\n"), ctrl_c(),
                out(received + menu), in("A\n"), out("A\n" + finished), exits(0)},
      sped_up(20)}},
    {"rootloop_slow",
     {"in_dialogue_run",
      task("-10 6 1", slow_run + waiting) +
          Steps{ctrl_c(), out(received + menu), in("C\n"), out("C\n-6.000000 -2.000000\n")} +
          stop_and_go +
          Steps{out(approx("-4.000000") + root("-4.000000")), idle(), ctrl_c(),
                out(received + menu), in("A\n"), out("A\n" + finished), exits(0)},
      sped_up(20)}},
};

INSTANTIATE_TEST_SUITE_P(StopAndGo, Reliability, ::testing::ValuesIn(stopped), case_name);

class LoopStorm : public ::testing::TestWithParam<const char*> {};
TEST_P(LoopStorm, Session) { run(program_path(GetParam()), loop_storm); }
INSTANTIATE_TEST_SUITE_P(Storms, LoopStorm, ::testing::Values("rootloop", "rootloop_onefile"),
                         program_name);

// ---- end of input at every read point ----
// Input on a pipe that ends at the task, at the menu, or at the new
// interval. A program that goes on waiting uses no CPU; the next menu
// acts as on A; every end is status 0.

const Steps quit_at_end_of_input = {ctrl_c(), out(received + menu + finished), exits(0)};

const Case end_of_input[] = {
    // No task at all: a, b and eps stay 0, a single point that is no root.
    {"rootstep",
     {"at_task",
      Steps{out(prompt + no_sign_change + press + approx("0.000000") + waiting), idle()} +
          quit_at_end_of_input,
      piped("", quick)}},
    {"rootstep_auto",
     {"at_task",
      {out(prompt + no_sign_change + press + approx("0.000000") + waiting), idle(), ctrl_c(),
       out(received + approx("0.000000") + menu + finished), exits(0)},
      piped("", quick)}},
    {"rootstep_x",
     {"at_task",
      Steps{out(prompt + no_sign_change + press + approx("0.000000") + waiting), idle()} +
          quit_at_end_of_input,
      piped("", quick)}},
    {"rootloop_slow",
     {"at_task",
      Steps{out(prompt + no_sign_change + press + "0.000000 0.000000\n" + approx("0.000000") +
                root("0.000000") + waiting),
            idle()} +
          quit_at_end_of_input,
      piped("", quick)}},

    {"rootstep",
     {"at_menu", Steps{out(prompt + approx("5.000000") + waiting), idle()} + quit_at_end_of_input,
      piped("0 10 0\n", quick)}},
    {"rootstep_auto",
     {"at_menu",
      {out(prompt + approx("5.000000") + waiting), idle(), ctrl_c(),
       out(received + approx("7.500000") + menu + finished), exits(0)},
      piped("0 10 0\n", quick)}},
    {"rootstep_x",
     {"at_menu", Steps{out(prompt + approx("0.000000") + waiting), idle()} + quit_at_end_of_input,
      piped("0 10 0\n", quick)}},
    {"rootloop_slow",
     {"at_menu", Steps{out(prompt + slow_run + waiting), idle()} + quit_at_end_of_input,
      piped("-10 6 1\n", quick)}},

    // R, then no numbers: the bounds stay, and the follow-up works on them.
    {"rootstep",
     {"at_new_interval",
      Steps{out(prompt + approx("5.000000") + waiting), idle(), ctrl_c(),
            out(received + menu + new_bounds + approx("7.500000") + waiting), idle()} +
          quit_at_end_of_input,
      piped("0 10 0\nR", quick)}},
    {"rootstep_auto",
     {"at_new_interval",
      {out(prompt + approx("5.000000") + waiting), idle(), ctrl_c(),
       out(received + approx("7.500000") + menu + new_bounds + approx("8.750000") + waiting),
       idle(), ctrl_c(), out(received + approx("8.125000") + menu + finished), exits(0)},
      piped("0 10 0\nR", quick)}},
    {"rootstep_x",
     {"at_new_interval",
      Steps{out(prompt + approx("0.000000") + waiting), idle(), ctrl_c(),
            out(received + menu + new_bounds + approx("2.500000") + waiting), idle()} +
          quit_at_end_of_input,
      piped("0 10 0\nR", quick)}},
    {"rootloop_slow",
     {"at_new_interval",
      Steps{out(prompt + slow_run + waiting), idle(), ctrl_c(),
            out(received + menu + new_bounds + slow_rerun + waiting + slow_rerun), idle()} +
          quit_at_end_of_input,
      piped("-10 6 1\nR", quick)}},
};

INSTANTIATE_TEST_SUITE_P(EndOfInput, Reliability, ::testing::ValuesIn(end_of_input), case_name);

// The same read points in the two-key menu, where end of input reports x.
const Scenario two_key_end_of_input[] = {
    {"at_task",
     {out(prompt + no_sign_change + press + "0.000000 0.000000\n" + root("0.000000")), exits(0)},
     piped("", quick)},
    // The task line's own line end is the first character of the attempt.
    {"at_second_character",
     {out(prompt + no_sign_change + line_0_10), ctrl_c(),
      out(menu_at("5.000000") + root("5.000000")), exits(0)},
     piped("0 10 0.5\n", sped_up(4))},
    {"at_first_character",
     {out(prompt + no_sign_change + line_0_10), ctrl_c(),
      out(menu_at("5.000000") + root("5.000000")), exits(0)},
     piped("0 10 0.5", sped_up(4))},
    {"at_new_interval",
     {out(prompt + no_sign_change + line_0_10), ctrl_c(),
      out(menu_at("5.000000") + new_bounds + no_sign_change + line_0_10), ctrl_c(),
      out(menu_at("5.000000") + root("5.000000")), exits(0)},
     piped("0 10 0.5\nR", sped_up(4))},
};

class TwoKey : public ::testing::TestWithParam<Case> {};
TEST_P(TwoKey, Session) {
    const auto& [program, scenario] = GetParam();
    run(program_path(program), scenario);
}
INSTANTIATE_TEST_SUITE_P(EndOfInput, TwoKey,
                         ::testing::Combine(::testing::Values("rootloop", "rootloop_onefile"),
                                            ::testing::ValuesIn(two_key_end_of_input)),
                         case_name);

// ---- echo after the two-key menu ----
// Echo is off while the menu waits and on again after every way out of
// it, the deaths by SIGTERM, SIGHUP and SIGQUIT included.

const Scenario ways_out[] = {
    {"c", open_two_key_menu() + Steps{in("C\n"), out(line_0_10), echo_is(true)}, sped_up(4)},
    {"a", open_two_key_menu() + Steps{in("A\n"), out(root("5.000000")), exits(0), echo_is(true)},
     sped_up(4)},
    {"r", open_two_key_menu() + Steps{in("R\n"), out(new_bounds), echo_is(true)}, sped_up(4)},
    {"r_single_point_root",
     open_two_key_menu() + Steps{in("R\n"), out(new_bounds), in("16 16\n"),
                                 out("16 16\n" + root("16.000000")), exits(0), echo_is(true)},
     sped_up(4)},
    {"end_of_input_at_second_character",
     open_two_key_menu() + Steps{in("\x04"), out(root("5.000000")), exits(0), echo_is(true)},
     sped_up(4)},
    // "C" sent without its line end leaves nothing pending, so the next
    // attempt meets the end of input at its first character.
    {"end_of_input_at_first_character",
     open_two_key_menu() + Steps{in("C\x04"), out(line_0_10), echo_is(true), ctrl_c(),
                                 out(menu_at("5.000000")), echo_is(false), in("\x04"),
                                 out(root("5.000000")), exits(0), echo_is(true)},
     sped_up(4)},
    {"sigterm", open_two_key_menu() + Steps{send(SIGTERM), killed_by(SIGTERM), echo_is(true)},
     sped_up(4)},
    {"sighup", open_two_key_menu() + Steps{send(SIGHUP), killed_by(SIGHUP), echo_is(true)},
     sped_up(4)},
    {"sigquit", open_two_key_menu() + Steps{send(SIGQUIT), killed_by(SIGQUIT), echo_is(true)},
     sped_up(4)},
};

INSTANTIATE_TEST_SUITE_P(EchoAfter, TwoKey,
                         ::testing::Combine(::testing::Values("rootloop", "rootloop_onefile"),
                                            ::testing::ValuesIn(ways_out)),
                         case_name);

}  // namespace
