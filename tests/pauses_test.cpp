// The docs' words about how long a pause lasts, checked against the
// programs' own lengths (common/pauses.h).
//
// A duration is a number and a word for seconds: "a second", "one second",
// "ten seconds", "ten-second", "10 seconds", «секунду», «одну секунду»,
// «десять секунд», «десяти секунд», «десятисекундная»; an ordinal ("the
// third second", «на третьей секунде») is a moment, no duration, and so is
// "a second" before a noun ("a second time", "a second Ctrl+C"). Each
// duration is about the program named last before it in its clause (up to
// a ';' or a sentence's end), else in its sentence, else, in a manual page,
// about the page's program; it must be that program's pause, times the
// passes where the clause counts them before it ("four passes (forty
// seconds)"). A duration that no program is named for must be one of the
// known pauses. The session blocks and code blocks are the programs' and
// the shell's, and are left out.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pauses.h"

#ifndef SOURCE_DIR
#error "SOURCE_DIR must name the source tree"
#endif
#ifndef PROGRAM_LIST
#error "PROGRAM_LIST must list the programs, separated by commas"
#endif
#ifndef GUIDE_LIST
#error "GUIDE_LIST must list the guides, separated by commas"
#endif

namespace {

std::vector<std::string> split(std::string_view all) {
    std::vector<std::string> list;
    for (size_t end; (end = all.find(',')) != std::string_view::npos; all.remove_prefix(end + 1))
        list.emplace_back(all.substr(0, end));
    list.emplace_back(all);
    return list;
}

const std::vector<std::string> programs = split(PROGRAM_LIST);

// --- Words -----------------------------------------------------------------

// A word: ASCII letters, digits and '_', and Cyrillic letters, lower case.
struct Word {
    std::string text;
    size_t begin, end;  // in the paragraph's text
};

// The length of the UTF-8 character at `at`, and whether it is a letter of
// a word.
size_t char_at(std::string_view text, size_t at, bool& letter) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    size_t length = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    if (at + length > text.size()) length = text.size() - at;
    letter = c < 0x80 ? (std::isalnum(c) || c == '_') : (c == 0xd0 || c == 0xd1) && length == 2;
    return length;
}

