/*
 * Turns a line notation for terminal sessions into documentation. The parser makes a list of
 * events from the notation, and everything else works from those events: the writer gives the
 * notation back, one renderer makes text for Markdown or roff, another makes a timed terminal
 * recording, which an outside program then draws as a picture. Documents hold marker pairs; they
 * are first split into blocks, then rebuilt with the rendered session of the same name between the
 * markers. Parsing does not stop at the first fault but collects messages in the result, so a
 * caller has to look at these before using the events or blocks.
 */
#include "docgen.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// POSIX leaves it to the program to declare this variable; render_svg hands it on so that the
// child gets the same environment.
extern char** environ;

namespace docgen {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
    // substr cuts the length to what is there, so a text shorter than the prefix compares unequal
    // and nothing is read past its end.
    return text.substr(0, prefix.size()) == prefix;
}

// Takes several bytes in UTF-8, so the code that strips or finds it works with its size() and not
// with single characters.
const std::string visible_blank = "␣";

// Resets the terminal (ECMA-48 RIS): a blank screen, the cursor home. A
// reset, rather than an erase, leaves no blank cells for termtosvg to draw.
const std::string clear_screen =
    "\x1b"
    "c";

// "1", "0.5", "2.25": a length of time in seconds, as milliseconds.
bool parse_seconds(std::string_view text, int& ms) {
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    // An absent point and a point with nothing after it both give an empty part; the test on point
    // below accepts "1" and refuses "1.".
    std::string_view part = point == std::string_view::npos ? "" : text.substr(point + 1);
    int seconds = 0;
    // from_chars stops at the first character that is no digit, so end must be compared with the
    // end of the text, or "1s" would pass as 1.
    const auto [end, fault] = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
    if (whole.empty() || fault != std::errc() || end != whole.data() + whole.size()) return false;
    if (part.size() > 3 || (point != std::string_view::npos && part.empty())) return false;
    int fraction = 0;
    for (size_t i = 0; i < 3; ++i) {
        // Missing digits count as zeros, which scales the fraction to thousandths: "2.25" gives
        // the digits 2, 5, 0, so 250, and ms becomes 2250.
        const char c = i < part.size() ? part[i] : '0';
        if (c < '0' || c > '9') return false;
        fraction = fraction * 10 + (c - '0');
    }
    ms = seconds * 1000 + fraction;
    return true;
}

}  // namespace

