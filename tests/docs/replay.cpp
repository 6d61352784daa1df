// The replay of a session source against its program: held, by hand, or
// recording (replay.h).
#include "replay.h"

#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "pauses.h"
#include "pty_session.h"
#include "shell_session.h"
#include "texts.h"

namespace docreplay {

using docgen::Event;
using docgen::Session;

// Half a second a pause: time enough for a Ctrl+C pressed on seeing a
// progress line to land in the pause after it, where the line is not held
// (below).
int fast_clock_factor(const std::string& program) {
    return static_cast<int>(2 * pause_of(program));
}

int hand_clock_factor(const std::string& program) { return static_cast<int>(pause_of(program)); }

// Where the program is held until Ctrl+C comes, so that a press on seeing a
// line lands right after it, however fast the replay runs: after each
// waiting message, and after each whole line that a Ctrl+C follows and that
// no other line of the session holds (a line that comes again, with no
// press after it, would be held there too). A hold ends at once while a
// Ctrl+C is pending already. A prompt is no whole line: it is still in
// stdio's buffer when printf returns, and a hold there would hide it.
std::vector<std::string> held_lines(const Session& session) {
    std::string all;
    for (const Event& event : session.events)
        if (event.kind == Event::Kind::Out) all += event.text;
    const std::vector<std::string> output = docgen::lines_of(all);
    std::vector<std::string> held = {texts::waiting.substr(0, texts::waiting.size() - 1)};
    const Event* before = nullptr;
    for (const Event& event : session.events) {
        if (event.kind == Event::Kind::Pause) continue;
        if (event.kind == Event::Kind::CtrlC && before && before->kind == Event::Kind::Out &&
            before->text.ends_with("\n")) {
            std::string line = before->text;
            if (!line.empty() && line.back() == '\n') line.pop_back();
            line = line.substr(line.rfind('\n') + 1);
            const auto holding = std::count_if(output.begin(), output.end(), [&](auto& l) {
                return l.find(line) != std::string::npos;
            });
            if (!line.empty() && holding == 1 &&
                std::find(held.begin(), held.end(), line) == held.end())
                held.push_back(line);
        }
        before = &event;
    }
    return held;
}

namespace {

// The terminal with the session's program started on it. A session typed
// at a shell runs in bash, interactive, without readline (which would set
// the terminal's modes at its prompt), with the prompt "$ " and the
// programs' folder first on PATH, and the program's name typed at its
// first prompt.
::testing::AssertionResult start(const Session& session, const std::string& bash,
                                 pty::Options options, std::unique_ptr<pty::Session>& terminal) {
    if (session.shell) options = pty::shell_options(pty::bash, "$ ", options);
    terminal = std::make_unique<pty::Session>(
        session.shell ? bash : pty::program_path(session.program), options);
    if (!session.shell) return ::testing::AssertionSuccess();
    ::testing::AssertionResult started = terminal->expect("$ ");
    if (started) started = terminal->type(session.program + "\n");
    if (started) started = terminal->expect(session.program + "\n");
    if (!started)
        return ::testing::AssertionFailure()
               << "the shell does not start " << session.program << ": " << started.message();
    return started;
}

bool is_key(const Event& event) {
    return event.kind == Event::Kind::Seen || event.kind == Event::Kind::Unseen ||
           event.kind == Event::Kind::CtrlC || event.kind == Event::Kind::CtrlZ;
}

// What a key is, for a failure: "{C}", "% unseen ^Z".
std::string key_name(const Event& event) {
    const std::string press = event.kind == Event::Kind::CtrlC ? "^C" : "^Z";
    switch (event.kind) {
        case Event::Kind::Seen:
            return "{" + event.text + "}";
        case Event::Kind::Unseen:
            return "% unseen " + event.text;
        default:
            return event.shown ? press : "% unseen " + press;
    }
}

// The program's output as the recorder takes it down.
class Recording {
  public:
    // `start`: the transcript's bytes that the start has read as expected.
    Recording(pty::Session& terminal, std::chrono::milliseconds delay, Session& recorded,
              size_t start)
        : terminal_(terminal),
          delay_(delay),
          recorded_(recorded),
          consumed_(start),
          taken_(start) {}

    // The source's output and pauses before the next key, as they stand.
    void note(const Event& event) {
        noted_.push_back(event);
        if (event.kind == Event::Kind::Out) shown_ += event.text;
    }