// Cyrillic and ASCII capitals made small; Ё as Е, as the number words are
// written with both.
std::string lower(std::string_view word) {
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        const unsigned char next =
            i + 1 < word.size() ? static_cast<unsigned char>(word[i + 1]) : 0;
        if (c < 0x80) {
            out += static_cast<char>(std::tolower(c));
        } else if (c == 0xd0 && next >= 0x90 && next <= 0x9f) {  // А-П
            out += "\xd0";
            out += static_cast<char>(next + 0x20);
            ++i;
        } else if (c == 0xd0 && next >= 0xa0 && next <= 0xaf) {  // Р-Я
            out += "\xd1";
            out += static_cast<char>(next - 0x20);
            ++i;
        } else if ((c == 0xd0 && next == 0x81) || (c == 0xd1 && next == 0x91)) {  // Ё, ё
            out += "е";
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::vector<Word> words_of(std::string_view text) {
    std::vector<Word> words;
    size_t at = 0;
    while (at < text.size()) {
        bool letter;
        size_t length = char_at(text, at, letter);
        if (!letter) {
            at += length;
            continue;
        }
        const size_t begin = at;
        while (at < text.size() && (length = char_at(text, at, letter), letter)) at += length;
        words.push_back({lower(text.substr(begin, at - begin)), begin, at});
    }
    return words;
}

// --- Numbers and seconds ---------------------------------------------------

std::optional<unsigned> number(const std::string& word) {
    if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos &&
        word.size() < 6)
        return static_cast<unsigned>(std::stoul(word));
    static const std::vector<std::pair<std::vector<std::string>, unsigned>> numbers = {
        {{"a", "one", "один", "одна", "одну", "одной", "одного"}, 1},
        {{"two", "два", "две", "двух"}, 2},
        {{"three", "три", "трех"}, 3},
        {{"four", "четыре", "четырех"}, 4},
        {{"five", "пять", "пяти"}, 5},
        {{"six", "шесть", "шести"}, 6},
        {{"seven", "семь", "семи"}, 7},
        {{"eight", "восемь", "восьми"}, 8},
        {{"nine", "девять", "девяти"}, 9},
        {{"ten", "десять", "десяти"}, 10},
        {{"twenty", "двадцать", "двадцати"}, 20},
        {{"thirty", "тридцать", "тридцати"}, 30},
        {{"forty", "сорок", "сорока"}, 40},
        {{"fifty", "пятьдесят", "пятидесяти"}, 50},
        {{"sixty", "шестьдесят", "шестидесяти"}, 60},
    };
    for (const auto& [names, value] : numbers)
        for (const std::string& name : names)
            if (word == name) return value;
    return std::nullopt;
}

// A number word as the first part of a compound: «десятисекундная».
std::optional<unsigned> compound_number(const std::string& word) {
    static const std::string tail = "секундн";
    static const std::vector<std::pair<std::string, unsigned>> stems = {
        {"одно", 1}, {"двух", 2}, {"трех", 3}, {"четырех", 4}, {"пяти", 5}, {"десяти", 10}};
    for (const auto& [stem, value] : stems)
        if (word.compare(0, stem.size() + tail.size(), stem + tail) == 0) return value;
    return std::nullopt;
}

// Russian ordinals, as in «на третьей секунде», «вторую секунду».
bool ordinal(const std::string& word) {
    static const std::vector<std::string> stems = {"перв",  "втор",  "трет",   "четверт",
                                                   "пят",   "шест",  "седьм",  "восьм",
                                                   "девят", "десят", "последн"};
    static const std::vector<std::string> endings = {"ая", "ую", "ой", "ей", "ья", "ью", "ом"};
    for (const std::string& stem : stems)
        for (const std::string& ending : endings)
            if (word == stem + ending || word == stem + "ь" + ending) return true;
    return false;
}

bool seconds_word(const std::string& word) {
    return word == "second" || word == "seconds" || word == "секунду" || word == "секунда" ||
           word == "секунды" || word == "секунд" || word == "секунде";
}

bool passes_word(const std::string& word) {
    return word == "pass" || word == "passes" || word == "проход" || word == "прохода" ||
           word == "проходов";
}

// The words after "a second" that leave it a duration: "a line a second,",
// "once a second until", "a second a pass", "a second or two". Another
// word makes "a second" an ordinal: "a second time".
bool after_a_second(const std::string& word) {
    static const std::set<std::string> words = {"a",     "or",   "and",  "until", "without",
                                                "in",    "at",   "on",   "per",   "each",
                                                "every", "then", "till", "to",    "of"};
    return words.count(word) > 0;
}

// --- Paragraphs ------------------------------------------------------------

struct Paragraph {
    std::string text;                                 // its lines joined with blanks
    std::vector<std::pair<size_t, int>> line_starts;  // offset in text, line number
    int line_at(size_t offset) const {
        int line = line_starts.front().second;
        for (const auto& [start, number] : line_starts)
            if (start <= offset) line = number;
        return line;
    }
};

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// A doc's prose in paragraphs: no session block, no code block, no roff
// request; in roff the words of a font request (.B name) kept, and the
// escapes that stand for characters made those characters. A Markdown table
// row, heading or list item starts a paragraph of its own.
std::vector<Paragraph> paragraphs_of(const std::string& text, bool roff) {
    std::vector<Paragraph> paragraphs(1);
    auto next = [&] {
        if (!paragraphs.back().text.empty()) paragraphs.emplace_back();
    };
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool block = false, fence = false;
    while (std::getline(in, line)) {
        ++number;
        const bool marker = line.find("session: ") != std::string::npos &&
                            (starts_with(line, "<!-- ") || starts_with(line, ".\\\" "));
        if (marker) {
            block = line.find("end session: ") == std::string::npos;
            next();
            continue;
        }
        if (!roff && starts_with(line, "```")) {
            fence = !fence;
            next();
            continue;
        }
        if (block || fence) continue;
        if (roff) {
            if (starts_with(line, ".\\\"")) continue;
            if (starts_with(line, ".")) {
                const size_t blank = line.find(' ');
                const std::string request =
                    line.substr(1, blank == std::string::npos ? blank : blank - 1);
                static const std::set<std::string> fonts = {"B",  "I",  "BR", "RB", "IR",
                                                            "RI", "BI", "IB", "SM"};
                if (!fonts.count(request) || blank == std::string::npos) {
                    next();
                    continue;
                }
                line = line.substr(blank + 1);
                replace_all(line, "\"", "");
            }
            replace_all(line, "\\-", "-");
            replace_all(line, "\\ ", " ");
            replace_all(line, "\\(lq", "“");
            replace_all(line, "\\(rq", "”");
            replace_all(line, "\\(em", "—");
            replace_all(line, "\\&", "");
            for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"}) replace_all(line, font, "");
        } else {
            const size_t indent = line.find_first_not_of(' ');
            const std::string_view rest =
                indent == std::string::npos ? "" : std::string_view(line).substr(indent);
            if (starts_with(rest, "|") || starts_with(rest, "#") || starts_with(rest, "- ") ||
                starts_with(rest, "* "))
                next();
        }
        if (line.find_first_not_of(" \t") == std::string::npos) {
            next();
            continue;
        }
        Paragraph& paragraph = paragraphs.back();
        paragraph.line_starts.emplace_back(paragraph.text.size(), number);
        paragraph.text += line + " ";
        if (!roff && (starts_with(line, "|") || starts_with(line, "#"))) next();
    }
    if (paragraphs.back().text.empty()) paragraphs.pop_back();
    return paragraphs;
}

// --- Durations -------------------------------------------------------------

struct Duration {
    std::string phrase;
    int line = 0;
    unsigned seconds = 0;
    std::string program;  // whom it is about; "" for none named
    unsigned passes = 0;  // the passes its clause counts before it; 0 for none
};

// Where the clauses (to a ';' or a sentence's end) and the sentences of a
// text end.
std::vector<size_t> ends_of(const std::string& text, bool clauses) {
    std::vector<size_t> ends;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool blank_after = i + 1 >= text.size() || text[i + 1] == ' ';
        if ((c == '.' || c == '!' || c == '?' || (clauses && c == ';')) && blank_after)
            ends.push_back(i);
    }
    ends.push_back(text.size());
    return ends;
}

