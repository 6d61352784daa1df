// The made docs and the texts the docs quote, checked against their
// sources and the programs.
//
// Each session has one source, <program>/<name>.session, replayed here
// against the built program on a terminal: output byte for byte, echo, exit
// status. <program>/<program>.session is the program's sample, which
// README.md and the program's manual pages show; the lessons
// (docs/lesson.md, docs/lesson.ru.md) show each of the others, both of them.
// scripts/docs.sh writes each session between "session: <name>" markers,
// and makes the picture docs/rootloop.cast and .svg of rootloop's; each
// must be what it writes. No session stands in a doc outside the markers.
// A lesson names functions of the sources (`find_zero()`) and their files
// (`common/step.cpp`): each must be there.
//
// Elsewhere the docs quote the programs' texts (common/messages.h), and a
// quote must be one of them, looked up whole: in the pages a \(lq...\(rq or
// «...» quote is a line of a text (an italic word stands for a number), in
// README.md a `...` code span is (… or a number as the programs write it
// stands for a number), and a code block with Cyrillic in it is a run of
// lines of one text. Cyrillic outside quotes is Russian prose, free only in
// the Russian pages and lesson; a single letter (С, the key) is no quote.
// A lesson quotes as README.md does.
//
// A failure names the file and the line, with the line expected and the one
// found.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "docgen.h"
#include "lab/messages.h"
#include "messages.h"
#include "pty_session.h"
#include "replay.h"
#include "steps.h"
#include "texts.h"

#ifndef SOURCE_DIR
#error "SOURCE_DIR must name the source tree"
#endif
#ifndef BINARY_DIR
#error "BINARY_DIR must name a folder of the build tree"
#endif
#ifndef PROGRAM_LIST
#error "PROGRAM_LIST must list the programs, separated by commas"
#endif

namespace {

using docgen::Doc;
using docgen::Event;
using docgen::Notation;
using docgen::Session;

const std::string regenerate = "run scripts/docs.sh";

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::vector<std::string> programs() {
    std::vector<std::string> list;
    std::string_view all = PROGRAM_LIST;
    for (size_t end; (end = all.find(',')) != std::string_view::npos; all.remove_prefix(end + 1))
        list.emplace_back(all.substr(0, end));
    list.emplace_back(all);
    return list;
}

// The file's text; empty, with a failure, if it cannot be read.
std::string read_source(const std::string& relative) {
    std::string text;
    if (!docgen::read_file(std::string(SOURCE_DIR) + "/" + relative, text))
        ADD_FAILURE() << relative << ": cannot be read from " << SOURCE_DIR;
    return text;
}

// The session source of that name: <program>/<name>.session.
Session session_of(const std::string& name) {
    for (const std::string& path : docgen::find_sources(SOURCE_DIR).sessions)
        if (docgen::session_name(path) == name)
            return docgen::parse_session(path, read_source(path));
    ADD_FAILURE() << "no session source " << name << ".session in " << SOURCE_DIR;
    return {};
}

// The sessions that are no program's sample: the lessons'.
std::vector<std::string> lesson_sessions() {
    const std::vector<std::string> samples = programs();
    std::vector<std::string> names;
    for (const std::string& path : docgen::find_sources(SOURCE_DIR).sessions) {
        const std::string name = docgen::session_name(path);
        if (std::find(samples.begin(), samples.end(), name) == samples.end()) names.push_back(name);
    }
    return names;
}

Doc doc_of(const std::string& path) { return docgen::parse_doc(path, read_source(path)); }

std::string location(const Doc& doc, int line) { return doc.path + ":" + std::to_string(line); }

std::string joined(const std::vector<std::string>& errors) {
    std::string text;
    for (const std::string& e : errors) text += e + "\n";
    return text;
}

// --- Made blocks ---------------------------------------------------------

// Each block of `session` in the docs against what the generator writes
// there, from its first line that differs. A program's sample shows in
// each of the program's own pages (<program>/*.1), but a page that is only
// a link to another (".so", or a symbolic link); any other session in each
// lesson.
std::vector<std::string> check_shown(const Session& session, const std::vector<Doc>& docs) {
    std::vector<std::string> errors = session.errors;
    const bool sample = session.name == session.program;
    for (const Doc& doc : docs) {
        int shown = 0;
        for (const docgen::Block& block : doc.blocks) {
            if (block.name != session.name) continue;
            ++shown;
            const std::vector<std::string> want = docgen::block_lines(session, doc.notation);
            const auto [got, wanted] =
                std::mismatch(block.lines.begin(), block.lines.end(), want.begin(), want.end());
            if (got == block.lines.end() && wanted == want.end()) continue;
            const int line = block.first_line + static_cast<int>(got - block.lines.begin());
            // Appended, not `"\"" + ...`: GCC 12 at -O3 takes that for an
            // overlapping memcpy (-Wrestrict).
            const auto quoted = [](auto at, auto end) {
                if (at == end) return std::string("(the end of the block)");
                std::string text = "\"";
                text += pty::escape(*at);
                text += '"';
                return text;
            };
            errors.push_back(location(doc, line) + ": not what scripts/docs.sh writes from " +
                             session.path + " (" + regenerate +
                             ")\n  expected: " + quoted(wanted, want.end()) +
                             "\n     found: " + quoted(got, block.lines.end()));
        }
        const bool link = (!doc.lines.empty() && starts_with(doc.lines.front(), ".so ")) ||
                          std::filesystem::is_symlink(std::string(SOURCE_DIR) + "/" + doc.path);
        if (sample && shown == 0 && !link && starts_with(doc.path, session.program + "/"))
            errors.push_back(doc.path + ": shows no session of " + session.program +
                             " (mark its place, then " + regenerate + ")");
        const bool lesson = std::find(docgen::lessons.begin(), docgen::lessons.end(), doc.path) !=
                            docgen::lessons.end();
        if (!sample && shown == 0 && lesson)
            errors.push_back(doc.path + ": shows no session " + session.name +
                             " (<!-- session: " + session.name + " -->, then " + regenerate + ")");
    }
    return errors;
}

// A code block: README's between ``` fences, a page's between .EX and .EE.
struct CodeBlock {
    int first_line;  // from 1
    std::vector<std::string> lines;
};

std::vector<CodeBlock> code_blocks(const Doc& doc) {
    const bool roff = doc.notation == Notation::roff;
    std::vector<CodeBlock> blocks;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        if (doc.made[i] || !starts_with(doc.lines[i], roff ? ".EX" : "```")) continue;
        CodeBlock block{static_cast<int>(i + 2), {}};
        for (++i; i < doc.lines.size() && !starts_with(doc.lines[i], roff ? ".EE" : "```"); ++i)
            block.lines.push_back(doc.lines[i]);
        blocks.push_back(block);
    }
    return blocks;
}