    // Waits as a hand does until the program waits, quiet and idle, and
    // takes its output down, less `prompt` at its end. Where the source
    // shows output before the key, that output must end what the program
    // writes before it waits: else a key pressed on seeing it lands after
    // more than the source shows.
    ::testing::AssertionResult until_waiting(const std::string& prompt = "") {
        const std::string want = shown_ + prompt;
        const auto deadline = std::chrono::steady_clock::now() + wait_for_output;
        for (;;) {
            take_rest();
            const size_t before = terminal_.transcript().size();
            const ::testing::AssertionResult quiet = terminal_.idle(delay_);
            if (quiet) {
                const std::string output =
                    terminal_.transcript().substr(taken_, consumed_ - taken_);
                if (output.ends_with(want)) break;
                if (!shown_.empty() && output.find(shown_) != std::string::npos)
                    return ::testing::AssertionFailure()
                           << "a hand cannot press it there: the program writes on after what "
                              "the source shows before it, and waits only after \""
                           << pty::escape(output.substr(output.find(shown_) + shown_.size()))
                           << "\": give the line after which it waits";
            } else if (terminal_.transcript().size() == before &&
                       std::chrono::steady_clock::now() > deadline) {
                return ::testing::AssertionFailure()
                       << "the program does not wait for a key: " << quiet.message();
            }
            if (std::chrono::steady_clock::now() > deadline)
                return ::testing::AssertionFailure()
                       << "the program does not write what the source shows before this (\""
                       << pty::escape(want) << "\"); it wrote \""
                       << pty::escape(terminal_.transcript().substr(taken_)) << "\"";
        }
        const std::string output = terminal_.transcript().substr(taken_, consumed_ - taken_);
        write_down(output.substr(0, output.size() - prompt.size()));
        return ::testing::AssertionSuccess();
    }

    // The output up to the end of the program's, which must end with what
    // the source shows there.
    ::testing::AssertionResult until_end() {
        terminal_.expect_exit(0, wait_for_output);  // its status is read below
        consumed_ = terminal_.transcript().size();
        const std::string output = terminal_.transcript().substr(taken_);
        if (!output.ends_with(shown_))
            return ::testing::AssertionFailure()
                   << "the program's output does not end with what the source shows at its end";
        write_down(output);
        return ::testing::AssertionSuccess();
    }

    // The echo of a key, taken as the key's, not as output.
    ::testing::AssertionResult echo(const std::string& text) {
        ::testing::AssertionResult echoed = terminal_.expect(text);
        if (echoed) taken_ = consumed_ += text.size();
        return echoed;
    }

  private:
    // Output not taken yet is read as expected, so that the terminal's
    // quiet spell starts after it.
    void take_rest() {
        const std::string rest = terminal_.transcript().substr(consumed_);
        if (!rest.empty() && terminal_.expect(rest)) consumed_ += rest.size();
    }

    // The output, then the source's own lines and pauses, which end it.
    void write_down(const std::string& output) {
        const std::string extra = output.substr(0, output.size() - shown_.size());
        if (!extra.empty()) recorded_.events.push_back({Event::Kind::Out, extra, 0, 0});
        for (const Event& event : noted_) recorded_.events.push_back(event);
        noted_.clear();
        shown_.clear();
        taken_ = consumed_;
    }