// The start of the span (clause or sentence) that holds `offset`.
size_t span_start(const std::vector<size_t>& ends, size_t offset) {
    size_t start = 0;
    for (size_t end : ends)
        if (end < offset) start = end + 1;
    return start;
}

// The text between two words.
std::string_view between(const std::string& text, const Word& left, const Word& right) {
    return std::string_view(text).substr(left.end, right.begin - left.end);
}

std::vector<Duration> durations_of(const Paragraph& paragraph, const std::string& own_program) {
    const std::string& text = paragraph.text;
    const std::vector<Word> words = words_of(text);
    const std::vector<size_t> clause_ends = ends_of(text, true);
    const std::vector<size_t> sentence_ends = ends_of(text, false);
    // A program is named where its name stands as a word, not as a folder
    // or a file of that name (rootloop/, rootloop.1).
    auto named = [&](size_t i) -> std::string {
        for (const std::string& program : programs)
            if (words[i].text == program) {
                const std::string_view after = std::string_view(text).substr(words[i].end);
                if (starts_with(after, "/")) return "";
                if (i + 1 < words.size() && between(text, words[i], words[i + 1]) == ".") return "";
                return program;
            }
        return "";
    };
    std::vector<Duration> found;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i].text;
        std::optional<unsigned> seconds;
        size_t first = i;
        if (seconds_word(word)) {
            const bool joined = i > 0 && (between(text, words[i - 1], words[i]) == " " ||
                                          between(text, words[i - 1], words[i]) == "-" ||
                                          between(text, words[i - 1], words[i]) == "\u00a0");
            // A fraction's last digits are no number of seconds: 0.5 seconds.
            const size_t start = joined ? words[i - 1].begin : 0;
            const bool fraction = start > 1 && (text[start - 1] == '.' || text[start - 1] == ',') &&
                                  std::isdigit(static_cast<unsigned char>(text[start - 2]));
            const std::optional<unsigned> count =
                joined && !fraction ? number(words[i - 1].text) : std::nullopt;
            if (count && words[i - 1].text == "a") {
                // "a second", unless an ordinal ("a second time") or a part
                // ("half a second").
                const bool noun_after = i + 1 < words.size() &&
                                        between(text, words[i], words[i + 1]) == " " &&
                                        !after_a_second(words[i + 1].text);
                const bool half = i > 1 && words[i - 2].text == "half";
                if (word == "second" && !noun_after && !half) seconds = 1, first = i - 1;
            } else if (count) {
                seconds = *count;
                first = i - 1;
            } else if ((word == "секунду" || word == "секунда") &&
                       !(i > 0 && ordinal(words[i - 1].text))) {
                seconds = 1;
            } else if (word == "second" && i > 0 && joined &&
                       (words[i - 1].text == "every" || words[i - 1].text == "each") &&
                       !(i + 1 < words.size() && between(text, words[i], words[i + 1]) == " " &&
                         !after_a_second(words[i + 1].text))) {
                seconds = 1, first = i - 1;  // "every second", not "every second line"
            } else if (word == "секунде" && i > 0 && words[i - 1].text == "по") {
                seconds = 1, first = i - 1;  // «по секунде», not «на третьей секунде»
            }
        } else if (const std::optional<unsigned> count = compound_number(word)) {
            seconds = count;
        }
        if (!seconds) continue;
        Duration duration;
        duration.phrase = text.substr(words[first].begin, words[i].end - words[first].begin);
        duration.line = paragraph.line_at(words[first].begin);
        duration.seconds = *seconds;
        // Whom it is about: the program named last before it in its clause,
        // else in its sentence, else the page's own.
        const size_t at = words[first].begin;
        for (const std::vector<size_t>* ends : {&clause_ends, &sentence_ends}) {
            const size_t start = span_start(*ends, at);
            for (size_t j = 0; j < first; ++j)
                if (words[j].begin >= start && !named(j).empty()) duration.program = named(j);
            if (!duration.program.empty()) break;
        }
        if (duration.program.empty()) duration.program = own_program;
        const size_t clause = span_start(clause_ends, at);
        for (size_t j = 1; j < first; ++j)
            if (words[j - 1].begin >= clause && passes_word(words[j].text) &&
                between(text, words[j - 1], words[j]) == " ")
                if (const std::optional<unsigned> count = number(words[j - 1].text))
                    duration.passes = *count;
        found.push_back(duration);
    }
    return found;
}