// One final newline ends the last line and does not start another: "a\nb\n" gives two lines,
// "a\n\n" gives "a" and an empty one. Empty text gives a single empty line, so the result is never
// empty.
std::vector<std::string> lines_of(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        // On the last line end is npos; the length is then far too large and substr cuts it to the
        // rest of the text.
        lines.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

// The file name without folder and extension, so "rootloop/rootloop.session" gives "rootloop".
// generate finds a block's session by this name, and of two sessions with the same name it takes
// the first.
std::string session_name(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

// Only a missing command line ends the parse early. After other faults it goes on, so that one run
// can report several, and the events are then incomplete. With keys set, a session without "%
// exit" is accepted.
Session parse_session(const std::string& path, const std::string& text, bool keys) {
    Session session{path, session_name(path), {}, false, {}, {}, {}};
    const auto error = [&](int line, const std::string& what) {
        session.errors.push_back(path + ":" + std::to_string(line) + ": " + what);
    };
    const std::vector<std::string> lines = lines_of(text);
    size_t i = 0;
    while (i < lines.size() && starts_with(lines[i], "#")) ++i;
    if (i == lines.size() || !starts_with(lines[i], "$ ")) {
        error(static_cast<int>(i + 1), "the session must start with \"$ <program>\"");
        return session;
    }
    // The leading # lines and the command line are kept word for word, since write_session has no
    // other source for them.
    session.head.assign(lines.begin(), lines.begin() + static_cast<long>(i) + 1);
    session.program = lines[i].substr(2);
    // Looked for ahead of the main loop, because a ^Z is accepted only in a shell session and may
    // stand above the first "$ {" line.
    for (size_t k = i + 1; k < lines.size(); ++k)
        if (starts_with(lines[k], "$ {")) session.shell = true;
    bool ended = false;
    for (++i; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        std::string line = lines[i];
        // lines_of has dropped the newline that ends the file, so a line that arrives here really
        // is extra text. One message is enough, and the loop ends.
        if (ended) {
            error(number, "nothing may follow \"% exit\"");
            break;
        }
        // Must be tested before the general "% unseen " below, which would take ^C or ^Z for two
        // typed characters.
        if (line == "% unseen ^C" || line == "% unseen ^Z") {
            const bool suspend = line.back() == 'Z';
            if (suspend && !session.shell)
                error(number,
                      "^Z stops a shell's job: type the commands at its prompt (\"$ {fg}\")");
            // The last value is the shown flag: the key was pressed but the terminal did not echo
            // it, so the renderings print nothing for it.
            session.events.push_back(
                {suspend ? Event::Kind::CtrlZ : Event::Kind::CtrlC, {}, 0, number, false});
            continue;
        }
        if (starts_with(line, "% unseen ")) {
            session.events.push_back({Event::Kind::Unseen, line.substr(9), 0, number});
            continue;
        }
        if (starts_with(line, "% pause ")) {
            int ms = 0;
            // ms is written only on success. After a fault it is still 0, and the pause is
            // recorded without length beside the error.
            if (!parse_seconds(line.substr(8), ms))
                error(number, "\"% pause\" takes seconds (1, 0.5): " + line);
            session.events.push_back({Event::Kind::Pause, {}, ms, number});
            continue;
        }
        if (starts_with(line, "% exit ")) {
            const std::string status = line.substr(7);
            int value = 0;
            const auto [end, fault] =
                std::from_chars(status.data(), status.data() + status.size(), value);
            // Catches an empty status and an overflow through fault, and trailing text such as
            // "0x" through end.
            if (fault != std::errc() || end != status.data() + status.size())
                error(number, "\"% exit\" takes a number: " + line);
            session.events.push_back({Event::Kind::Exit, {}, value, number});
            ended = true;
            continue;
        }
        // Comes after the known directives, so a misspelt one is reported and not taken for
        // program output. "% exit" with nothing behind it also ends here.
        if (starts_with(line, "%")) {
            error(number, "unknown directive: " + line);
            continue;
        }
        // A real blank at the end of a line cannot be seen in an editor, so it is refused and the
        // visible sign demanded. The test has to run before the signs are turned into blanks.
        if (!line.empty() && line.back() == ' ') {
            error(number, "a blank ends the line: write it as " + visible_blank);
            continue;
        }
        // The signs at the end are cut off and counted first; one that is still found afterwards
        // stands inside the line and is an error. Only then are the real blanks added: "Name:"
        // with two signs becomes "Name:" with two spaces.
        size_t blanks = 0;
        while (line.size() >= visible_blank.size() &&
               line.compare(line.size() - visible_blank.size(), visible_blank.size(),
                            visible_blank) == 0) {
            line.resize(line.size() - visible_blank.size());
            ++blanks;
        }
        if (line.find(visible_blank) != std::string::npos) {
            error(number, visible_blank + " stands only at the end of a line");
            continue;
        }
        line += std::string(blanks, ' ');
        std::string output;
        // Output is gathered until a key or typed text interrupts it, then stored as one event.
        // This keeps the events in the order of the line and avoids empty ones.
        const auto flush = [&] {
            if (!output.empty()) session.events.push_back({Event::Kind::Out, output, 0, number});
            output.clear();
        };
        bool typed = false;
        for (size_t at = 0; at < line.size();) {
            if (line.compare(at, 2, "^C") == 0 || line.compare(at, 2, "^Z") == 0) {
                const bool suspend = line[at + 1] == 'Z';
                if (suspend && !session.shell) {
                    error(number,
                          "^Z stops a shell's job: type the commands at its prompt "
                          "(\"$ {fg}\")");
                    break;
                }
                // The output before the key must be stored first. A line "x^C" gives the output
                // "x", the key, and then an output of just the newline.
                flush();
                session.events.push_back(
                    {suspend ? Event::Kind::CtrlZ : Event::Kind::CtrlC, {}, 0, number});
                at += 2;
            } else if (line[at] == '{') {
                // An opening brace starts typed text wherever it stands, and Enter ends that text,
                // so nothing may follow the closing brace, not even a visible blank.
                if (line.back() != '}' || blanks > 0) {
                    error(number, "typed text {...} must end the line");
                    break;
                }
                flush();
                // Leaves out the two outer braces: in "a: {5}" at is 3 and the size 6, so one
                // character is taken from position 4. Braces further in stay part of the text.
                session.events.push_back(
                    {Event::Kind::Seen, line.substr(at + 1, line.size() - at - 2), 0, number});
                typed = true;
                break;
            } else {
                output += line[at++];
            }
        }
        // After typed text the newline is the echo of Enter and not program output, so no output
        // event holds it; the renderings add it themselves.
        if (!typed) output += '\n';
        flush();
    }
    if (!ended && !keys)
        error(static_cast<int>(lines.size()), "the session must end with \"% exit N\"");
    return session;
}

// The reverse of parse_session. The caller must pass an empty error, since a text left in it makes
// the result "". Only the first fault is kept.
std::string write_session(const Session& session, std::string& error) {
    std::string text;
    for (const std::string& line : session.head) text += line + "\n";
    std::string line;  // the line that the terminal shows so far
    const auto end_line = [&] {
        size_t blanks = 0;
        while (blanks < line.size() && line[line.size() - 1 - blanks] == ' ') ++blanks;
        // Blanks at the end become visible signs, one for one, because parse_session refuses real
        // ones there. Blanks inside the line stay as they are.
        line.resize(line.size() - blanks);
        for (size_t k = 0; k < blanks; ++k) line += visible_blank;
        text += line + "\n";
        line.clear();
    };
    // A directive stands on a line of its own, after a line that has ended.
    const auto directive = [&](const Event& event, const std::string& what) {
        // Output that waits for its newline cannot be split by a directive: the parser would read
        // the part before it as a complete line and add a newline that the program never wrote.
        if (!line.empty() && error.empty())
            error = session.path + ":" + std::to_string(event.line) + ": " + what +
                    " comes after output that does not end its line (\"" + line +
                    "\"), which the notation cannot write";
        text += what + "\n";
    };
    for (const Event& event : session.events) {
        switch (event.kind) {
            case Event::Kind::Out:
                for (const char c : event.text) {
                    if (c == '\n')
                        end_line();
                    else
                        line += c;
                }
                break;
            case Event::Kind::Seen:
                // Does not go through end_line: the closing brace is the last character, so a
                // blank at the end of the typed text is visible already.
                line += "{" + event.text + "}";
                text += line + "\n";
                line.clear();
                break;
            case Event::Kind::Unseen:
                directive(event, "% unseen " + event.text);
                break;
            case Event::Kind::CtrlC:
            case Event::Kind::CtrlZ: {
                const std::string key = event.kind == Event::Kind::CtrlC ? "^C" : "^Z";
                // An echoed key stands within the line of output, whereas an unseen one needs a
                // line of its own and so fails in the middle of a line.
                if (event.shown)
                    line += key;
                else
                    directive(event, "% unseen " + key);
                break;
            }
            case Event::Kind::Pause: {
                char seconds[32];
                // Gives the shortest form that parse_seconds reads back: 500 becomes "0.500" and
                // then "0.5", 2000 becomes "2.000" and then "2". Trimming zeros stops at the
                // point, so the zero of "10" survives.
                std::snprintf(seconds, sizeof seconds, "%d.%03d", event.value / 1000,
                              event.value % 1000);
                std::string s = seconds;
                while (s.back() == '0') s.pop_back();
                if (s.back() == '.') s.pop_back();
                directive(event, "% pause " + s);
                break;
            }
            case Event::Kind::Exit:
                directive(event, "% exit " + std::to_string(event.value));
                break;
        }
    }
    if (!line.empty() && error.empty())
        error = session.path + ": the output ends without ending its line (\"" + line +
                "\"), which the notation cannot write";
    return error.empty() ? text : "";
}

// --- Renderings ----------------------------------------------------------

namespace {

// In roff a backslash starts an escape and a bare hyphen may be set as a typographic one, so both
// are replaced. A dot at the start of a line is left to render, which knows where lines begin.
std::string roff_escape(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\')
            escaped += "\\e";
        else if (c == '-')
            escaped += "\\-";
        else
            escaped += c;
    }
    return escaped;
}

// Characters, not bytes, of UTF-8 text.
size_t width_of(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // In UTF-8 the second and later bytes of a character have the top bits 10; leaving them
        // out counts each character once.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// A JSON string of UTF-8 text.
std::string json_string(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (c == '\n') {
            json += "\\n";
        } else if (c == '\r') {
            // Control characters may not stand raw in JSON. The cast in the next test matters:
            // where char is signed, the bytes of UTF-8 text are negative and would otherwise count
            // as below 0x20.
            json += "\\r";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(c));
            json += code;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

}  // namespace

// Joins the events to one text and cuts that into lines at the end, because an output event may
// stop in mid-line and the next event go on there. Unseen input, pauses and the exit status leave
// no trace.
std::vector<std::string> render(const Session& session, Notation notation) {
    const bool roff = notation == Notation::roff;
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on a
    // "literal" + std::string.
    std::string text = roff ? "$ \\fB" : "$ ";
    text += session.program;
    text += roff ? "\\fP\n" : "\n";
    for (const Event& event : session.events) {
        switch (event.kind) {
            case Event::Kind::Out:
                text += roff ? roff_escape(event.text) : event.text;
                break;
            case Event::Kind::Seen:
                if (roff) text += "\\fB";
                text += roff ? roff_escape(event.text) : event.text;
                // The newline that Enter echoes, which the event does not contain.
                text += roff ? "\\fP\n" : "\n";
                break;
            case Event::Kind::CtrlC:
                if (event.shown) text += "^C";
                break;
            case Event::Kind::CtrlZ:
                if (event.shown) text += "^Z";
                break;
            case Event::Kind::Unseen:
            case Event::Kind::Pause:
            case Event::Kind::Exit:
                break;
        }
    }
    std::vector<std::string> lines = lines_of(text);
    for (std::string& line : lines) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // roff takes a line that begins with a dot or an apostrophe for a request; the zero-width
        // \& in front makes it plain text. This has to wait for the split, since a line may be
        // joined from several events.
        if (roff && (starts_with(line, ".") || starts_with(line, "'"))) line = "\\&" + line;
    }
    return lines;
}

// The terminal as a user sees it: the shell's "$ ", the command typed, then
// what the program writes. Output comes at once; a pause of the source
// lets time pass; a typed line starts after a beat and takes a while a
// character, its echo only where echo is on; Ctrl+C echoes ^C. After the
// end, the shell's "$ " again.
//
// The first frame is the last screen, the whole session down to the
// shell's prompt after it, held a while; then a reset blanks the screen
// and the session plays. A viewer that does not animate (a static renderer, a
// thumbnail, a print) shows that first frame, and the loop's end, the same
// screen, runs on into it.
std::string render_cast(const Session& session) {
    constexpr int beat_ms = 500;                      // before a line is typed, and after the end
    constexpr int key_ms = 100;                       // a character typed
    constexpr int whole_ms = 4000;                    // the whole session, before it plays
    std::vector<std::pair<int, std::string>> frames;  // when, what shows
    // The session starts to play after the still picture's time; the frame for time 0 is added at
    // the end, when all the text is known.
    int now = whole_ms;
    const auto show = [&](const std::string& text) {
        std::string terminal;  // the terminal turns each \n into \r\n
        // A recording holds what reaches the screen. Without the \r the next line would start
        // below the end of the last one and not at the left edge.
        for (const char c : text) terminal += c == '\n' ? std::string("\r\n") : std::string(1, c);
        // Texts with no time between them share one frame.
        if (!frames.empty() && frames.back().first == now)
            frames.back().second += terminal;
        else
            frames.emplace_back(now, terminal);
    };
    // Typing "ls" shows the l after 600 ms, the s after 700 and the line end after 800. Unseen
    // text takes just as long, but shows nothing.
    const auto type = [&](const std::string& text, bool seen) {
        now += beat_ms;
        for (const char c : text) {
            // A UTF-8 character's bytes go out together.
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) now += key_ms;
            if (seen) show(std::string(1, c));
        }
        now += key_ms;  // Enter
        if (seen) show("\n");
    };
    // The reset must be the very first text shown: the still picture below is made by cutting
    // exactly that many bytes from the front.
    show(clear_screen + "$ ");
    type(session.program, true);
    for (const Event& event : session.events) {
        switch (event.kind) {
            case Event::Kind::Out:
                show(event.text);
                break;
            case Event::Kind::Seen:
            case Event::Kind::Unseen:
                type(event.text, event.kind == Event::Kind::Seen);
                break;
            case Event::Kind::CtrlC:
                if (event.shown) show("^C");
                break;
            case Event::Kind::CtrlZ:
                if (event.shown) show("^Z");
                break;
            case Event::Kind::Pause:
                now += event.value;
                break;
            case Event::Kind::Exit:
                now += beat_ms;
                show("$ ");
                break;
        }
    }
    // Joined before the still frame is inserted, or it would contain itself. Without the leading
    // reset, it draws the finished session at time 0.
    std::string whole;
    for (const auto& frame : frames) whole += frame.second;
    frames.emplace(frames.begin(), 0, whole.substr(clear_screen.size()));
    // The screen holds every line, and the widest with the cursor after it.
    size_t columns = 0;
    for (const std::string& line : render(session, Notation::markdown))
        columns = std::max(columns, width_of(line) + 2);
    // The markdown form is measured because it has no font escapes that would count as width. It
    // lacks the shell's last prompt, for which the extra rows leave space.
    const size_t rows = render(session, Notation::markdown).size() + 2;
    // The asciicast form, version 2: a header object on the first line, then one array a line with
    // the time in seconds, "o" for output, and the text.
    std::string cast = "{\"version\": 2, \"width\": " + std::to_string(columns) +
                       ", \"height\": " + std::to_string(rows) + "}\n";
    for (const auto& [ms, text] : frames) {
        char when[32];
        // The padding to three digits is needed: 4050 ms must become 4.050, not 4.50.
        std::snprintf(when, sizeof when, "%d.%03d", ms / 1000, ms % 1000);
        cast += "[";
        cast += when;
        cast += ", \"o\", " + json_string(text) + "]\n";
    }
    return cast;
}

// --- Docs ----------------------------------------------------------------

namespace {

// Both forms are comments in their notation, so a reader of the formatted page does not see them.
// parse_doc spells out the same beginnings and ends for itself; a change here must be made there
// too.
std::string open_marker(Notation notation, const std::string& name) {
    return notation == Notation::roff ? ".\\\" session: " + name : "<!-- session: " + name + " -->";
}

std::string close_marker(Notation notation, const std::string& name) {
    return notation == Notation::roff ? ".\\\" end session: " + name
                                      : "<!-- end session: " + name + " -->";
}

// The session a marker line names, or "".
std::string marked(const std::string& line, const std::string& before, const std::string& after) {
    // The size test demands a name of at least one character and keeps the beginning and the end
    // from overlapping, so the subtraction after it cannot wrap around.
    if (!starts_with(line, before) || line.size() <= before.size() + after.size() ||
        line.compare(line.size() - after.size(), after.size(), after) != 0)
        return "";
    return line.substr(before.size(), line.size() - before.size() - after.size());
}

}  // namespace

Doc parse_doc(const std::string& path, const std::string& text) {
    const bool roff = path.size() > 2 && path.compare(path.size() - 2, 2, ".1") == 0;
    Doc doc{path, roff ? Notation::roff : Notation::markdown, lines_of(text), {}, {}, {}};
    // One flag for each line: true for the markers and what stands between them, false for text
    // written by hand.
    doc.made.assign(doc.lines.size(), false);
    const std::string open = roff ? ".\\\" session: " : "<!-- session: ";
    const std::string close = roff ? ".\\\" end session: " : "<!-- end session: ";
    const std::string end = roff ? "" : " -->";
    const auto where = [&](size_t i) { return path + ":" + std::to_string(i + 1) + ": "; };
    // Points into doc.blocks. Adding a block may move the others, so the pointer is taken anew
    // after each push_back.
    Block* block = nullptr;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const std::string& line = doc.lines[i];
        const std::string opened = marked(line, open, end);
        const std::string closed = marked(line, close, end);
        if (!opened.empty()) {
            if (block) doc.errors.push_back(where(i) + "a session opens inside another");
            // Lines count from 1: the marker at index i is line i + 1, and the first line of the
            // block is i + 2. generate relies on this to find the marker again.
            doc.blocks.push_back({opened, static_cast<int>(i + 2), {}});
            block = &doc.blocks.back();
            doc.made[i] = true;
        } else if (!closed.empty()) {
            if (!block)
                doc.errors.push_back(where(i) + "a session ends that did not start");
            else if (closed != block->name)
                doc.errors.push_back(where(i) + "the session " + block->name + " ends as " +
                                     closed);
            block = nullptr;
            doc.made[i] = true;
        } else if (block) {
            block->lines.push_back(line);
            doc.made[i] = true;
        }
    }
    // An unclosed block has taken in the rest of the document. The message names the line of its
    // opening marker, one before first_line.
    if (block)
        doc.errors.push_back(path + ":" + std::to_string(block->first_line - 1) + ": the session " +
                             block->name + " does not end (" +
                             close_marker(doc.notation, block->name) + ")");
    return doc;
}