const std::string task_prompt = msg_enter_task;

// A session: a block that starts with "$ " and runs a program (its path's
// last part, "$ build/bin/rootstep | tee log"), or shows the task prompt.
bool is_session(const std::vector<std::string>& lines, const std::vector<std::string>& known) {
    if (lines.empty() || !starts_with(lines.front(), "$ ")) return false;
    std::string command = lines.front().substr(2);
    if (starts_with(command, "\\fB")) command = command.substr(3);
    command = command.substr(0, command.find_first_of(" \\"));
    command = command.substr(command.rfind('/') + 1);
    if (std::find(known.begin(), known.end(), command) != known.end()) return true;
    const std::string prompt = task_prompt.substr(0, task_prompt.find_last_not_of(' ') + 1);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return starts_with(line, prompt); });
}

// Markers that do not pair or name no session with a source, and sessions
// outside the markers.
std::vector<std::string> check_markers(const Doc& doc, const std::vector<std::string>& known,
                                       const std::vector<std::string>& names) {
    std::vector<std::string> errors = doc.errors;
    for (const docgen::Block& block : doc.blocks)
        if (std::find(names.begin(), names.end(), block.name) == names.end())
            errors.push_back(location(doc, block.first_line - 1) + ": " + block.name +
                             " has no session source (<program>/" + block.name + ".session)");
    for (const CodeBlock& block : code_blocks(doc))
        if (is_session(block.lines, known))
            errors.push_back(location(doc, block.first_line) +
                             ": a session outside the markers; mark its place and " + regenerate +
                             ": \"" + pty::escape(block.lines.front()) + "\"");
    return errors;
}

// --- Quotes --------------------------------------------------------------

// Where a quote has a number (or another part that varies).
const std::string number = "\x01";

// What the programs write in one go, each %lf a number's place.
const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = [] {
        const auto line = [](const char* text) { return std::string(text) + "\n"; };  // puts
        std::vector<std::string> list = {
            msg_enter_task,
            line(msg_bounds_swapped),
            line(msg_no_zero) + line(msg_press_ctrl_c),
            line(msg_eps_negative),
            fmt_root + line(msg_finished),
            line(msg_waiting),
            fmt_approx,
            line(msg_signal_received) + line(msg_menu),
            fmt_approx_nl + line(msg_menu_title) + line(msg_menu_options),
            msg_input_error + line(msg_menu_options),
            msg_enter_bounds,
            fmt_bounds,
            // perror's label, before the reason.
            std::string(msg_sigaction) + ":",
            // The lab's (lab/messages.h), a %d or a %s a number's place too.
            line(lab::installed_flags_0),
            line(lab::installed_restart),
            line(lab::installed_glibc),
            line(lab::installed_sysv),
            line(lab::usage_interrupted_read),
            line(lab::usage_signal_semantics),
            lab::enter_line,
            lab::handler_ran,
            line(lab::read_eintr),
            line(lab::read_end),
            lab::fmt_read_line,
            line(lab::blocked),
            lab::press_then_enter,
            line(lab::pending_yes),
            line(lab::pending_no),
            line(lab::unblocking),
            lab::fmt_handler_calls,
            line(lab::flag_only),
            lab::enter_line_or_empty,
            lab::fmt_flag_seen,
            lab::fmt_line,
            line(lab::finished),
            lab::fmt_storm_line,
            line(lab::storm_handler),
            lab::fmt_storm_done,
        };
        for (std::string& text : list)
            for (const std::string place : {"%lf", "%d", "%s"})
                for (size_t at; (at = text.find(place)) != std::string::npos;)
                    text.replace(at, place.size(), number);
        return list;
    }();
    return all;
}

const std::set<std::string>& text_lines() {
    static const std::set<std::string> all = [] {
        std::set<std::string> lines;
        for (const std::string& text : texts())
            for (const std::string& line : docgen::lines_of(text)) lines.insert(line);
        return lines;
    }();
    return all;
}

// A letter of the Cyrillic block, U+0400 to U+04FF.
bool cyrillic_at(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    return c >= 0xD0 && c <= 0xD3 && i + 1 < s.size();
}

// A Cyrillic word of two letters or more; a single letter names a key.
bool has_cyrillic_word(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (cyrillic_at(s, i) && i + 3 < s.size() && cyrillic_at(s, i + 2)) return true;
    return false;
}

// Roff text as it reads: escapes resolved, font changes dropped, each
// italic word a number's place.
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
        if (italic && raw[i] != ' ') {
            if (!placed) text += number;
            placed = true;
        } else {
            if (italic) placed = false;
            text += raw[i];
        }
        ++i;
    }
    return text;
}

// A README quote as the texts have it: … and each number as the programs
// write it (-2.500000, inf) a number's place.
std::string markdown_text(std::string_view raw) {
    std::string text;
    for (size_t i = 0; i < raw.size();) {
        if (starts_with(raw.substr(i), "…")) {
            text += number;
            i += std::string_view("…").size();
            continue;
        }
        size_t end = i + (raw[i] == '-');
        while (end < raw.size() && raw[end] >= '0' && raw[end] <= '9') ++end;
        const size_t point = end;
        if (point > i + (raw[i] == '-') && point < raw.size() && raw[point] == '.') {
            ++end;
            while (end < raw.size() && raw[end] >= '0' && raw[end] <= '9') ++end;
            if (end - point == 7) {
                text += number;
                i = end;
                continue;
            }
        }
        text += raw[i++];
    }
    return text;
}

