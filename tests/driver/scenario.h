// A dialogue with a program as a table of steps, run on a pty::Session.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "pty_session.h"

namespace pty {

struct Step {
    enum class Kind {
        Out,
        In,
        CtrlC,
        Signal,
        EchoIs,
        Idle,
        Exit,
        KilledBy,
        Wait,
        PipeOut,
        ErrOut,
        SetEcho,
        Release,
        Pending,
        Asleep
    } kind;
    std::string text;
    int value = 0;
};

Step out(std::string text);  // exactly this output comes next
Step in(std::string text);   // type this
Step ctrl_c();
Step send(int sig);
Step echo_is(bool on);
Step idle();           // Session::idle()
Step wait_ms(int ms);  // plain sleep, for tests that must let time pass
Step exits(int status);
Step killed_by(int sig);
// Exactly this output comes next on the stdout pipe (Options::stdout_pipe).
Step pipe_out(std::string text);
// Exactly this output comes next on the stderr pipe (Options::stderr_separate).
Step err_out(std::string text);
// Session::idle() over `ms`: for a quiet spell shorter or longer than idle()'s.
Step idle_for(int ms);
// Session::set_echo(): the terminal's echo switched from outside the program.
Step set_echo(bool on);
// Session::release(): a program held after its text goes on.
Step release();
// Session::expect_pending(): `sig` has come and waits, blocked, in the program.
Step pending(int sig);
// Session::expect_asleep(): the program sleeps in a system call, its read.
Step asleep();

using Steps = std::vector<Step>;

// One scenario's steps followed by more.
inline Steps operator+(Steps first, const Steps& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

struct Scenario {
    std::string name;
    std::vector<Step> steps = {};
    Options options = {};
};

// Runs the steps in order; the first failing step fails the test, naming
// the scenario, the step's index and kind, and stops the run.
void run(const std::string& program_path, const Scenario& scenario);

// Test name for INSTANTIATE_TEST_SUITE_P: the scenario's name with every
// character outside [A-Za-z0-9_] made '_'.
std::string test_name(const ::testing::TestParamInfo<Scenario>& info);

std::ostream& operator<<(std::ostream& os, const Step& step);
// Lets gtest print a scenario parameter by its name.
void PrintTo(const Scenario& scenario, std::ostream* os);

}  // namespace pty