std::vector<std::string> block_lines(const Session& session, Notation notation) {
    const bool roff = notation == Notation::roff;
    std::vector<std::string> lines = {roff ? ".EX" : "```"};
    for (std::string& line : render(session, notation)) lines.push_back(std::move(line));
    lines.push_back(roff ? ".EE" : "```");
    return lines;
}

// Copies the document and puts fresh lines after each opening marker. A block whose session is not
// in the list keeps the lines it had. The result ends with a newline even if the document did not.
std::string generate(const Doc& doc, const std::vector<Session>& sessions) {
    std::string text;
    size_t next_block = 0;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        text += doc.lines[i] + "\n";
        // The first test guards the index in the other two. Blocks are stored in document order,
        // so only the next one needs comparing.
        if (next_block == doc.blocks.size() ||
            static_cast<int>(i + 2) != doc.blocks[next_block].first_line ||
            doc.lines[i] != open_marker(doc.notation, doc.blocks[next_block].name))
            continue;
        const Block& block = doc.blocks[next_block++];
        const auto session = std::find_if(sessions.begin(), sessions.end(),
                                          [&](const Session& s) { return s.name == block.name; });
        const std::vector<std::string> lines =
            session == sessions.end() ? block.lines : block_lines(*session, doc.notation);
        for (const std::string& line : lines) text += line + "\n";
        // Skips the old lines. With the marker at index 10 and three old lines, i becomes 13 and
        // the loop's step makes it 14, the closing marker, which is then copied as usual.
        i += block.lines.size();
    }
    return text;
}

