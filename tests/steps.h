// The steps the scenario tables are written in: what the user types and
// presses, what the programs answer, and the ways the driver starts them.
#pragma once

#include <sys/resource.h>

#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "scenario.h"
#include "texts.h"

namespace steps {

using pty::Options;
using pty::Scenario;
using pty::Steps;

// A line typed at the program's request (echoed), then what follows.
inline Steps type(const std::string& line, const std::string& reply) {
    return {pty::in(line + "\n"), pty::out(line + "\n" + reply)};
}

// The task typed at the prompt, then what the program writes.
inline Steps task(const std::string& line, const std::string& reply) {
    return Steps{pty::out(texts::prompt)} + type(line, reply);
}

// Ctrl+C, the received message and the single-letter menu.
inline Steps interrupt() { return {pty::ctrl_c(), pty::out(texts::received + texts::menu)}; }

// One Ctrl+C answered in the single-letter menu, then what follows.
inline Steps answer(const std::string& line, const std::string& reply) {
    return interrupt() + type(line, reply);
}

// R in the single-letter menu, then the new bounds typed at their prompt.
inline Steps new_interval(const std::string& bounds, const std::string& reply) {
    return type("R", texts::new_bounds) + type(bounds, reply);
}

// The answer A in the single-letter menu that is open.
inline Steps a_ends_it() { return type("A", texts::finished) + Steps{pty::exits(0)}; }

// Ctrl+C, and A in the single-letter menu.
inline Steps quit() { return interrupt() + a_ends_it(); }

// The progress line of the task 0 10 0.5 in the two-key menu's programs:
// without a root inside, it comes again each pass for ever.
inline const std::string line_0_10 = texts::progress("0.000000", "10.000000");

// The two-key menu opened on the task 0 10 0.5, in its first pause; its echo is off.
inline Steps open_two_key_menu() {
    return task("0 10 0.5", texts::no_sign_change + line_0_10) +
           Steps{pty::ctrl_c(), pty::out(texts::menu_at("5.000000")), pty::echo_is(false)};
}

// The program's pauses run `factor` times faster.
inline Options sped_up(int factor) {
    Options options;
    options.fast_clock = factor;
    return options;
}

// Standard input is a pipe that holds `input` and then ends.
inline Options piped(std::string input, Options options = {}) {
    options.stdin_pipe = std::move(input);
    return options;
}

// Output on a pipe, as in `program | tee log`, where nothing is
// line-buffered; the keyboard and its echo stay on the terminal.
inline Options on_a_pipe(Options options = {}) {
    options.stdout_pipe = true;
    return options;
}

// Installing a SIGINT handler with sigaction fails. Standard error goes to a
// pipe of its own, so that the error line is told from standard output.
inline Options failing_sigaction(Options options = {}) {
    options.fail_sigaction = true;
    options.stderr_separate = true;
    return options;
}

// As failing_sigaction, but standard output and standard error share one
// pipe, as in `program 2>&1 | tee log`, so that the order of the two shows.
inline Options failing_sigaction_one_pipe(Options options = {}) {
    options.fail_sigaction = true;
    options.stdout_pipe = true;
    return options;
}

// The program is held right after it writes `text` until Ctrl+C comes, so
// that a press on seeing the text lands right there.
inline Options held_after(std::string text, Options options = {}) {
    options.hold_after = std::move(text);
    return options;
}

// As held_after, but each hold lasts until a release() step, whatever
// signals come meanwhile: a storm is sent whole while the program is held.
inline Options held_until_released(std::string text, Options options = {}) {
    options.hold_after = std::move(text);
    options.hold_until_released = true;
    return options;
}

// As held_after, at each waiting message: the press lands between the
// message and the endless wait.
inline Options held_after_waiting() {
    return held_after(texts::waiting.substr(0, texts::waiting.size() - 1));
}

// A scenario and the program it runs against.
using Case = std::tuple<const char*, Scenario>;

// The test name of a Case: the program's name, then the scenario's.
inline std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    const auto& [program, scenario] = info.param;
    return std::string(program) + "_" +
           pty::test_name(::testing::TestParamInfo<Scenario>(scenario, info.index));
}

// The test name of a program's name.
inline std::string program_name(const ::testing::TestParamInfo<const char*>& info) {
    return info.param;
}

// Takes away this test's, and so its programs', right to write core files:
// the signals SIGQUIT, SIGABRT and the faults would leave them in the test's
// folder. Called once, as the test starts.
inline bool no_core_files() {
    const rlimit none{0, 0};
    return setrlimit(RLIMIT_CORE, &none) == 0;
}

}  // namespace steps
