// The sample sessions and the quoted texts of README.md and the manual
// pages, checked against the programs.
//
// Each program's sample session has one source, <program>/<program>.session.
// The source is replayed against the built program on a terminal: output
// byte for byte, echo, exit status. It is also rendered in README's notation
// (plain text) and in the pages' (roff), and every session block of the docs
// (a code block or .EX block that starts with "$ " and a program's name) must
// be one of those renderings, line for line.
//
// Where the docs quote a program's text, the quote must be one of the texts
// in texts.h, which the scenario tables tie to the programs: in the pages
// each \(lq...\(rq or «...» quote is a whole line of one, and each .EX block
// with Cyrillic in it is a run of lines of one; in README.md and the English
// pages every other run of Cyrillic text is a piece of one.
//
// A failure names the file and the line, with the line expected and the one
// found.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pty_session.h"
#include "steps.h"
#include "texts.h"

#ifndef SOURCE_DIR
#error "SOURCE_DIR must name the source tree"
#endif
#ifndef PROGRAM_LIST
#error "PROGRAM_LIST must list the programs, separated by commas"
#endif

namespace {

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// The lines of a text; a line end at the very end opens no further line.
std::vector<std::string> lines_of(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return split(text, '\n');
}

std::string strip_trailing_blanks(std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

const std::vector<std::string>& programs() {
    static const std::vector<std::string> list = split(PROGRAM_LIST, ',');
    return list;
}

// The program whose pages a program's name leads to: rootloop_onefile,
// rootloop built from one file, has none of its own; rootloop's serve both.
std::string page_of(const std::string& program) {
    return program == "rootloop_onefile" ? "rootloop" : program;
}

bool is_program(const std::string& name) {
    return std::find(programs().begin(), programs().end(), name) != programs().end();
}

std::string source_path(const std::string& relative) {
    return std::string(SOURCE_DIR) + "/" + relative;
}

// The file's text; empty, with a failure, if it cannot be read.
std::string read_file(const std::string& relative) {
    std::ifstream file(source_path(relative), std::ios::binary);
    if (!file) {
        ADD_FAILURE() << relative << ": cannot be read from " << SOURCE_DIR;
        return {};
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// --- UTF-8 ---------------------------------------------------------------

// The length of the UTF-8 character at `i` (1 for a stray byte).
size_t char_length(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return std::min(n, s.size() - i);
}

// A character of the Cyrillic block, U+0400 to U+04FF.
bool cyrillic_at(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    return c >= 0xD0 && c <= 0xD3 && i + 1 < s.size();
}

bool latin_at(std::string_view s, size_t i) {
    const char c = s[i];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool letter_at(std::string_view s, size_t i) { return cyrillic_at(s, i) || latin_at(s, i); }

// Where the UTF-8 character before `i` (above 0) starts.
size_t char_before(std::string_view s, size_t i) {
    size_t p = i - 1;
    while (p > 0 && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
    return p;
}

// --- Session sources -----------------------------------------------------

// What a session source says happens, in order.
struct Event {
    enum class Kind { Out, Seen, Unseen, CtrlC, Exit } kind;
    std::string text;  // Out: output; Seen, Unseen: what is typed before Enter
    int value = 0;     // Exit: the status
    int line = 0;      // the line of the source that says it
};

struct SessionSource {
    std::string path;     // relative to the source tree
    std::string program;  // from its "$" line
    std::vector<Event> events;
    std::vector<std::string> errors;
};

const std::string visible_blank = "␣";

// Reads a session source (the notation is explained at the top of each).
SessionSource parse_session(const std::string& path, const std::string& text) {
    SessionSource session{path, {}, {}, {}};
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
    session.program = lines[i].substr(2);
    bool ended = false;
    for (++i; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        std::string line = lines[i];
        if (ended) {
            error(number, "nothing may follow \"% exit\"");
            break;
        }
        if (starts_with(line, "% unseen ")) {
            session.events.push_back({Event::Kind::Unseen, line.substr(9), 0, number});
            continue;
        }
        if (starts_with(line, "% exit ")) {
            const std::string status = line.substr(7);
            int value = 0;
            const auto [end, fault] =
                std::from_chars(status.data(), status.data() + status.size(), value);
            if (fault != std::errc() || end != status.data() + status.size())
                error(number, "\"% exit\" takes a number: " + line);
            session.events.push_back({Event::Kind::Exit, {}, value, number});
            ended = true;
            continue;
        }
        if (starts_with(line, "%")) {
            error(number, "unknown directive: " + line);
            continue;
        }
        if (!line.empty() && line.back() == ' ') {
            error(number, "a blank ends the line: write it as " + visible_blank);
            continue;
        }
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
        const auto flush = [&] {
            if (!output.empty()) session.events.push_back({Event::Kind::Out, output, 0, number});
            output.clear();
        };
        bool typed = false;
        for (size_t at = 0; at < line.size();) {
            if (line.compare(at, 2, "^C") == 0) {
                flush();
                session.events.push_back({Event::Kind::CtrlC, {}, 0, number});
                at += 2;
            } else if (line[at] == '{') {
                if (line.back() != '}' || blanks > 0) {
                    error(number, "typed text {...} must end the line");
                    break;
                }
                flush();
                session.events.push_back(
                    {Event::Kind::Seen, line.substr(at + 1, line.size() - at - 2), 0, number});
                typed = true;
                break;
            } else {
                output += line[at++];
            }
        }
        if (!typed) output += '\n';
        flush();
    }
    if (!ended) error(static_cast<int>(lines.size()), "the session must end with \"% exit N\"");
    return session;
}

SessionSource session_of(const std::string& program) {
    const std::string path = program + "/" + program + ".session";
    return parse_session(path, read_file(path));
}

// --- Replay --------------------------------------------------------------

// Pauses of a second and of ten seconds both last half a second: time
// enough for a Ctrl+C pressed on seeing a progress line to land in the
// pause after it.
int fast_clock_factor(const std::string& program) {
    static const std::map<std::string, int> factors = {
        {"rootloop", 2}, {"rootloop_onefile", 2}, {"rootloop_slow", 20}};
    const auto found = factors.find(program);
    return found == factors.end() ? 0 : found->second;
}

// Runs the session against the program; a failure names the source's line.
void replay(const SessionSource& session) {
    // Held after the waiting message until Ctrl+C comes, so that a press on
    // seeing it lands between the message and the wait (the sessions press
    // Ctrl+C after each one). The progress lines go out through printf,
    // which the hold does not see: there the pause gives the time.
    pty::Options options = steps::held_after_waiting();
    options.fast_clock = fast_clock_factor(session.program);
    pty::Session terminal(pty::program_path(session.program), options);
    for (const Event& event : session.events) {
        ::testing::AssertionResult result = ::testing::AssertionSuccess();
        switch (event.kind) {
            case Event::Kind::Out:
                result = terminal.expect(event.text);
                break;
            case Event::Kind::Seen:
            case Event::Kind::Unseen: {
                const bool seen = event.kind == Event::Kind::Seen;
                if (terminal.echo_on() != seen) {
                    result = ::testing::AssertionFailure()
                             << "echo is " << (seen ? "off" : "on") << " where "
                             << (seen ? "{...} is typed" : "\"% unseen\" is typed");
                    break;
                }
                result = terminal.type(event.text + "\n");
                if (result && seen) result = terminal.expect(event.text + "\n");
                break;
            }
            case Event::Kind::CtrlC:
                result = terminal.interrupt();
                break;
            case Event::Kind::Exit:
                result = terminal.expect_exit(event.value);
                break;
        }
        if (!result) {
            ADD_FAILURE() << session.path << ":" << event.line << ": " << result.message();
            return;
        }
    }
}

// --- Renderings ----------------------------------------------------------

enum class Notation { markdown, roff };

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

// The session's lines as a doc shows them: README's plain text, or roff,
// where minus is \-, what is typed is bold and the command too. Ctrl+C shows
// as ^C, as a terminal with ECHOCTL echoes it; typed text unseen under echo
// off does not show; no line ends in a blank.
std::vector<std::string> render(const SessionSource& session, Notation notation) {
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
                text += roff ? "\\fP\n" : "\n";
                break;
            case Event::Kind::CtrlC:
                text += "^C";
                break;
            case Event::Kind::Unseen:
            case Event::Kind::Exit:
                break;
        }
    }
    std::vector<std::string> lines = lines_of(text);
    for (std::string& line : lines) {
        line = strip_trailing_blanks(line);
        if (roff && (starts_with(line, ".") || starts_with(line, "'"))) line = "\\&" + line;
    }
    return lines;
}

// --- Docs ----------------------------------------------------------------

struct Doc {
    std::string path;  // relative to the source tree
    Notation notation;
    bool russian;
    std::vector<std::string> lines;
};

// A code block of README (between ``` fences) or an .EX block of a page.
struct Block {
    int first_line;  // the line after the opening fence or .EX, from 1
    std::vector<std::string> lines;
};

Doc make_doc(const std::string& path, const std::string& text) {
    const bool roff = path.size() > 2 && path.compare(path.size() - 2, 2, ".1") == 0;
    const bool russian = path.size() > 5 && path.compare(path.size() - 5, 5, ".ru.1") == 0;
    return {path, roff ? Notation::roff : Notation::markdown, russian, lines_of(text)};
}

std::vector<std::string> doc_paths() {
    std::vector<std::string> paths = {"README.md"};
    for (const std::string& program : programs()) {
        if (page_of(program) != program) continue;
        paths.push_back(program + "/" + program + ".1");
        paths.push_back(program + "/" + program + ".ru.1");
    }
    return paths;
}

std::vector<Doc> all_docs() {
    std::vector<Doc> docs;
    for (const std::string& path : doc_paths()) docs.push_back(make_doc(path, read_file(path)));
    return docs;
}

bool opens_block(const Doc& doc, const std::string& line) {
    return doc.notation == Notation::roff ? line == ".EX" || starts_with(line, ".EX ")
                                          : starts_with(line, "```");
}

bool closes_block(const Doc& doc, const std::string& line) {
    return doc.notation == Notation::roff ? line == ".EE" || starts_with(line, ".EE ")
                                          : starts_with(line, "```");
}

std::vector<Block> blocks_of(const Doc& doc) {
    std::vector<Block> blocks;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        if (!opens_block(doc, doc.lines[i])) continue;
        Block block{static_cast<int>(i + 2), {}};
        for (++i; i < doc.lines.size() && !closes_block(doc, doc.lines[i]); ++i)
            block.lines.push_back(doc.lines[i]);
        blocks.push_back(block);
    }
    return blocks;
}

// The program that a block's "$" line starts, if it starts one of them
// ("$ rootstep", "$ build/bin/rootstep | tee log"); "" otherwise.
std::string program_of(const Block& block) {
    if (block.lines.empty() || !starts_with(block.lines.front(), "$ ")) return "";
    std::string command = block.lines.front().substr(2);
    if (starts_with(command, "\\fB")) command = command.substr(3);
    command = command.substr(0, command.find_first_of(" \\"));
    command = command.substr(command.rfind('/') + 1);
    return is_program(command) ? command : "";
}

// A session block starts with "$ " and runs a program, or shows a
// program's task prompt (a misspelt program's session, say).
bool is_session_block(const Block& block) {
    if (block.lines.empty() || !starts_with(block.lines.front(), "$ ")) return false;
    const std::string prompt = strip_trailing_blanks(texts::prompt);
    return !program_of(block).empty() ||
           std::any_of(block.lines.begin(), block.lines.end(),
                       [&](const std::string& line) { return starts_with(line, prompt); });
}

std::string location(const Doc& doc, int line) { return doc.path + ":" + std::to_string(line); }

// The block, line for line against the lines it must have.
void compare(const Doc& doc, const Block& block, const std::vector<std::string>& want,
             std::vector<std::string>& errors) {
    const size_t n = std::min(block.lines.size(), want.size());
    for (size_t i = 0; i < n; ++i) {
        if (block.lines[i] == want[i]) continue;
        errors.push_back(location(doc, block.first_line + static_cast<int>(i)) +
                         ":\n  expected: \"" + pty::escape(want[i]) + "\"\n     found: \"" +
                         pty::escape(block.lines[i]) + "\"");
        return;
    }
    const int at = block.first_line + static_cast<int>(n);
    if (block.lines.size() < want.size())
        errors.push_back(location(doc, at) + ": the block ends here; expected: \"" +
                         pty::escape(want[n]) + "\"");
    else if (block.lines.size() > want.size())
        errors.push_back(location(doc, at) + ": expected the end of the block, found: \"" +
                         pty::escape(block.lines[n]) + "\"");
}

// Every session block of `program` in the docs against the source's
// rendering; each of the program's own pages must show one.
std::vector<std::string> check_shown(const SessionSource& session, const std::vector<Doc>& docs) {
    std::vector<std::string> errors = session.errors;
    const std::vector<std::string> markdown = render(session, Notation::markdown);
    const std::vector<std::string> roff = render(session, Notation::roff);
    for (const Doc& doc : docs) {
        int shown = 0;
        for (const Block& block : blocks_of(doc)) {
            if (!is_session_block(block) || program_of(block) != session.program) continue;
            ++shown;
            compare(doc, block, doc.notation == Notation::roff ? roff : markdown, errors);
        }
        const std::string page = page_of(session.program);
        if (shown == 0 && starts_with(doc.path, page + "/" + page + "."))
            errors.push_back(doc.path + ": shows no session of " + session.program + " (" +
                             session.path + ")");
    }
    return errors;
}

// Session blocks that name no program with a source, and, in README, code
// blocks that show a program's prompt without the "$" line.
std::vector<std::string> check_sessions_named(const std::vector<Doc>& docs) {
    std::vector<std::string> errors;
    const std::string prompt = strip_trailing_blanks(texts::prompt);
    for (const Doc& doc : docs) {
        for (const Block& block : blocks_of(doc)) {
            if (is_session_block(block)) {
                if (program_of(block).empty())
                    errors.push_back(location(doc, block.first_line) +
                                     ": a session of no program with a session source: \"" +
                                     pty::escape(block.lines.front()) + "\"");
                continue;
            }
            if (doc.notation != Notation::markdown) continue;  // pages: the quote check
            for (size_t i = 0; i < block.lines.size(); ++i)
                if (starts_with(block.lines[i], prompt))
                    errors.push_back(location(doc, block.first_line + static_cast<int>(i)) +
                                     ": a session must start with \"$ <program>\"");
        }
    }
    return errors;
}

// --- Quotes --------------------------------------------------------------

// Where a page has a number's place (an italic word: \fIx\fP).
const std::string number = "\x01";

// The programs' texts as the terminal shows them, a number's place marked.
const std::vector<std::string>& catalogue() {
    using namespace texts;
    static const std::vector<std::string> texts = {
        prompt,
        swapped,
        no_zero,
        press,
        eps_fixed,
        finished,
        waiting,
        received + menu,
        new_bounds,
        input_error + options,
        approx(number),
        menu_at(number),
        root(number),
        progress(number, number),
        sigaction_error,
        // The label that perror writes before the reason.
        sigaction_error.substr(0, sigaction_error.find(':') + 1),
    };
    return texts;
}

// Every line of every text, as it stands.
const std::set<std::string>& catalogue_lines() {
    static const std::set<std::string> lines = [] {
        std::set<std::string> all;
        for (const std::string& text : catalogue())
            for (const std::string& line : split(text, '\n')) all.insert(line);
        return all;
    }();
    return lines;
}

// The Latin words that stand in the texts (Ctrl, eps, C, ...).
const std::set<std::string>& latin_words() {
    static const std::set<std::string> words = [] {
        std::set<std::string> all;
        for (const std::string& text : catalogue())
            for (size_t i = 0; i < text.size();) {
                if (!latin_at(text, i)) {
                    ++i;
                    continue;
                }
                size_t end = i;
                while (end < text.size() && latin_at(text, end)) ++end;
                all.insert(text.substr(i, end - i));
                i = end;
            }
        return all;
    }();
    return words;
}

std::string collapse_blanks(std::string_view text) {
    std::string collapsed;
    for (const char c : text)
        if (c != ' ' || collapsed.empty() || collapsed.back() != ' ') collapsed += c;
    return collapsed;
}

// Roff text as it reads: escapes resolved, font changes dropped, each
// italic word (a placeholder) made a number's place.
std::string roff_text(std::string_view raw) {
    std::string text;
    bool italic = false;
    bool placed = false;  // the current italic word has its mark
    for (size_t i = 0; i < raw.size();) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            const char c = raw[i + 1];
            if (c == 'f' && i + 2 < raw.size()) {
                italic = raw[i + 2] == 'I';
                placed = false;
                i += 3;
            } else if (c == '(' && i + 3 < raw.size()) {
                const std::string_view name = raw.substr(i + 2, 2);
                text += name == "em" ? "—" : name == "mu" ? "×" : "\x02";
                i += 4;
            } else {
                if (c == '-') text += '-';
                if (c == 'e') text += '\\';
                if (c == '~' || c == ' ') text += ' ';
                // \& and \% stand for nothing.
                i += 2;
            }
            continue;
        }
        const size_t n = char_length(raw, i);
        if (italic && raw[i] != ' ') {
            if (!placed) text += number;
            placed = true;
        } else {
            if (italic) placed = false;
            text += raw.substr(i, n);
        }
        i += n;
    }
    return text;
}

// The text of a markdown line as it reads: … leaves something out (a
// number, the rest of a text), and so ends a run.
std::string markdown_text(std::string_view raw) {
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on an
    // in-place replace.
    static constexpr std::string_view ellipsis = "…";
    std::string text;
    size_t from = 0;
    for (size_t at = raw.find(ellipsis); at != std::string_view::npos;
         at = raw.find(ellipsis, from)) {
        text += raw.substr(from, at - from);
        text += '\x02';
        from = at + ellipsis.size();
    }
    text += raw.substr(from);
    return text;
}

// Whether `run` stands in a line of the texts as a piece of it: starting
// and ending between words, and not short of the punctuation that follows.
bool is_piece(const std::string& run, bool collapse) {
    static const std::string trailing = ".:?!)";
    const std::string want = collapse ? collapse_blanks(run) : run;
    for (const std::string& original : catalogue_lines()) {
        const std::string line = collapse ? collapse_blanks(original) : original;
        for (size_t at = line.find(want); at != std::string::npos; at = line.find(want, at + 1)) {
            const size_t end = at + want.size();
            const bool starts_clean = at == 0 || !letter_at(line, char_before(line, at));
            const bool ends_clean =
                end == line.size() ||
                (!letter_at(line, end) && trailing.find(line[end]) == std::string::npos);
            if (starts_clean && ends_clean) return true;
        }
    }
    return false;
}

// The runs of Cyrillic text in `text`: from a Cyrillic letter on, over
// blanks, digits, punctuation and the Latin words that the texts have
// (Ctrl, eps, C, ...), up to a mark (| ` * " « », a quote's place, an
// elision " ..." or …) or another Latin word, less the blanks and the commas, semicolons and
// brackets of the prose around it. Lone letters (С, А, Р named as
// characters) are no quote.
std::vector<std::string> cyrillic_runs(std::string_view text) {
    static const std::string breakers = "|`*\"«»\x02";
    std::vector<std::string> runs;
    size_t i = 0;
    while (i < text.size()) {
        if (!cyrillic_at(text, i)) {
            i += char_length(text, i);
            continue;
        }
        const size_t start = i;
        size_t word = 0;     // letters in the current Cyrillic word
        size_t longest = 0;  // letters in the longest one
        while (i < text.size()) {
            if (cyrillic_at(text, i)) {
                i += char_length(text, i);
                longest = std::max(longest, ++word);
                continue;
            }
            word = 0;
            if (breakers.find(text[i]) != std::string::npos || starts_with(text.substr(i), "“") ||
                starts_with(text.substr(i), "”") || starts_with(text.substr(i), " ..."))
                break;
            if (latin_at(text, i)) {
                size_t stop = i;
                while (stop < text.size() && latin_at(text, stop)) ++stop;
                if (!latin_words().count(std::string(text.substr(i, stop - i)))) break;
                i = stop;
                continue;
            }
            i += char_length(text, i);
        }
        std::string run(text.substr(start, i - start));
        for (;;) {
            const char last = run.empty() ? 'x' : run.back();
            const bool open = run.find('(') != std::string::npos;
            if (last == ' ' || last == ',' || last == ';' || last == '(' || (last == ')' && !open))
                run.pop_back();
            else
                break;
        }
        if (longest >= 2) runs.push_back(run);
    }
    return runs;
}

bool has_cyrillic(std::string_view text) {
    for (size_t i = 0; i < text.size(); i += char_length(text, i))
        if (cyrillic_at(text, i)) return true;
    return false;
}

// A block must be a run of lines of one text. Where it is none, the first
// line at which the closest run departs, with the line that run has there.
std::optional<std::pair<size_t, std::string>> block_mismatch(
    const std::vector<std::string>& block) {
    size_t best = 0;
    std::string best_want = "(no program text has this line)";
    for (const std::string& text : catalogue()) {
        std::vector<std::string> lines = lines_of(text);
        for (std::string& line : lines) line = strip_trailing_blanks(line);
        for (size_t start = 0; start < lines.size(); ++start) {
            size_t k = 0;
            while (k < block.size() && start + k < lines.size() && block[k] == lines[start + k])
                ++k;
            if (k == block.size()) return std::nullopt;
            if (k > best) {
                best = k;
                best_want = start + k < lines.size() ? lines[start + k] : "(the end of the text)";
            }
        }
    }
    return std::make_pair(best, best_want);
}

struct QuoteMarks {
    std::string open, close;
};

// The doc's quotes of the programs' texts.
std::vector<std::string> check_quotes(const Doc& doc) {
    std::vector<std::string> errors;
    const bool roff = doc.notation == Notation::roff;
    const QuoteMarks marks = doc.russian ? QuoteMarks{"«", "»"} : QuoteMarks{"\\(lq", "\\(rq"};
    const auto bad = [&](int line, const std::string& what, const std::string& quote) {
        errors.push_back(location(doc, line) + ": " + what + ": \"" + pty::escape(quote) + "\"");
    };

    // Code blocks: sessions are checked against their sources; in the
    // pages, each other block with Cyrillic in it is a run of lines of one
    // text (the prompt, a menu).
    std::vector<bool> in_block(doc.lines.size() + 1, false);
    std::vector<bool> in_code(doc.lines.size() + 1, false);
    for (const Block& block : blocks_of(doc)) {
        for (size_t k = 0; k < block.lines.size(); ++k) {
            in_block[block.first_line - 1 + k] = is_session_block(block) || roff;
            in_code[block.first_line - 1 + k] = true;
        }
        if (!roff || is_session_block(block)) continue;
        std::vector<std::string> lines;
        for (const std::string& line : block.lines)
            lines.push_back(strip_trailing_blanks(roff_text(line)));
        if (!std::any_of(lines.begin(), lines.end(), [](auto& l) { return has_cyrillic(l); }))
            continue;
        if (auto mismatch = block_mismatch(lines))
            errors.push_back(location(doc, block.first_line + static_cast<int>(mismatch->first)) +
                             ": no program text has this line here\n  expected: \"" +
                             pty::escape(mismatch->second) + "\"\n     found: \"" +
                             pty::escape(lines[mismatch->first]) + "\"");
    }

    for (size_t i = 0; i < doc.lines.size(); ++i) {
        if (in_block[i]) continue;
        const int number_of_line = static_cast<int>(i + 1);
        std::string raw = doc.lines[i];
        if (roff && starts_with(raw, ".\\\"")) continue;  // a comment

        // In the pages every quote is a whole line of a text. A quote may
        // go on over the next lines, which then read as blanks.
        std::string outside;  // the line without its quotes
        if (roff) {
            size_t at = 0;
            for (;;) {
                const size_t open = raw.find(marks.open, at);
                if (open == std::string::npos) {
                    outside += raw.substr(at);
                    break;
                }
                outside += raw.substr(at, open - at) + "\x02";
                size_t close = raw.find(marks.close, open);
                while (close == std::string::npos && i + 1 < doc.lines.size() && !in_code[i + 1]) {
                    raw += " " + doc.lines[++i];
                    close = raw.find(marks.close, open);
                }
                if (close == std::string::npos) {
                    bad(number_of_line, "a quote that does not end", raw.substr(open));
                    break;
                }
                const std::string quote = roff_text(
                    raw.substr(open + marks.open.size(), close - open - marks.open.size()));
                if (!catalogue_lines().count(quote))
                    bad(number_of_line, "a quote that is no whole line of a program's text", quote);
                at = close + marks.close.size();
            }
        } else {
            outside = raw;
        }
        if (doc.russian) continue;  // Russian prose is free

        // Elsewhere in README and the English pages every run of Cyrillic
        // text is a piece of a text. README's prose shows a row of blanks
        // as one, so there they count as one; its code does not.
        if (roff) {
            if (starts_with(outside, ".")) {
                const size_t blank = outside.find(' ');
                outside = blank == std::string::npos ? "" : outside.substr(blank + 1);
            }
            for (const std::string& run : cyrillic_runs(roff_text(outside)))
                if (!is_piece(run, false)) bad(number_of_line, "no program text has this", run);
            continue;
        }
        const std::vector<std::string> parts = split(outside, '`');
        for (size_t k = 0; k < parts.size(); ++k) {
            const bool code = in_code[i] || k % 2 == 1;
            for (const std::string& run : cyrillic_runs(markdown_text(parts[k])))
                if (!is_piece(run, !code)) bad(number_of_line, "no program text has this", run);
        }
    }
    return errors;
}

std::string joined(const std::vector<std::string>& errors) {
    std::string text;
    for (const std::string& e : errors) text += e + "\n";
    return text;
}

// --- Tests ---------------------------------------------------------------

// A test's name from a program's or a doc's name: the file name, with
// every character outside [A-Za-z0-9] made '_' (README_md, rootstep_ru_1).
std::string param_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param.substr(info.param.rfind('/') + 1);
    for (char& c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '_';
    return name;
}

class Sample : public ::testing::TestWithParam<std::string> {};

// The program does what its session shows.
TEST_P(Sample, RunsAsShown) {
    const SessionSource session = session_of(GetParam());
    ASSERT_TRUE(session.errors.empty()) << joined(session.errors);
    ASSERT_EQ(session.program, GetParam()) << session.path << ": the \"$\" line names another";
    replay(session);
}

// README and the pages show the session as its source has it.
TEST_P(Sample, DocsShowIt) {
    const SessionSource session = session_of(GetParam());
    const std::vector<std::string> errors = check_shown(session, all_docs());
    EXPECT_TRUE(errors.empty()) << joined(errors);
}

INSTANTIATE_TEST_SUITE_P(Programs, Sample, ::testing::ValuesIn(programs()), param_name);

// No session block escapes the check.
TEST(Sessions, EveryBlockHasASource) {
    const std::vector<std::string> errors = check_sessions_named(all_docs());
    EXPECT_TRUE(errors.empty()) << joined(errors);
}

class Quotes : public ::testing::TestWithParam<std::string> {};

TEST_P(Quotes, AreTheProgramsTexts) {
    const std::string& path = GetParam();
    const std::vector<std::string> errors = check_quotes(make_doc(path, read_file(path)));
    EXPECT_TRUE(errors.empty()) << joined(errors);
}

INSTANTIATE_TEST_SUITE_P(Docs, Quotes, ::testing::ValuesIn(doc_paths()), param_name);

// The checks themselves, on a small doc with one byte changed.
const char* const fixture_session =
    "# A comment.\n"
    "$ rootstep\n"
    "Введите интервал [a, b] и точность eps: {0 10 1}\n"
    "Текущее приближение: 5.000000\n"
    "Ожидание сигнала Ctrl+C...\n"
    "^C\n"
    "Получен сигнал Ctrl+C\n"
    "\n"
    "Продолжить поиск корня?        (C - продолжить, A - закончить работу программы, R - "
    "начать поиск на другом отрезке):␣\n"
    "{A}\n"
    "Работа программы завершена.\n"
    "% exit 0\n";

TEST(Checker, SessionBlocksRunOrPromptAProgram) {
    EXPECT_TRUE(is_session_block({1, {"$ build/bin/rootstep | tee log", "x"}}));
    EXPECT_TRUE(is_session_block({1, {"$ rootstp", "Введите интервал [a, b] и точность eps: 1"}}));
    EXPECT_FALSE(is_session_block({1, {"$ ./run.sh rootloop", "..."}}));
}

TEST(Checker, NamesTheLineOfAChangedByte) {
    const SessionSource session = parse_session("x.session", fixture_session);
    ASSERT_TRUE(session.errors.empty()) << joined(session.errors);
    const std::vector<std::string> page = render(session, Notation::roff);
    std::string text = ".SH EXAMPLES\n.EX\n";
    for (const std::string& line : page) text += line + "\n";
    text += ".EE\n";
    EXPECT_EQ(joined(check_shown(session, {make_doc("rootstep/rootstep.1", text)})), "");

    // A blank of the eight dropped: line 10 of the page.
    std::string changed = text;
    changed.erase(changed.find("?        (") + 1, 1);
    const auto errors = check_shown(session, {make_doc("rootstep/rootstep.1", changed)});
    ASSERT_EQ(errors.size(), 1u) << joined(errors);
    EXPECT_TRUE(starts_with(errors[0], "rootstep/rootstep.1:10:")) << errors[0];

    // A digit of the approximation, in README's notation: line 4.
    std::string readme = "```\n";
    for (const std::string& line : render(session, Notation::markdown)) readme += line + "\n";
    readme += "```\n";
    readme[readme.find("5.000000")] = '6';
    const auto readme_errors = check_shown(session, {make_doc("README.md", readme)});
    ASSERT_EQ(readme_errors.size(), 1u) << joined(readme_errors);
    EXPECT_TRUE(starts_with(readme_errors[0], "README.md:4:")) << readme_errors[0];
}

TEST(Checker, QuotesAreWholeTextsOrPieces) {
    const auto errors_of = [](const std::string& path, const std::string& text) {
        return joined(check_quotes(make_doc(path, text)));
    };
    EXPECT_EQ(errors_of("p/p.1",
                        "It writes \\(lqКорень уравнения: \\fIx\\fP\\(rq and\n"
                        ".EX\nПродолжить поиск корня?\n\nC \\- продолжить, A \\- закончить "
                        "работу программы, R \\- начать поиск на другом отрезке:\n.EE\n"),
              "");
    EXPECT_TRUE(
        starts_with(errors_of("p/p.1", "one\n\\(lqРабота программы завершена\\(rq\n"), "p/p.1:2:"));
    EXPECT_TRUE(starts_with(errors_of("p/p.ru.1", "«Ожидание сигнала Ctrl+C..»\n"), "p/p.ru.1:1:"));
    EXPECT_TRUE(starts_with(errors_of("p/p.1",
                                      ".EX\nПродолжить поиск корня?       (C \\- продолжить, A "
                                      "\\- закончить работу программы, R \\- начать поиск на "
                                      "другом отрезке):\n.EE\n"),
                            "p/p.1:2:"));
    EXPECT_EQ(errors_of("README.md",
                        "| Текущее приближение: … | the approximation |\n"
                        "the line `Продолжить поиск корня?        (C - ...`\n"),
              "");
    EXPECT_TRUE(
        starts_with(errors_of("README.md", "\n\n| Текущее приближение … | x |\n"), "README.md:3:"));
    EXPECT_TRUE(
        starts_with(errors_of("README.md", "a\n`Работа программы  завершена.`\n"), "README.md:2:"));
}

}  // namespace