// The lines of a code block must be a run of lines of one text. Where they
// are none, the first line at which the closest run departs.
std::optional<size_t> block_mismatch(const std::vector<std::string>& block) {
    size_t best = 0;
    for (const std::string& text : texts()) {
        std::vector<std::string> lines = docgen::lines_of(text);
        for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
        for (size_t start = 0; start < lines.size(); ++start) {
            size_t k = 0;
            while (k < block.size() && start + k < lines.size() && block[k] == lines[start + k])
                ++k;
            if (k == block.size()) return std::nullopt;
            best = std::max(best, k);
        }
    }
    return best;
}

// The doc's quotes of the programs' texts.
std::vector<std::string> check_quotes(const Doc& doc) {
    std::vector<std::string> errors;
    const bool roff = doc.notation == Notation::roff;
    const bool russian = doc.path.ends_with(".ru.1") || doc.path.ends_with(".ru.md");
    const auto bad = [&](size_t line, const std::string& what, const std::string& quote) {
        errors.push_back(location(doc, static_cast<int>(line + 1)) + ": " + what + ": \"" +
                         pty::escape(quote) + "\"");
    };

    std::vector<bool> in_code = doc.made;
    for (const CodeBlock& block : code_blocks(doc)) {
        // The block, its opening and closing lines too.
        const size_t opening = block.first_line - 2;
        for (size_t k = opening; k < in_code.size() && k <= opening + block.lines.size() + 1; ++k)
            in_code[k] = true;
        std::vector<std::string> lines;
        for (const std::string& raw : block.lines) {
            std::string line = roff ? roff_text(raw) : raw;
            lines.push_back(line.erase(line.find_last_not_of(' ') + 1));
        }
        if (!std::any_of(lines.begin(), lines.end(), [](auto& l) { return has_cyrillic_word(l); }))
            continue;
        if (const auto k = block_mismatch(lines))
            bad(block.first_line - 1 + *k, "no program text goes on with this line", lines[*k]);
    }

    const std::string open = roff ? (russian ? "«" : "\\(lq") : "`";
    const std::string close = roff ? (russian ? "»" : "\\(rq") : "`";
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        if (in_code[i] || starts_with(doc.lines[i], ".\\\"")) continue;  // code, a comment
        const size_t first = i;
        std::string raw = doc.lines[i];
        std::string outside;  // the line without its quotes
        for (size_t at = 0;;) {
            const size_t start = raw.find(open, at);
            if (start == std::string::npos) {
                outside += raw.substr(at);
                break;
            }
            outside += raw.substr(at, start - at);
            // A quote may go on over the next lines, which then read as blanks.
            size_t end = raw.find(close, start + open.size());
            while (end == std::string::npos && i + 1 < doc.lines.size() && !in_code[i + 1]) {
                raw += " " + doc.lines[++i];
                end = raw.find(close, start + open.size());
            }
            if (end == std::string::npos) {
                bad(first, "a quote that does not end", raw.substr(start));
                break;
            }
            const std::string inside = raw.substr(start + open.size(), end - start - open.size());
            const std::string quote = roff ? roff_text(inside) : markdown_text(inside);
            // In the pages every quote is one, but a single character (the
            // key С); in README, a code span with Cyrillic in it.
            const bool checked = roff ? std::count_if(quote.begin(), quote.end(),
                                                      [](char c) { return (c & 0xC0) != 0x80; }) > 1
                                      : has_cyrillic_word(quote);
            if (checked && !text_lines().count(quote))
                bad(first, "a quote that is no line of a program's text", quote);
            at = end + close.size();
        }
        if (!russian && has_cyrillic_word(roff ? roff_text(outside) : outside))
            bad(first, "Cyrillic outside a quote of a program's text", outside);
    }
    return errors;
}

// --- Names of the sources ------------------------------------------------