// --- The source tree -----------------------------------------------------

namespace {

// The files of a program's folder with this extension, "<program>/<file>",
// in order.
std::vector<std::string> files_of(const std::string& root, const std::string& program,
                                  const std::string& extension) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    // Throws if the folder cannot be opened, so find_sources asks only for folders it has already
    // seen to exist. The order of a directory listing is unspecified, hence the sort.
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(root) / program))
        if (entry.path().extension() == extension)
            found.push_back(program + "/" + entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

// A folder counts as a program if it holds a session file of its own name, such as
// rootloop/rootloop.session. If the root cannot be opened, the error code keeps the iterator from
// throwing and the lists stay empty.
Sources find_sources(const std::string& root) {
    namespace fs = std::filesystem;
    Sources sources;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        if (fs::is_regular_file(entry.path() / (name + ".session")))
            sources.programs.push_back(name);
    }
    std::sort(sources.programs.begin(), sources.programs.end());
    for (const std::string& program : sources.programs) {
        const std::vector<std::string> found = files_of(root, program, ".session");
        sources.sessions.insert(sources.sessions.end(), found.begin(), found.end());
    }
    // Adds sessions alone, after those of the programs; the manual pages below are gathered from
    // the programs' folders.
    if (fs::is_directory(fs::path(root) / lab)) {
        const std::vector<std::string> found = files_of(root, lab, ".session");
        sources.sessions.insert(sources.sessions.end(), found.begin(), found.end());
    }
    if (fs::exists(fs::path(root) / "README.md")) sources.docs.push_back("README.md");
    for (const std::string& lesson : lessons)
        if (fs::exists(fs::path(root) / lesson)) sources.docs.push_back(lesson);
    for (const std::string& program : sources.programs) {
        const std::vector<std::string> pages = files_of(root, program, ".1");
        sources.docs.insert(sources.docs.end(), pages.begin(), pages.end());
    }
    return sources;
}