    // Long enough for every pause of the programs' at a hand's pace.
    static constexpr std::chrono::milliseconds wait_for_output{30'000};

    pty::Session& terminal_;
    std::chrono::milliseconds delay_;
    Session& recorded_;
    std::vector<Event> noted_;
    std::string shown_;  // the output of noted_
    size_t consumed_;    // of the transcript, read as expected
    size_t taken_;       // of the transcript, taken down
};

}  // namespace

std::string why_not_replayed(const Session& session, std::string& bash) {
    bash = session.shell ? pty::find_in_path("bash") : "";
    if (!session.shell) return "";
    if (const std::string why = pty::shell_unusable(pty::bash); !why.empty())
        return session.path + " is typed at bash: " + why;
    return "";
}

// A session typed at a shell has its job messages matched byte for byte
// too; at the end the replay types exit, which ends the shell with the
// status of the last command.
::testing::AssertionResult replay(const Session& session, const std::string& bash, Mode mode,
                                  std::chrono::milliseconds delay, Session* recorded) {
    const bool held = mode == Mode::held;
    pty::Options options;
    if (held) options.hold_after = pty::hold_texts(held_lines(session));
    options.fast_clock =
        held ? fast_clock_factor(session.program) : hand_clock_factor(session.program);
    std::unique_ptr<pty::Session> started;
    if (auto result = start(session, bash, options, started); !result)
        return ::testing::AssertionFailure() << session.path << ": " << result.message();
    pty::Session& terminal = *started;
    Session taken{session.path, session.name, session.program, session.shell, {}, {}, session.head};
    std::optional<Recording> recording;
    if (mode == Mode::record)
        recording.emplace(terminal, delay, taken,
                          session.shell ? std::string("$ " + session.program + "\n").size() : 0);

    std::vector<Event> events = session.events;
    // A source of keys may leave its end out: the recorder takes it down.
    if (recording && (events.empty() || events.back().kind != Event::Kind::Exit))
        events.push_back(
            {Event::Kind::Exit,
             {},
             0,
             events.empty() ? static_cast<int>(session.head.size()) : events.back().line + 1});
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& event = events[i];
        ::testing::AssertionResult result = ::testing::AssertionSuccess();
        if (is_key(event) && mode == Mode::by_hand) {
            // A hand presses once the program has written what the session
            // shows before the key and has gone quiet.
            if (auto quiet = terminal.idle(delay); !quiet)
                return ::testing::AssertionFailure()
                       << session.path << ":" << event.line << ": " << key_name(event)
                       << ": a hand cannot press it there, where the program does not wait ("
                       << quiet.message() << ")";
        }
        if (is_key(event) && recording) result = recording->until_waiting();
        // The terminal echoes what is typed, and a control key, only while
        // echo is on; the session shows each as it shows.
        const bool seen =
            event.kind == Event::Kind::Seen || (event.kind != Event::Kind::Unseen && event.shown);
        bool echo = seen;
        if (result && is_key(event)) {
            if (recording) {
                echo = terminal.echo_on();
            } else {
                // Held, the replay waits for it: after fg the program
                // switches echo off a moment after the shell has named the
                // job. By hand, it must be so by the time the key is pressed.
                const bool as_shown =
                    held ? bool(terminal.echo_becomes(seen)) : terminal.echo_on() == seen;
                if (!as_shown)
                    result =
                        ::testing::AssertionFailure()
                        << "echo is " << (seen ? "off" : "on") << " where " << key_name(event)
                        << " is "
                        << (event.kind == Event::Kind::Seen || event.kind == Event::Kind::Unseen
                                ? "typed"
                                : "pressed")
                        << (seen ? ": the terminal shows nothing for it (\"% unseen ...\")"
                                 : ": the terminal shows it");
            }
        }
        if (result) switch (event.kind) {
                case Event::Kind::Out:
                    if (recording)
                        recording->note(event);
                    else
                        result = terminal.expect(event.text);
                    break;
                case Event::Kind::Seen:
                case Event::Kind::Unseen: {
                    result = terminal.type(event.text + "\n");
                    if (result && echo)
                        result = recording ? recording->echo(event.text + "\n")
                                           : terminal.expect(event.text + "\n");
                    if (recording)
                        taken.events.push_back({echo ? Event::Kind::Seen : Event::Kind::Unseen,
                                                event.text, 0, event.line});
                    break;
                }
                case Event::Kind::CtrlC:
                case Event::Kind::CtrlZ: {
                    const bool suspend = event.kind == Event::Kind::CtrlZ;
                    // Held, presses in a row (^C^C^C) go out in one write:
                    // the program, held at the first, writes nothing between
                    // them. By hand, each waits for the program.
                    size_t times = 1;
                    while (held && !suspend && i + 1 < events.size() &&
                           events[i + 1].kind == Event::Kind::CtrlC &&
                           events[i + 1].shown == event.shown) {
                        ++times;
                        ++i;
                    }
                    // A lab program's handler runs the moment the signal
                    // comes: the press lands in its read once it sleeps there.
                    if (!suspend && session.path.starts_with(docgen::lab + "/"))
                        result = terminal.expect_asleep();
                    if (result)
                        result =
                            suspend ? terminal.press_control(VSUSP) : terminal.interrupt(times);
                    // Without ECHOCTL the terminal echoes Ctrl+Z as its raw
                    // byte (the driver drops that of Ctrl+C).
                    if (result && suspend && echo)
                        result = recording ? recording->echo("\x1a") : terminal.expect("\x1a");
                    if (recording) {
                        taken.events.push_back(event);
                        taken.events.back().shown = echo;
                    }
                    break;
                }
                case Event::Kind::Pause:  // the picture's pace: the program keeps its own
                    if (recording) recording->note(event);
                    break;
                case Event::Kind::Exit:
                    if (recording) {
                        result =
                            session.shell ? recording->until_waiting("$ ") : recording->until_end();
                    } else if (session.shell) {
                        result = terminal.expect("$ ");
                    }
                    if (result && session.shell) {
                        result = terminal.type("exit\n");
                        // The echo, then bash's own word as it leaves.
                        if (result) result = terminal.expect("exit\nexit\n");
                    }
                    if (!result) break;
                    if (!recording) {
                        result = terminal.expect_exit(event.value);
                        break;
                    }
                    terminal.expect_exit(0);  // its status is read here
                    if (const std::optional<int> status = terminal.wait_status();
                        status && WIFEXITED(*status))
                        taken.events.push_back(
                            {Event::Kind::Exit, {}, WEXITSTATUS(*status), event.line});
                    else
                        result = ::testing::AssertionFailure()
                                 << "the program does not exit (\"% exit N\" cannot say it): "
                                 << (status ? pty::describe_status(*status) : "it runs on");
                    break;
            }
        if (!result)
            return ::testing::AssertionFailure()
                   << session.path << ":" << event.line << ": " << result.message();
    }
    if (recorded) *recorded = taken;
    return ::testing::AssertionSuccess();
}

}  // namespace docreplay
