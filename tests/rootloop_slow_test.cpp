// rootloop_slow through a terminal, as a user meets it.
//
// Its pauses are sped up. A Ctrl+C meant for a pause is pressed right after
// that pass's progress line has been seen; the scenarios that do so run at
// 0.5 s a pause, so the press lands well inside it. The others run faster.
// Text is typed only when the program asks for it.
#include <chrono>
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
using namespace std::chrono_literals;

// Ctrl+C lands in a pause: 10 s / 20.
const Options paced = sped_up(20);
// No Ctrl+C lands in a pause: 10 s / 500.
const Options quick = sped_up(500);

// The wait writes nothing and takes no CPU; A then ends the program.
const Steps quiet_then_quit = Steps{idle()} + quit();

// The three passes of -10 6 1: the third midpoint is the root itself.
const std::string three_passes = progress("-10.000000", "6.000000") + approx("-2.000000") +
                                 progress("-10.000000", "-2.000000") + approx("-6.000000") +
                                 progress("-6.000000", "-2.000000") + approx("-4.000000") +
                                 root("-4.000000");
// The run on -7 0 that the answer R starts, ended by the width 0.875.
const std::string run_on_minus_7_0 = progress("-7.000000", "0.000000") + approx("-3.500000") +
                                     progress("-7.000000", "-3.500000") + approx("-5.250000") +
                                     progress("-5.250000", "-3.500000") + approx("-4.375000") +
                                     root("-4.375000");
// The dialogue's own run after that one.
const std::string own_run_after_minus_7_0 =
    progress("-4.375000", "-3.500000") + approx("-3.937500") + root("-3.937500");

// The passes of a bisection toward -4, worked out here by where each
// midpoint lies relative to -4 rather than by the program's sign tests.
std::string passes_toward_minus_4(double lo, double hi, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        double mid = (hi + lo) / 2.0;
        text += progress(fixed(lo), fixed(hi)) + approx(fixed(mid));
        if (mid < -4.0)
            lo = mid;
        else
            hi = mid;
    }
    return text;
}