// If the file cannot be opened, text keeps its old value. An empty file counts as read and gives
// "".
bool read_file(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return true;
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Flushed before the answer, because a full disk may show only when the buffered bytes are
    // written. A failed open leaves the stream in a failed state and gives false as well.
    return static_cast<bool>(file.flush());
}

// --- The picture ---------------------------------------------------------

std::string render_svg(const std::string& cast_path, const std::string& svg_path,
                       const std::string& log_path) {
    // window_frame animates with CSS alone, so the picture moves where no
    // script runs (an <img> on a code-hosting page). The last frame stays a
    // second, then the loop runs on into the first, the same screen.
    std::vector<std::string> args = {"termtosvg", "render",       cast_path, svg_path,
                                     "-t",        "window_frame", "-D",      "1000"};
    // The pointers lead into the strings of args, so args must not change until the child has
    // started. The null pointer marks the end of the list.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The child carries out these actions in order, so standard error is joined to the log only
    // after descriptor 1 has been opened on it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, and 0 on success.
    const int failed = posix_spawnp(&pid, "termtosvg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return "termtosvg cannot be started (apt-get install termtosvg)";
    int status = 0;
    // A signal can make waitpid return -1 early. Without the repeat, status would still be 0 and
    // an unfinished run would look like a success.
    while (waitpid(pid, &status, 0) == -1) {}
    // A child killed by a signal has no exit status, so that case is tested first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string log;
        read_file(log_path, log);
        return "termtosvg failed; it wrote:\n" + log;
    }
    return "";
}