// "" where the duration is right; else what is wrong.
std::string check(const Duration& d) {
    std::ostringstream problem;
    const unsigned times = d.passes ? d.passes : 1;
    if (!d.program.empty()) {
        const unsigned pause = pause_of(d.program);
        if (pause == 0) {
            problem << "\"" << d.phrase << "\" is said of " << d.program
                    << ", which never pauses: name in its sentence the program it is about";
        } else if (d.seconds != pause * times) {
            problem << "\"" << d.phrase << "\" says " << d.seconds << " s, but " << d.program
                    << " pauses " << pause << " s a pass (common/pauses.h)";
            if (d.passes) problem << ", " << pause * times << " s in " << d.passes << " passes";
            problem << ": write that, or name in its sentence the program it is about";
        }
        return problem.str();
    }
    for (const ProgramPause& pause : program_pauses)
        if (d.seconds == pause.seconds * times) return "";
    problem << "\"" << d.phrase << "\" says " << d.seconds << " s"
            << (d.passes ? " in " + std::to_string(d.passes) + " passes" : "")
            << ", the pause of no program (common/pauses.h): write the right length, or name"
               " in its sentence the program it is about";
    return problem.str();
}

std::vector<Duration> durations_in(const std::string& text, bool roff,
                                   const std::string& own_program = "") {
    std::vector<Duration> all;
    for (const Paragraph& paragraph : paragraphs_of(text, roff))
        for (Duration& d : durations_of(paragraph, own_program)) all.push_back(d);
    return all;
}

// --- The checker on its own ---------------------------------------------------

struct Case {
    const char* page;  // the manual page's program; "" for Markdown
    const char* text;
    const char* found;  // each duration as "phrase=seconds@program", "; " between
    bool right;         // whether all of them are right
};

class Reading : public ::testing::TestWithParam<Case> {};