const Scenario scenarios[] = {
    // Runs without interrupts.
    {"three_passes_end_on_the_exact_root",
     task("-10 6 1", three_passes + waiting) + quiet_then_quit, quick},
    {"four_passes_end_on_the_width",
     task("-10 5 1", progress("-10.000000", "5.000000") + approx("-2.500000") +
                         progress("-10.000000", "-2.500000") + approx("-6.250000") +
                         progress("-6.250000", "-2.500000") + approx("-4.375000") +
                         progress("-4.375000", "-2.500000") + approx("-3.437500") +
                         root("-3.437500") + waiting) +
         quiet_then_quit,
     quick},
    {"one_pass_when_eps_is_wide",
     task("0 10 20", no_sign_change + progress("0.000000", "10.000000") + approx("5.000000") +
                         root("5.000000") + waiting) +
         quit(),
     quick},
    {"eps_nan_one_pass",
     task("-10 6 nan",
          progress("-10.000000", "6.000000") + approx("-2.000000") + root("-2.000000") + waiting) +
         quit(),
     quick},
    // The sign is really turned: eps 100 ends the run after one pass.
    {"negative_eps_turned_one_pass",
     task("0 10 -100", no_sign_change + eps_fixed + progress("0.000000", "10.000000") +
                           approx("5.000000") + root("5.000000") + waiting) +
         quit(),
     quick},
    {"eps_zero_ends_only_on_the_exact_root",
     task("-5 0 0", passes_toward_minus_4(-5, 0, 52) + root("-4.000000") + waiting) + quit(),
     sped_up(5000)},

    // Sequence A: Ctrl+C in the first pause, answer C. The dialogue's run
    // starts from the unchanged bounds; the first run then resumes with the
    // state it left: one more approximation line and the same root.
    {"c_in_the_first_pause",
     task("-10 6 1", progress("-10.000000", "6.000000")) +
         answer("C", three_passes + approx("-4.000000") + root("-4.000000") + waiting) +
         quiet_then_quit,
     paced},
    // Sequence B: C in the wait halves once more; no new waiting message.
    {"c_in_the_wait_after_the_exact_root",
     task("-10 6 1", three_passes + waiting) +
         answer("C", progress("-6.000000", "-2.000000") + approx("-4.000000") + root("-4.000000")) +
         quiet_then_quit,
     quick},
    {"c_in_the_wait_halves_once_more",
     task("-10 5 1", progress("-10.000000", "5.000000") + approx("-2.500000") +
                         progress("-10.000000", "-2.500000") + approx("-6.250000") +
                         progress("-6.250000", "-2.500000") + approx("-4.375000") +
                         progress("-4.375000", "-2.500000") + approx("-3.437500") +
                         root("-3.437500") + waiting) +
         answer("C", progress("-4.375000", "-3.437500") + approx("-3.906250") + root("-3.906250")) +
         quiet_then_quit,
     quick},
    // Sequence C: R in the wait runs the new interval, the waiting message,
    // then the dialogue's own run.
    {"r_in_the_wait",
     task("-10 6 1", three_passes + waiting) + interrupt() +
         new_interval("-7 0", run_on_minus_7_0 + waiting + own_run_after_minus_7_0) +
         quiet_then_quit,
     quick},
    // Sequence D: R in the first pause; the first run then resumes on what
    // the dialogue left: three root lines and two waiting messages.
    {"r_in_the_first_pause",
     task("-10 6 1", progress("-10.000000", "6.000000")) + interrupt() +
         new_interval("-7 0", run_on_minus_7_0 + waiting + own_run_after_minus_7_0 +
                                  approx("-3.937500") + root("-3.937500") + waiting) +
         quiet_then_quit,
     paced},
    // Sequence E: presses during a run inside the dialogue are held, count
    // as one, and reopen the dialogue right after it, before the first run
    // goes on.
    {"ctrl_c_held_through_the_dialogue_run",
     task("-10 6 1", progress("-10.000000", "6.000000")) +
         answer("C", progress("-10.000000", "6.000000") + approx("-2.000000") +
                         progress("-10.000000", "-2.000000")) +
         Steps{ctrl_c(), ctrl_c(),
               out(approx("-6.000000") + progress("-6.000000", "-2.000000") + approx("-4.000000") +
                   root("-4.000000") + received + menu)} +
         type("C", progress("-6.000000", "-2.000000") + approx("-4.000000") + root("-4.000000") +
                       approx("-4.000000") + root("-4.000000") + waiting) +
         quiet_then_quit,
     paced},
    // Sequence A on a pipe: each progress line of the dialogue's run is out
    // while its pause holds Ctrl+C, not when the dialogue ends.
    {"output_on_a_pipe_during_held_pauses",
     {pipe_out(prompt),
      in("-10 6 1\n"),
      out("-10 6 1\n"),
      pipe_out(progress("-10.000000", "6.000000")),
      ctrl_c(),
      pipe_out(received + menu),
      in("C\n"),
      out("C\n"),
      pipe_out(progress("-10.000000", "6.000000")),
      idle_for(200),
      pipe_out(approx("-2.000000") + progress("-10.000000", "-2.000000")),
      idle_for(200),
      pipe_out(approx("-6.000000") + progress("-6.000000", "-2.000000")),
      idle_for(200),
      pipe_out(approx("-4.000000") + root("-4.000000") + approx("-4.000000") + root("-4.000000") +
               waiting),
      ctrl_c(),
      pipe_out(received + menu),
      in("A\n"),
      out("A\n"),
      pipe_out(finished),
      exits(0)},
     on_a_pipe(paced)},
    // Sequence F: A ends at once, without a root line.
    {"a_in_the_first_pause", task("-10 6 1", progress("-10.000000", "6.000000")) + quit(), paced},
    {"ctrl_c_at_the_prompt_ends_it", {out(prompt), ctrl_c(), killed_by(SIGINT)}, quick},
    {"end_of_input_at_the_menu",
     task("-10 6 1", three_passes + waiting) + interrupt() +
         Steps{in("\x04"), out(finished), exits(0)},
     quick},

    // A bound at the exact zero stays; the midpoint becomes the other bound.
    {"left_bound_at_the_root_stays",
     task("-4 6 1", progress("-4.000000", "6.000000") + approx("1.000000") +
                        progress("-4.000000", "1.000000") + approx("-1.500000") +
                        progress("-4.000000", "-1.500000") + approx("-2.750000") +
                        progress("-4.000000", "-2.750000") + approx("-3.375000") +
                        root("-3.375000") + waiting) +
         quiet_then_quit,
     quick},
    {"right_bound_at_the_root_stays",
     task("-10 -4 1", progress("-10.000000", "-4.000000") + approx("-7.000000") +
                          progress("-7.000000", "-4.000000") + approx("-5.500000") +
                          progress("-5.500000", "-4.000000") + approx("-4.750000") +
                          root("-4.750000") + waiting) +
         quiet_then_quit,
     quick},

    // Intervals on which no bound can move.
    // The midpoint is the sum of the bounds halved: here the sum overflows
    // to inf, where a + (b - a) / 2 would stay finite (1.35e308).
    {"midpoint_of_bounds_near_the_largest_double",
     task("1e308 1.7e308 1", no_sign_change + progress(fixed(1e308), fixed(1.7e308)) +
                                 approx("inf") + progress(fixed(1e308), fixed(1.7e308))) +
         quit(),
     paced},
    {"r_in_the_second_pause_of_a_run_without_zero",
     task("0 10 1", no_sign_change + progress("0.000000", "10.000000") + approx("5.000000") +
                        progress("0.000000", "10.000000")) +
         interrupt() +
         new_interval("-7 0", run_on_minus_7_0 + waiting + own_run_after_minus_7_0 +
                                  approx("-3.937500") + root("-3.937500") + waiting) +
         quiet_then_quit,
     paced},

    // New intervals as typed.
    {"r_reversed_kept_so",
     task("-10 6 1", three_passes + waiting) + interrupt() +
         new_interval("0 -7", progress("0.000000", "-7.000000") + approx("-3.500000") +
                                  progress("-3.500000", "-7.000000") + approx("-5.250000") +
                                  progress("-3.500000", "-5.250000") + approx("-4.375000") +
                                  root("-4.375000") + waiting + progress("-3.500000", "-4.375000") +
                                  approx("-3.937500") + root("-3.937500")) +
         quiet_then_quit,
     quick},
    {"r_single_point_root_ends_it",
     task("-10 6 1", three_passes + waiting) + interrupt() +
         new_interval("-4 -4", root("-4.000000")) + Steps{exits(0)},
     quick},
    {"r_single_point_not_a_root",
     task("-10 6 1", three_passes + waiting) + interrupt() +
         new_interval("0 0", no_sign_change + press + progress("0.000000", "0.000000") +
                                 approx("0.000000") + root("0.000000") + waiting +
                                 progress("0.000000", "0.000000") + approx("0.000000") +
                                 root("0.000000")) +
         quiet_then_quit,
     quick},

    // A run inside the dialogue that cannot narrow lets Ctrl+C through: a
    // later press cuts its pause short, a held one ends it after its first
    // pass; either way the dialogue opens anew and nothing more is written.
    {"stuck_dialogue_run_left_by_ctrl_c",
     task("0 10 1", no_sign_change + progress("0.000000", "10.000000")) +
         answer("C", progress("0.000000", "10.000000") + approx("5.000000") +
                         progress("0.000000", "10.000000")) +
         quit(),
     paced},
    {"held_ctrl_c_ends_a_stuck_run_then_r_resumes_the_first_run",
     task("0 10 1", no_sign_change + progress("0.000000", "10.000000")) + interrupt() +
         Steps{ctrl_c()} +
         type("C", progress("0.000000", "10.000000") + approx("5.000000") + received + menu) +
         new_interval("-7 0", run_on_minus_7_0 + waiting + own_run_after_minus_7_0 +
                                  approx("-3.937500") + root("-3.937500") + waiting) +
         quiet_then_quit,
     paced},
    // The infinite bound is assigned its own value again: still stuck. The
    // R follow-up's run ends without its waiting message. On -inf 0 each
    // pass stores a = -inf again (f(b) * f(x) < 0), on -10 inf b = inf
    // (f(a) * f(x) < 0).
    {"stuck_run_on_an_infinite_bound_left_by_ctrl_c",
     task("-10 6 1", three_passes + waiting) + interrupt() +
         new_interval("-inf 0", progress("-inf", "0.000000") + approx("-inf") +
                                    progress("-inf", "0.000000")) +
         quit(),
     paced},
    {"stuck_run_on_an_infinite_right_bound_left_by_ctrl_c",
     task("-10 6 1", three_passes + waiting) + interrupt() +
         new_interval("-10 inf", progress("-10.000000", "inf") + approx("inf") +
                                     progress("-10.000000", "inf")) +
         quit(),
     paced},

    // A stuck run left by a later press ends for good: the dialogue that
    // press opens runs alone, and nothing of the stuck run follows it. The
    // runs of later dialogues hold Ctrl+C through their pauses again.
    {"stuck_run_left_for_good_later_runs_hold_ctrl_c_again",
     task("-10 6 1", three_passes + waiting) + interrupt() +
         new_interval("-inf 0", progress("-inf", "0.000000") + approx("-inf") +
                                    progress("-inf", "0.000000")) +
         interrupt() + new_interval("-7 0", run_on_minus_7_0 + waiting + own_run_after_minus_7_0) +
         Steps{idle()} + answer("C", progress("-4.375000", "-3.937500")) +
         Steps{ctrl_c(), out(approx("-4.156250") + root("-4.156250") + received + menu)} +
         a_ends_it(),
     paced},
    // The error line on standard error; standard output has the first run
    // alone, with no waiting message.
    {"sigaction_fails_after_the_first_run",
     task("-10 6 1", three_passes) + Steps{err_out(sigaction_error), exits(1)},
     failing_sigaction(quick)},
    // Both streams on one pipe: the error line comes after the whole first run.
    {"sigaction_fails_one_pipe_in_order",
     {pipe_out(prompt), in("-10 6 1\n"), out("-10 6 1\n"), pipe_out(three_passes + sigaction_error),
      exits(1)},
     failing_sigaction_one_pipe(quick)},
};