// Sets why_not only when it returns false.
bool termtosvg_usable(std::string& why_not) {
    // The picture is rendered with Debian's termtosvg 1.1.0; another release
    // may draw the same session with other bytes.
    bool found = false;
    const char* path = std::getenv("PATH");
    // An unset PATH is treated like an empty one: there are no folders to search, and the answer
    // is that the program was not found.
    std::stringstream folders(path ? path : "");
    for (std::string folder; !found && std::getline(folders, folder, ':');)
        found = !folder.empty() && access((folder + "/termtosvg").c_str(), X_OK) == 0;
    if (!found) {
        why_not = "termtosvg not found (apt-get install termtosvg)";
        return false;
    }
    std::string version;
    // The single quotes keep the shell from expanding ${Version}, which dpkg-query must receive as
    // it stands. If the query fails, its message is dropped and version stays empty.
    if (FILE* query = popen("dpkg-query -W -f '${Version}' termtosvg 2>/dev/null", "r")) {
        char buffer[128];
        while (std::fgets(buffer, sizeof buffer, query)) version += buffer;
        pclose(query);
    }
    // Only the beginning is compared, so that a package revision after the release number does not
    // matter.
    if (!starts_with(version, "1.1.0")) {
        why_not = "termtosvg is not Debian's 1.1.0, which the picture is rendered with" +
                  (version.empty() ? std::string() : " (this is " + version + ")");
        return false;
    }
    return true;
}

}  // namespace docgen