TEST_P(Reading, FindsDurationsAndWhomTheyAreAbout) {
    const Case& c = GetParam();
    std::string found;
    bool right = true;
    for (const Duration& d : durations_in(c.text, *c.page != '\0', c.page)) {
        found += (found.empty() ? "" : "; ") + d.phrase + "=" + std::to_string(d.seconds) + "@" +
                 d.program;
        right = right && check(d).empty();
    }
    EXPECT_EQ(found, c.found) << c.text;
    EXPECT_EQ(right, c.right) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Phrases, Reading,
    ::testing::Values(
        Case{"", "`rootloop` writes a line a second, and Ctrl+C in the third second stops it.",
             "a second=1@rootloop", true},
        Case{"", "`rootloop_slow` writes a line a second.", "a second=1@rootloop_slow", false},
        Case{"", "Press it a second time, then a second Ctrl+C; `rootloop` waits.", "", true},
        Case{"", "`rootloop` once a second until the end; `rootloop_slow` ten seconds a pass.",
             "a second=1@rootloop; ten seconds=10@rootloop_slow", true},
        Case{"", "`rootloop_slow` then `rootloop`, with ten-second pauses.",
             "ten-second=10@rootloop", false},
        Case{"", "`rootloop_slow` pauses 10 seconds, `rootloop` 2 seconds.",
             "10 seconds=10@rootloop_slow; 2 seconds=2@rootloop", false},
        Case{"", "`rootloop_slow` writes every second line every second.",
             "every second=1@rootloop_slow", false},
        Case{"", "The loops take a second a pass.", "a second=1@", true},
        Case{"", "## `rootloop_slow`\n\nIt waits 0.5 seconds, or 2,5 seconds, or one second.",
             "one second=1@", true},
        Case{"", "The checks of half a second, and of three seconds.", "three seconds=3@", false},
        Case{"", "Files in `rootloop/` pause a second.", "a second=1@", true},
        Case{"",
             "`rootloop`: раз в секунду; на третьей секунде Ctrl+C, во вторую секунду, по "
             "секунде на проход.",
             "секунду=1@rootloop; по секунде=1@rootloop", true},
        Case{"", "`rootloop_slow` ждёт десять секунд, `rootloop` — одну секунду.",
             "десять секунд=10@rootloop_slow; одну секунду=1@rootloop", true},
        Case{"", "`rootloop_slow`: Десять секунд, десятисекундная пауза, пять секунд.",
             "Десять секунд=10@rootloop_slow; десятисекундная=10@rootloop_slow; "
             "пять секунд=5@rootloop_slow",
             false},
        Case{"rootloop_slow", ".B rootloop\nsearches once a second.\n.PP\nThen ten seconds.\n",
             "a second=1@rootloop; ten seconds=10@rootloop_slow", true},
        Case{"rootloop_slow", "A run of four passes (forty seconds), one pass (ten seconds).\n",
             "forty seconds=40@rootloop_slow; ten seconds=10@rootloop_slow", true},
        Case{"rootloop_slow", "Прогон из четырёх проходов (тридцать секунд).\n",
             "тридцать секунд=30@rootloop_slow", false},
        Case{"rootloop_slow",
             ".\\\" session: x\nten\\ seconds\n.\\\" end session: x\n.B rootstep\n"
             "waits\\ a\\ second.\n",
             "a second=1@rootstep", false},
        Case{"",
             "```\n`rootloop_slow` a second\n```\n<!-- session: x -->\n`rootloop_slow` a second\n"
             "<!-- end session: x -->\n",
             "", true}));

// --- The docs ----------------------------------------------------------------

TEST(Docs, EveryPauseTheySayIsThePrograms) {
    std::vector<std::string> docs;
    for (const std::string& guide : split(GUIDE_LIST))
        if (guide.ends_with(".md")) docs.push_back(guide);
    for (const std::string& program : programs)
        for (const char* suffix : {".1", ".ru.1"})
            if (std::filesystem::exists(std::string(SOURCE_DIR) + "/" + program + "/" + program +
                                        suffix))
                docs.push_back(program + "/" + program + suffix);
    for (const std::string& doc : docs) {
        std::ifstream in(std::string(SOURCE_DIR) + "/" + doc, std::ios::binary);
        ASSERT_TRUE(in) << doc << ": cannot be read from " << SOURCE_DIR;
        std::ostringstream text;
        text << in.rdbuf();
        const bool roff = doc.ends_with(".1");
        const std::string own = roff ? doc.substr(0, doc.find('/')) : "";
        for (const Duration& d : durations_in(text.str(), roff, own)) {
            const std::string problem = check(d);
            // What was read, for whoever rewords a doc.
            std::cout << doc << ":" << d.line << ": \"" << d.phrase << "\", " << d.seconds << " s, "
                      << (d.program.empty() ? "no program named" : d.program)
                      << (d.passes ? " (passes counted: " + std::to_string(d.passes) + ")" : "")
                      << "\n";
            if (!problem.empty()) ADD_FAILURE() << doc << ":" << d.line << ": " << problem;
        }
    }
}

}  // namespace