class RootloopSlow : public ::testing::TestWithParam<Scenario> {};

TEST_P(RootloopSlow, Session) { run(program_path("rootloop_slow"), GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, RootloopSlow, ::testing::ValuesIn(scenarios), test_name);

// At real time: a pass pauses ten seconds, and Ctrl+C cuts a pause short.
TEST(RootloopSlowRealTime, PassPausesTenSecondsAndCtrlCCutsItShort) {
    Session s(program_path("rootloop_slow"));
    ASSERT_TRUE(s.expect(prompt));
    ASSERT_TRUE(s.type("-10 6 1\n"));
    ASSERT_TRUE(s.expect("-10 6 1\n" + progress("-10.000000", "6.000000")));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(s.expect(approx("-2.000000") + progress("-10.000000", "-2.000000"), 15s));
    const auto paused = std::chrono::steady_clock::now() - start;
    EXPECT_GE(paused, 9500ms);
    EXPECT_LE(paused, 11000ms);

    ASSERT_TRUE(s.interrupt());
    ASSERT_TRUE(s.expect(received + menu, 2s));
    ASSERT_TRUE(s.type("A\n"));
    ASSERT_TRUE(s.expect("A\n" + finished));
    EXPECT_TRUE(s.expect_exit(0));
}

}  // namespace