// The source files of the programs, of common/ and of the lab.
std::vector<std::string> source_files() {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::vector<std::string> folders = programs();
    folders.push_back("common");
    folders.push_back(docgen::lab);
    for (const std::string& folder : folders) {
        std::error_code error;
        for (const fs::directory_entry& entry :
             fs::directory_iterator(fs::path(SOURCE_DIR) / folder, error))
            if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h")
                files.push_back(folder + "/" + entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `source` defines the function `name`: a line, not indented, that
// names it before its parameters and does not end in ";" (a declaration).
bool defines(const std::string& source, const std::string& name) {
    for (const std::string& line : docgen::lines_of(source)) {
        if (line.empty() || line[0] == ' ' || line[0] == '/' || line[0] == '#') continue;
        if (line.back() == ';') continue;
        for (size_t at = line.find(name + "("); at != std::string::npos;
             at = line.find(name + "(", at + 1))
            if (at == 0 || !identifier_char(line[at - 1])) return true;
    }
    return false;
}

// In a lesson, a code span `name()` names a function that the sources
// define, and one like `common/step.cpp` a source file that is there.
std::vector<std::string> check_names(const Doc& doc) {
    const std::vector<std::string> files = source_files();
    std::vector<std::string> sources;
    for (const std::string& file : files) sources.push_back(read_source(file));
    std::vector<std::string> errors;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        if (doc.made[i]) continue;
        const std::string& line = doc.lines[i];
        for (size_t start = line.find('`'); start != std::string::npos;) {
            const size_t end = line.find('`', start + 1);
            if (end == std::string::npos) break;
            const std::string span = line.substr(start + 1, end - start - 1);
            start = line.find('`', end + 1);
            const bool call = span.size() > 2 && span.ends_with("()") &&
                              std::all_of(span.begin(), span.end() - 2, identifier_char);
            const bool file = span.find('/') != std::string::npos &&
                              (span.ends_with(".cpp") || span.ends_with(".h")) &&
                              span.find(' ') == std::string::npos;
            if (call) {
                const std::string name = span.substr(0, span.size() - 2);
                if (std::none_of(sources.begin(), sources.end(),
                                 [&](const std::string& text) { return defines(text, name); }))
                    errors.push_back(location(doc, static_cast<int>(i + 1)) +
                                     ": no source of the programs defines " + span);
            } else if (file && std::find(files.begin(), files.end(), span) == files.end()) {
                errors.push_back(location(doc, static_cast<int>(i + 1)) + ": no source file " +
                                 span);
            }
        }
    }
    return errors;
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

std::vector<Doc> all_docs() {
    std::vector<Doc> docs;
    for (const std::string& path : docgen::find_sources(SOURCE_DIR).docs)
        docs.push_back(doc_of(path));
    return docs;
}

class Sample : public ::testing::TestWithParam<std::string> {};

// The program does what its session shows, held where a press must land:
// the fast and exact check.
TEST_P(Sample, RunsAsShown) {
    const Session session = session_of(GetParam());
    ASSERT_TRUE(session.errors.empty()) << joined(session.errors);
    // A program's session runs it; a lab's session one of the lab's,
    // lab/<program>.cpp, perhaps with arguments.
    const std::string folder = session.path.substr(0, session.path.find('/'));
    const std::string command = session.program.substr(0, session.program.find(' '));
    if (folder == docgen::lab)
        ASSERT_TRUE(std::filesystem::exists(std::string(SOURCE_DIR) + "/lab/" + command + ".cpp"))
            << session.path << ": the \"$\" line names no program of the lab";
    else
        ASSERT_EQ(session.program, folder)
            << session.path << ": the \"$\" line names another program than its folder's";
    std::string bash;
    if (const std::string why = docreplay::why_not_replayed(session, bash); !why.empty())
        GTEST_SKIP() << why;
    EXPECT_TRUE(docreplay::replay(session, bash, docreplay::Mode::held));
}

class ByHand : public ::testing::TestWithParam<std::string> {};

// A hand's delay: docreplay::hand_delay, or ROOTFIND_HAND_DELAY_MS (600, say,
// for a slower hand).
std::chrono::milliseconds hand_delay() {
    const char* ms = std::getenv("ROOTFIND_HAND_DELAY_MS");
    return ms && *ms ? std::chrono::milliseconds(std::atoi(ms)) : docreplay::hand_delay;
}

// A hand can type the session: replayed without holds at the programs' own
// pace (rootloop_slow's ten seconds as one), each key pressed a hand's
// delay after the output before it, where the program has written all the
// session shows and waits; the whole screen as the session shows it, echo
// on where a key shows and off where it does not.
TEST_P(ByHand, TypedAsShown) {
    const Session session = session_of(GetParam());
    ASSERT_TRUE(session.errors.empty()) << joined(session.errors);
    std::string bash;
    if (const std::string why = docreplay::why_not_replayed(session, bash); !why.empty())
        GTEST_SKIP() << why;
    EXPECT_TRUE(docreplay::replay(session, bash, docreplay::Mode::by_hand, hand_delay()));
}

// The sessions' names, those of programs that pause apart: at their own
// pace they take seconds, and are labelled long.
std::vector<std::string> session_names(bool pausing) {
    std::vector<std::string> names;
    for (const std::string& path : docgen::find_sources(SOURCE_DIR).sessions) {
        const Session session = docgen::parse_session(path, read_source(path));
        if ((docreplay::fast_clock_factor(session.program) > 0) == pausing)
            names.push_back(session.name);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(Quick, ByHand, ::testing::ValuesIn(session_names(false)), param_name);
INSTANTIATE_TEST_SUITE_P(Pausing, ByHand, ::testing::ValuesIn(session_names(true)), param_name);

// README and the pages show the session as scripts/docs.sh writes it.
TEST_P(Sample, DocsShowIt) {
    const std::vector<std::string> errors = check_shown(session_of(GetParam()), all_docs());
    EXPECT_TRUE(errors.empty()) << joined(errors);
}

INSTANTIATE_TEST_SUITE_P(Programs, Sample, ::testing::ValuesIn(programs()), param_name);
INSTANTIATE_TEST_SUITE_P(Lesson, Sample, ::testing::ValuesIn(lesson_sessions()), param_name);

// No session block escapes the check, and no two sources share a name.
TEST(Sessions, EveryBlockHasASource) {
    const docgen::Sources sources = docgen::find_sources(SOURCE_DIR);
    std::vector<std::string> names;
    std::vector<std::string> errors;
    for (const std::string& path : sources.sessions) {
        const std::string name = docgen::session_name(path);
        if (std::find(names.begin(), names.end(), name) != names.end())
            errors.push_back(path + ": another session source has the name " + name);
        names.push_back(name);
    }
    // The programs a session may start: the six, and the lab's, lab/<name>.cpp.
    std::vector<std::string> known = sources.programs;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(SOURCE_DIR) + "/" + docgen::lab))
        if (entry.path().extension() == ".cpp") known.push_back(entry.path().stem().string());
    for (const Doc& doc : all_docs())
        for (const std::string& error : check_markers(doc, known, names)) errors.push_back(error);
    EXPECT_TRUE(errors.empty()) << joined(errors);
}

// The session sources this build was made for.
const std::vector<std::string> built_sessions = {
#include "docs_sessions.inc"
};

// A session source added since the build has no tests of its own yet: the
// next build finds it, with no configure by hand.
TEST(Sessions, EachIsKnownToTheBuild) {
    for (const std::string& path : docgen::find_sources(SOURCE_DIR).sessions)
        EXPECT_NE(std::find(built_sessions.begin(), built_sessions.end(), path),
                  built_sessions.end())
            << path << " is new since docs_test was built: build again (cmake --build), "
            << "which finds it and its tests";
}

// What the recorder takes down, written in the notation, is the source
// byte for byte where it records the same: so recording a committed source
// again changes nothing while the program does what it shows.
TEST(Recorder, WritesEachSourceAsItStands) {
    for (const std::string& path : docgen::find_sources(SOURCE_DIR).sessions) {
        const std::string text = read_source(path);
        std::string error;
        EXPECT_EQ(docgen::write_session(docgen::parse_session(path, text), error), text)
            << path << ": " << error;
    }
}

// Sources of keys for committed sessions, by the session's name.
const std::map<std::string, std::string>& keys_of() {
    static const std::map<std::string, std::string> keys = {
        {"task_corrected", "{10 0 -1}\n^C\n{A}\n"},
        {"held_in_menu", "{0 10 1}\n^C\n^C{C}\n{A}\n"},
        // Typed at a shell, whose quiet the recorder sees: the prompt
        // says where the press lands, once the program has started.
        {"too_early", texts::prompt + "^C\n$ {echo $?}\n"},
    };
    return keys;
}

std::vector<std::string> keyed_sessions() {
    std::vector<std::string> names;
    for (const auto& [name, keys] : keys_of()) names.push_back(name);
    return names;
}

class Recorded : public ::testing::TestWithParam<std::string> {};

// A source of keys, with the head of a committed one, recorded: the
// committed source, byte for byte, and once more the same.
TEST_P(Recorded, FromItsKeys) {
    const Session committed = session_of(GetParam());
    std::string text;
    for (const std::string& line : committed.head) text += line + "\n";
    text += keys_of().at(GetParam());
    for (int round = 1; round <= 2; ++round) {
        const Session session = docgen::parse_session(committed.path, text, true);
        ASSERT_TRUE(session.errors.empty()) << joined(session.errors);
        std::string bash;
        if (const std::string why = docreplay::why_not_replayed(session, bash); !why.empty())
            GTEST_SKIP() << why;
        Session recorded;
        ASSERT_TRUE(docreplay::replay(session, bash, docreplay::Mode::record, docreplay::hand_delay,
                                      &recorded));
        std::string error;
        text = docgen::write_session(recorded, error);
        EXPECT_EQ(text, read_source(committed.path))
            << committed.path << ", recorded from its keys (round " << round << "): " << error;
    }
}

INSTANTIATE_TEST_SUITE_P(Recorder, Recorded, ::testing::ValuesIn(keyed_sessions()), param_name);

// Where a key lands only after more output than the source shows, it is
// refused, naming the key's line: here the waiting message comes right
// after the approximation, and a press on seeing that lands after it.
TEST(Recorder, RefusesWhatAHandCannotType) {
    std::string approx = fmt_approx;
    approx.replace(approx.find("%lf"), 3, "5.000000");
    const Session late = docgen::parse_session("rootstep/late.session",
                                               "$ rootstep\n{0 10 1}\n" + approx + "^C\n", true);
    Session recorded;
    const ::testing::AssertionResult refused =
        docreplay::replay(late, "", docreplay::Mode::record, docreplay::hand_delay, &recorded);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(
        starts_with(refused.message(), "rootstep/late.session:4: a hand cannot press it there"))
        << refused.message();
}

class Quotes : public ::testing::TestWithParam<std::string> {};

TEST_P(Quotes, AreTheProgramsTexts) {
    const std::vector<std::string> errors = check_quotes(doc_of(GetParam()));
    EXPECT_TRUE(errors.empty()) << joined(errors);
}

INSTANTIATE_TEST_SUITE_P(Docs, Quotes, ::testing::ValuesIn(docgen::find_sources(SOURCE_DIR).docs),
                         param_name);

class Lesson : public ::testing::TestWithParam<std::string> {};

// The functions and files a lesson names are the sources'.
TEST_P(Lesson, NamesWhatTheSourcesHold) {
    const std::vector<std::string> errors = check_names(doc_of(GetParam()));
    EXPECT_TRUE(errors.empty()) << joined(errors);
}

INSTANTIATE_TEST_SUITE_P(Docs, Lesson, ::testing::ValuesIn(docgen::lessons), param_name);

// The picture: the asciicast is what scripts/docs.sh writes from the
// session, and the SVG what termtosvg renders of it, rendered anew here.
TEST(Picture, CastIsMadeFromTheSession) {
    for (const std::string& program : docgen::pictured) {
        const Session session = session_of(program);
        ASSERT_TRUE(session.errors.empty()) << joined(session.errors);
        const std::string path = "docs/" + program + ".cast";
        const std::vector<std::string> want = docgen::lines_of(docgen::render_cast(session));
        const std::vector<std::string> got = docgen::lines_of(read_source(path));
        const auto [found, expected] =
            std::mismatch(got.begin(), got.end(), want.begin(), want.end());
        if (found == got.end() && expected == want.end()) continue;
        ADD_FAILURE() << path << ":" << found - got.begin() + 1
                      << ": not what scripts/docs.sh writes from " << session.path << " ("
                      << regenerate << ")\n  expected: "
                      << (expected == want.end() ? "(the end)" : pty::escape(*expected))
                      << "\n     found: "
                      << (found == got.end() ? "(the end)" : pty::escape(*found));
    }
}

TEST(Picture, SvgIsTheCastRendered) {
    std::string why_not;
    if (!docgen::termtosvg_usable(why_not)) GTEST_SKIP() << why_not;
    const std::string folder = std::string(BINARY_DIR) + "/docs";
    std::filesystem::create_directories(folder);
    for (const std::string& program : docgen::pictured) {
        const std::string cast = folder + "/" + program + ".cast";
        const std::string svg = folder + "/" + program + ".svg";
        ASSERT_TRUE(docgen::write_file(cast, docgen::render_cast(session_of(program))));
        const std::string error = docgen::render_svg(cast, svg, folder + "/termtosvg.log");
        ASSERT_EQ(error, "");
        std::string made;
        ASSERT_TRUE(docgen::read_file(svg, made)) << svg;
        const std::string committed = read_source("docs/" + program + ".svg");
        // Lines as they stand: a picture's lines are long.
        const std::vector<std::string> want = docgen::lines_of(made);
        const std::vector<std::string> got = docgen::lines_of(committed);
        const auto [found, expected] =
            std::mismatch(got.begin(), got.end(), want.begin(), want.end());
        EXPECT_TRUE(found == got.end() && expected == want.end())
            << "docs/" << program << ".svg:" << found - got.begin() + 1
            << ": not what termtosvg renders of " << program << "/" << program << ".session ("
            << regenerate << "; the rendering is " << svg << ")";
    }
}

// A character as UTF-8.
std::string utf8(unsigned code) {
    std::string bytes;
    if (code < 0x80) return std::string(1, static_cast<char>(code));
    const int tail = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;  // bytes after the first
    const unsigned lead[] = {0, 0xC0, 0xE0, 0xF0};
    bytes += static_cast<char>(lead[tail] | (code >> (6 * tail)));
    for (int k = tail - 1; k >= 0; --k)
        bytes += static_cast<char>(0x80 | ((code >> (6 * k)) & 0x3F));
    return bytes;
}

// The text of an SVG's element content: tags dropped, character references
// (&#1042; &#x412;) and the XML entities resolved; anything else as it is.
std::string svg_text(std::string_view raw) {
    static const std::map<std::string_view, char> named = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    std::string text;
    for (size_t i = 0; i < raw.size();) {
        if (raw[i] == '<') {
            const size_t end = raw.find('>', i);
            i = end == std::string_view::npos ? raw.size() : end + 1;
            continue;
        }
        const size_t end = raw[i] == '&' ? raw.find(';', i) : std::string_view::npos;
        const std::string_view name =
            end == std::string_view::npos ? "" : raw.substr(i + 1, end - i - 1);
        const bool hex = starts_with(name, "#x");
        const std::string_view digits = name.substr(std::min<size_t>(hex ? 2 : 1, name.size()));
        unsigned code = 0;
        const auto [stop, fault] =
            std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        if (const auto found = named.find(name); found != named.end()) {
            text += found->second;
        } else if (starts_with(name, "#") && !digits.empty() && fault == std::errc() &&
                   stop == digits.data() + digits.size() && code <= 0x10FFFF) {
            text += utf8(code);
        } else {
            text += raw[i++];
            continue;
        }
        i = end + 1;
    }
    return text;
}

// The lines that termtosvg's first frame shows, from the top, no line
// ending in a blank; a viewer that does not animate shows that frame.
std::vector<std::string> first_frame(const std::string& svg) {
    std::vector<std::string> lines;
    const size_t view = svg.find("<g id=\"screen_view\"><g>");
    if (view == std::string::npos) return lines;
    const size_t end = svg.find("</g>", view);
    const std::string frame = svg.substr(view, end - view);
    for (size_t at = 0; (at = frame.find("xlink:href=\"#", at)) != std::string::npos;) {
        at += 13;
        const std::string id = frame.substr(at, frame.find('"', at) - at);
        const size_t def = svg.find("<g id=\"" + id + "\">");
        if (def == std::string::npos) continue;
        const size_t start = svg.find('>', def) + 1;
        std::string line =
            svg_text(std::string_view(svg).substr(start, svg.find("</g>", start) - start));
        lines.push_back(line.erase(line.find_last_not_of(' ') + 1));
    }
    return lines;
}

// What a viewer that does not animate shows of the picture is the whole
// session, down to its root line and the shell's prompt after it: every
// line of the session that is not blank, in order.
TEST(Picture, StillShowsTheWholeSession) {
    for (const std::string& program : docgen::pictured) {
        std::vector<std::string> want;
        for (const std::string& line : docgen::render(session_of(program), Notation::markdown))
            if (!line.empty()) want.push_back(line);
        want.push_back("$");
        const std::vector<std::string> got = first_frame(read_source("docs/" + program + ".svg"));
        const auto [found, expected] =
            std::mismatch(got.begin(), got.end(), want.begin(), want.end());
        EXPECT_TRUE(found == got.end() && expected == want.end())
            << "docs/" << program << ".svg: its first frame, line " << found - got.begin() + 1
            << ", is not the whole session (" << regenerate
            << ")\n  expected: " << (expected == want.end() ? "(the end)" : pty::escape(*expected))
            << "\n     found: " << (found == got.end() ? "(the end)" : pty::escape(*found));
    }
}

// The checks themselves, on a small doc with one byte changed.
const char* const fixture_session =
    "# A comment.\n"
    "$ rootstep\n"
    "Введите интервал [a, b] и точность eps: {0 10 1}\n"
    "Текущее приближение: 5.000000\n"
    "Ожидание сигнала Ctrl+C...\n"
    "% pause 1.5\n"
    "^C\n"
    "Получен сигнал Ctrl+C\n"
    "\n"
    "Продолжить поиск корня?        (C - продолжить, A - закончить работу программы, R - "
    "начать поиск на другом отрезке):␣\n"
    "{A}\n"
    "Работа программы завершена.\n"
    "% exit 0\n";

TEST(Checker, SessionBlocksRunOrPromptAProgram) {
    const std::vector<std::string> known = {"rootstep"};
    EXPECT_TRUE(is_session({"$ build/bin/rootstep | tee log", "x"}, known));
    EXPECT_TRUE(is_session({"$ \\fBrootstep\\fP"}, known));
    EXPECT_TRUE(is_session({"$ rootstp", "Введите интервал [a, b] и точность eps: 1"}, known));
    EXPECT_FALSE(is_session({"$ ./run.sh rootloop", "..."}, known));
    const Doc doc = docgen::parse_doc("p/p.1", ".SH EXAMPLES\n.EX\n$ \\fBrootstep\\fP\n.EE\n");
    EXPECT_TRUE(
        starts_with(joined(check_markers(doc, known, known)), "p/p.1:3: a session outside"));
}

TEST(Checker, NamesTheLineOfAChangedByte) {
    const Session session = docgen::parse_session("rootstep/rootstep.session", fixture_session);
    ASSERT_TRUE(session.errors.empty()) << joined(session.errors);
    const std::vector<Session> sessions = {session};
    const std::string page = docgen::generate(
        docgen::parse_doc("rootstep/rootstep.1",
                          ".SH EXAMPLES\n.\\\" session: rootstep\n.\\\" end session: rootstep\n"),
        sessions);
    EXPECT_EQ(joined(check_shown(session, {docgen::parse_doc("rootstep/rootstep.1", page)})), "");

    // A blank of the eight dropped: line 11 of the page.
    std::string changed = page;
    changed.erase(changed.find("?        (") + 1, 1);
    auto errors = check_shown(session, {docgen::parse_doc("rootstep/rootstep.1", changed)});
    ASSERT_EQ(errors.size(), 1u) << joined(errors);
    EXPECT_TRUE(starts_with(errors[0], "rootstep/rootstep.1:11: not what scripts/docs.sh writes"))
        << errors[0];

    // A digit of the approximation, in README's notation: line 6.
    std::string readme = docgen::generate(
        docgen::parse_doc("README.md",
                          "Text.\n<!-- session: rootstep -->\n<!-- end session: rootstep -->\n"),
        sessions);
    readme[readme.find("5.000000")] = '6';
    errors = check_shown(session, {docgen::parse_doc("README.md", readme)});
    ASSERT_EQ(errors.size(), 1u) << joined(errors);
    EXPECT_TRUE(starts_with(errors[0], "README.md:6:")) << errors[0];

    // A page that no longer shows it, and one that is a link to another.
    errors = check_shown(session, {docgen::parse_doc("rootstep/rootstep.ru.1", ".SH X\n")});
    EXPECT_EQ(errors.size(), 1u) << joined(errors);
    EXPECT_TRUE(
        check_shown(session, {docgen::parse_doc("rootstep/b.1", ".so man1/a.1\n")}).empty());

    // Markers that do not pair.
    EXPECT_EQ(docgen::parse_doc("a.md", "<!-- session: rootstep -->\n```\n").errors.size(), 1u);
    EXPECT_EQ(
        docgen::parse_doc("a.md", "<!-- session: a -->\n<!-- end session: b -->\n").errors.size(),
        1u);
}

// The picture's pace: the pause of the source, the beat and keys of a typed
// line, ^C where Ctrl+C is pressed, the terminal's line ends. It opens on
// the whole session, which a viewer that does not animate shows, and plays
// it from a blank screen four seconds later.
TEST(Checker, CastKeepsThePace) {
    const std::string cast =
        docgen::render_cast(docgen::parse_session("x.session", fixture_session));
    const std::vector<std::string> lines = docgen::lines_of(cast);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "{\"version\": 2, \"width\": 118, \"height\": 12}");
    EXPECT_TRUE(starts_with(lines[1],
                            "[0.000, \"o\", \"$ rootstep\\r\\nВведите интервал [a, b] и "
                            "точность eps: 0 10 1\\r\\nТекущее приближение: 5.000000"))
        << lines[1];
    EXPECT_TRUE(lines[1].ends_with("\\r\\nA\\r\\nРабота программы завершена.\\r\\n$ \"]"))
        << lines[1];
    EXPECT_EQ(lines[2], "[4.000, \"o\", \"\\u001bc$ \"]");
    EXPECT_NE(cast.find("[6.600, \"o\", \"\\r\\nТекущее приближение: 5.000000\\r\\n"
                        "Ожидание сигнала Ctrl+C...\\r\\n\"]\n[8.100, \"o\", \"^C\\r\\n"),
              std::string::npos)
        << cast;
}

// A picture's first frame, as termtosvg lays it out: the lines its first
// group of the screen's view uses, references resolved, later frames not.
TEST(Checker, FirstFrameOfAPicture) {
    const std::string svg =
        "<defs><g id=\"g1\"><text x=\"0\">$ a</text><text x=\"8\"> </text></g>"
        "<g id=\"g2\"><text>&#1050;&amp;&#x41B;&#128512;&bogus; </text></g>"
        "<g id=\"g3\"><text>later</text></g></defs>"
        "<g id=\"screen_view\"><g><rect x=\"8\"/><use xlink:href=\"#g1\" y=\"0\"/>"
        "<use xlink:href=\"#g2\" y=\"17\"/></g><g><use xlink:href=\"#g3\" y=\"340\"/></g></g>";
    EXPECT_EQ(first_frame(svg), (std::vector<std::string>{"$ a", "К&Л😀&bogus;"}));
    EXPECT_TRUE(first_frame("<g id=\"g1\"/>").empty());
}

// A session typed at a shell: "$ {command}" lines make it one, ^Z is a
// press there and nowhere else; the docs show both as the terminal does.
TEST(Checker, ReadsShellSessionsAndCtrlZ) {
    // The two-key menu's choices, as a source writes them.
    std::string menu = msg_menu_options;
    menu = menu.substr(1, menu.size() - 2) + "␣\n";
    const Session shell = docgen::parse_session(
        "rootloop/x.session", "# A comment.\n$ rootloop\n" + menu +
                                  "^Z\n[1]+  Stopped                 rootloop\n$ {fg}\nrootloop\n"
                                  "% unseen C\n% exit 0\n");
    ASSERT_TRUE(shell.errors.empty()) << joined(shell.errors);
    EXPECT_TRUE(shell.shell);
    EXPECT_EQ(shell.name, "x");
    ASSERT_GE(shell.events.size(), 3u);
    EXPECT_EQ(shell.events[1].kind, Event::Kind::CtrlZ);
    EXPECT_EQ(shell.events[1].line, 4);
    const std::vector<std::string> shown = docgen::render(shell, Notation::markdown);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[2], "^Z");
    EXPECT_EQ(shown[4], "$ fg");

    // Pressed while echo is off: the terminal shows nothing for it, in the
    // docs and in the picture alike; the source writes it back as it was.
    const std::string unseen_source = "# A comment.\n$ rootloop\n" + menu +
                                      "% unseen ^Z\n\n[1]+  Stopped                 rootloop\n"
                                      "$ {fg}\nrootloop\n% unseen ^C\n% exit 0\n";
    const Session unseen = docgen::parse_session("rootloop/z.session", unseen_source);
    ASSERT_TRUE(unseen.errors.empty()) << joined(unseen.errors);
    ASSERT_GE(unseen.events.size(), 2u);
    EXPECT_EQ(unseen.events[1].kind, Event::Kind::CtrlZ);
    EXPECT_FALSE(unseen.events[1].shown);
    const std::vector<std::string> blank = docgen::render(unseen, Notation::markdown);
    ASSERT_EQ(blank.size(), 6u);
    EXPECT_EQ(blank[2], "");
    EXPECT_EQ(blank[5], "rootloop");
    const std::string cast = docgen::render_cast(unseen);
    EXPECT_EQ(cast.find("^Z"), std::string::npos) << cast;
    EXPECT_EQ(cast.find("^C"), std::string::npos) << cast;
    std::string error;
    EXPECT_EQ(docgen::write_session(unseen, error), unseen_source) << error;
    EXPECT_FALSE(docgen::parse_session("rootloop/u.session", "$ rootloop\n% unseen ^Z\n% exit 0\n")
                     .errors.empty());

    const Session direct =
        docgen::parse_session("rootloop/y.session", "$ rootloop\n" + menu + "^Z\n% exit 0\n");
    EXPECT_FALSE(direct.shell);
    ASSERT_EQ(direct.errors.size(), 1u) << joined(direct.errors);
    EXPECT_TRUE(starts_with(direct.errors[0], "rootloop/y.session:3: ^Z")) << direct.errors[0];
}

// The replay holds after the waiting message and after a whole line that a
// Ctrl+C follows, where no other line holds it; never after a prompt.
TEST(Checker, HoldsWhereAPressMustLand) {
    const std::string waiting = msg_waiting;
    const auto held = [](const std::string& body) {
        return docreplay::held_lines(
            docgen::parse_session("rootloop/x.session", "$ rootloop\n" + body));
    };
    using Lines = std::vector<std::string>;
    EXPECT_EQ(held("1.000000 2.000000\n^C\n% exit 0\n"), (Lines{waiting, "1.000000 2.000000"}));
    // Once more, elsewhere: a hold there would wait for a press that never comes.
    EXPECT_EQ(held("1.000000 2.000000\n^C\n11.000000 2.000000\n% exit 0\n"), Lines{waiting});
    EXPECT_EQ(held("Введите интервал [a, b] и точность eps: ^C\n% exit 0\n"), Lines{waiting});
    EXPECT_EQ(held(waiting + "\n^C\n" + waiting + "\n% exit 0\n"), Lines{waiting});
}

// A lesson's session shows in both lessons; the samples need not.
TEST(Checker, LessonsShowEachOfTheirSessions) {
    const Session lesson = docgen::parse_session("rootstep/x.session", fixture_session);
    ASSERT_TRUE(lesson.errors.empty()) << joined(lesson.errors);
    const std::string marked = "Text.\n<!-- session: x -->\n<!-- end session: x -->\n";
    const std::string made =
        docgen::generate(docgen::parse_doc("docs/lesson.md", marked), {lesson});
    const std::vector<Doc> both = {docgen::parse_doc("docs/lesson.md", made),
                                   docgen::parse_doc("docs/lesson.ru.md", made)};
    EXPECT_EQ(joined(check_shown(lesson, both)), "");
    const std::vector<std::string> errors =
        check_shown(lesson, {both[0], docgen::parse_doc("docs/lesson.ru.md", "Текст.\n")});
    ASSERT_EQ(errors.size(), 1u) << joined(errors);
    EXPECT_TRUE(starts_with(errors[0], "docs/lesson.ru.md: shows no session x")) << errors[0];
    const Session sample = docgen::parse_session("rootstep/rootstep.session", fixture_session);
    EXPECT_EQ(joined(check_shown(sample, {docgen::parse_doc("docs/lesson.md", "Text.\n")})), "");
}

// A function or a file that the sources do not hold, on its line.
TEST(Checker, LessonNamesWhatTheSourcesHold) {
    const auto errors_of = [](const std::string& text) {
        return joined(check_names(docgen::parse_doc("docs/lesson.md", text)));
    };
    EXPECT_EQ(errors_of("`find_zero()` in `common/step.cpp`, `main()`, `sigaction(2)`, `fg`\n"),
              "");
    EXPECT_TRUE(starts_with(errors_of("a\n`find_zeros()`\n"), "docs/lesson.md:2: no source"));
    EXPECT_TRUE(starts_with(errors_of("`common/steps.cpp`\n"), "docs/lesson.md:1: no source file"));
    // Declared, but defined nowhere.
    EXPECT_FALSE(defines("void find_zero();\n", "find_zero"));
    EXPECT_TRUE(defines("void find_zero() {\n", "find_zero"));
    EXPECT_FALSE(defines("void find_zero_x() {\n", "find_zero"));
}

TEST(Checker, QuotesAreProgramLines) {
    const auto errors_of = [](const std::string& path, const std::string& text) {
        return joined(check_quotes(docgen::parse_doc(path, text)));
    };
    EXPECT_EQ(errors_of("p/p.1",
                        "It writes \\(lqКорень уравнения: \\fIx\\fP\\(rq and\n"
                        ".EX\nПродолжить поиск корня?\n\nC \\- продолжить, A \\- закончить "
                        "работу программы, R \\- начать поиск на другом отрезке:\n.EE\n"
                        "The key \\(lqС\\(rq, \\(lqsigaction:\\(rq.\n"),
              "");
    EXPECT_TRUE(
        starts_with(errors_of("p/p.1", "one\n\\(lqРабота программы завершена\\(rq\n"), "p/p.1:2:"));
    EXPECT_TRUE(starts_with(errors_of("p/p.ru.1", "«Ожидание сигнала Ctrl+C..»\n"), "p/p.ru.1:1:"));
    EXPECT_TRUE(starts_with(errors_of("p/p.1",
                                      ".EX\nПродолжить поиск корня?       (C \\- продолжить, A "
                                      "\\- закончить работу программы, R \\- начать поиск на "
                                      "другом отрезке):\n.EE\n"),
                            "p/p.1:2:"));
    EXPECT_TRUE(starts_with(errors_of("p/p.1", "a\nIt writes Работа программы.\n"), "p/p.1:2:"));
    EXPECT_TRUE(starts_with(errors_of("p/p.1", "\\(lqsigaction\\(rq\n"), "p/p.1:1:"));
    EXPECT_EQ(errors_of("p/p.ru.1", "Программа пишет «Корень уравнения: \\fIx\\fP».\n"), "");
    EXPECT_EQ(errors_of("README.md",
                        "| `Текущее приближение: …` | the approximation |\n"
                        "| `Корень уравнения: 15.937500` | the root |\n"
                        "| `Введите новые значения границ a и b: ` | R |\n"),
              "");
    EXPECT_TRUE(starts_with(errors_of("README.md", "\n\n| `Текущее приближение …` | x |\n"),
                            "README.md:3:"));
    EXPECT_TRUE(
        starts_with(errors_of("README.md", "a\n`Работа программы  завершена.`\n"), "README.md:2:"));
    EXPECT_TRUE(starts_with(errors_of("README.md", "a\nb Работа программы\n"), "README.md:2:"));
}

}  // namespace
