/*
 * Builds test dialogues as plain step values and plays them on a Session. The builder functions
 * pack their argument into a Step, as text or as an int, and perform() turns the step into the
 * matching Session call. run() starts the program, performs the steps in order and stops at the
 * first failure, which it reports with the step printed back as the builder call that makes it. A
 * new kind of step therefore needs a builder, a case in perform() and a case in operator<<.
 */
#include "scenario.h"

#include <string.h>
#include <csignal>
#include <thread>

namespace pty {

Step out(std::string text) { return {Step::Kind::Out, std::move(text)}; }
Step in(std::string text) { return {Step::Kind::In, std::move(text)}; }
Step ctrl_c() { return {Step::Kind::CtrlC, {}}; }
Step send(int sig) { return {Step::Kind::Signal, {}, sig}; }
Step echo_is(bool on) { return {Step::Kind::EchoIs, {}, on ? 1 : 0}; }
// The value stays 0, which perform() and operator<< take to mean Session::idle()'s own default
// span; idle_for(0) therefore acts and prints as idle().
Step idle() { return {Step::Kind::Idle, {}}; }
Step idle_for(int ms) { return {Step::Kind::Idle, {}, ms}; }
Step pipe_out(std::string text) { return {Step::Kind::PipeOut, std::move(text)}; }
Step err_out(std::string text) { return {Step::Kind::ErrOut, std::move(text)}; }
Step set_echo(bool on) { return {Step::Kind::SetEcho, {}, on ? 1 : 0}; }
Step release() { return {Step::Kind::Release, {}}; }
Step pending(int sig) { return {Step::Kind::Pending, {}, sig}; }
Step asleep() { return {Step::Kind::Asleep, {}}; }
Step wait_ms(int ms) { return {Step::Kind::Wait, {}, ms}; }
Step exits(int status) { return {Step::Kind::Exit, {}, status}; }
Step killed_by(int sig) { return {Step::Kind::KilledBy, {}, sig}; }

namespace {

// For 2 the abbreviation is "INT", giving "SIGINT"; a number without an abbreviation yields a null
// pointer and is printed in decimal.
std::string signal_name(int sig) {
    const char* abbrev = sigabbrev_np(sig);
    return abbrev ? std::string("SIG") + abbrev : std::to_string(sig);
}

::testing::AssertionResult perform(Session& session, const Step& step) {
    switch (step.kind) {
        case Step::Kind::Out:
            return session.expect(step.text);
        case Step::Kind::PipeOut:
            return session.expect_piped(step.text);
        case Step::Kind::ErrOut:
            return session.expect_stderr(step.text);
        case Step::Kind::In:
            return session.type(step.text);
        case Step::Kind::CtrlC:
            return session.interrupt();
        case Step::Kind::Signal:
            return session.send_signal(step.value);
        case Step::Kind::EchoIs:
            // Reads the echo bit once, without polling, so the program must already have switched
            // it when this step runs. On a mismatch the actual state is the opposite of the wanted
            // one, which is what the message names.
            if (session.echo_on() == (step.value != 0)) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure()
                   << "terminal echo is " << (step.value ? "off" : "on");
        case Step::Kind::SetEcho:
            return session.set_echo(step.value != 0);
        case Step::Kind::Release:
            return session.release();
        case Step::Kind::Pending:
            return session.expect_pending(step.value);
        case Step::Kind::Asleep:
            return session.expect_asleep();
        case Step::Kind::Idle:
            if (step.value > 0) return session.idle(std::chrono::milliseconds(step.value));
            return session.idle();
        case Step::Kind::Wait:
            // Nothing is read from the session during the sleep; output that arrives meanwhile is
            // left for a later step to check.
            std::this_thread::sleep_for(std::chrono::milliseconds(step.value));
            return ::testing::AssertionSuccess();
        case Step::Kind::Exit:
            return session.expect_exit(step.value);
        case Step::Kind::KilledBy:
            return session.expect_killed_by(step.value);
    }
    // Reached only when kind holds a value that matches none of the cases; it fails the scenario
    // instead of passing silently.
    return ::testing::AssertionFailure() << "unknown step";
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Step& step) {
    switch (step.kind) {
        case Step::Kind::Out:
            return os << "out(\"" << escape(step.text) << "\")";
        case Step::Kind::PipeOut:
            return os << "pipe_out(\"" << escape(step.text) << "\")";
        case Step::Kind::ErrOut:
            return os << "err_out(\"" << escape(step.text) << "\")";
        case Step::Kind::In:
            return os << "in(\"" << escape(step.text) << "\")";
        case Step::Kind::CtrlC:
            return os << "ctrl_c()";
        case Step::Kind::Signal:
            return os << "send(" << signal_name(step.value) << ")";
        case Step::Kind::EchoIs:
            return os << "echo_is(" << (step.value ? "true" : "false") << ")";
        case Step::Kind::SetEcho:
            return os << "set_echo(" << (step.value ? "true" : "false") << ")";
        case Step::Kind::Release:
            return os << "release()";
        case Step::Kind::Pending:
            return os << "pending(" << signal_name(step.value) << ")";
        case Step::Kind::Asleep:
            return os << "asleep()";
        case Step::Kind::Idle:
            if (step.value > 0) return os << "idle_for(" << step.value << ")";
            return os << "idle()";
        case Step::Kind::Wait:
            return os << "wait_ms(" << step.value << ")";
        case Step::Kind::Exit:
            return os << "exits(" << step.value << ")";
        case Step::Kind::KilledBy:
            return os << "killed_by(" << signal_name(step.value) << ")";
    }
    return os << "step?";
}

void run(const std::string& program_path, const Scenario& scenario) {
    // One session serves the whole scenario, so what a step leaves unread or changes on the
    // terminal carries over to the next. It is destroyed on either way out of this function.
    Session session(program_path, scenario.options);
    for (size_t i = 0; i < scenario.steps.size(); ++i) {
        const Step& step = scenario.steps[i];
        if (auto result = perform(session, step); !result) {
            ADD_FAILURE() << "scenario \"" << scenario.name << "\", step " << i << ": " << step
                          << "\n"
                          << result.message();
            // Later steps rely on the output this one should have consumed, so going on would only
            // add misleading failures.
            return;
        }
    }
}

// Parameterised test names must be unique, yet different scenario names can map to the same one:
// "a+b" and "a-b" both become "a_b".
std::string test_name(const ::testing::TestParamInfo<Scenario>& info) {
    std::string name = info.param.name;
    bool any_alnum = false;
    for (char& c : name) {
        // Compares ASCII ranges, so the result does not depend on the locale; each byte of a
        // multibyte character becomes its own '_'.
        const bool keep =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        any_alnum = any_alnum || keep;
        if (!keep) c = '_';
    }
    // A name such as "--" would leave only underscores, and an empty one nothing; at index 4
    // either becomes "case_4".
    if (!any_alnum) name = "case_" + std::to_string(info.index);
    return name;
}

void PrintTo(const Scenario& scenario, std::ostream* os) { *os << scenario.name; }

}  // namespace pty
