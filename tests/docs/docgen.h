// The made docs: the sessions of README.md, the manual pages and the
// lessons, and the picture of rootloop's session, written from the session
// sources <program>/<name>.session (<program>/<program>.session is the
// program's sample). scripts/docs.sh writes them with docs_gen;
// tests/docs_test.cpp checks that they are what it writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace docgen {

// --- Session sources -----------------------------------------------------

// What a session source says happens, in order.
struct Event {
    enum class Kind { Out, Seen, Unseen, CtrlC, CtrlZ, Pause, Exit } kind;
    std::string text;  // Out: output; Seen, Unseen: what is typed before Enter
    int value = 0;     // Exit: the status; Pause: milliseconds
    int line = 0;      // the line of the source that says it
    // CtrlC, CtrlZ: the terminal echoes the press (echo is on there).
    bool shown = true;
};

struct Session {
    std::string path;     // relative to the source tree (or as given)
    std::string name;     // the file's stem, which the docs' markers name
    std::string program;  // from its "$" line
    // Typed at an interactive shell's prompt: a later line "$ {command}" is
    // the shell's prompt and a command typed there. Exit is then the status
    // of the last command, which the shell's `exit` ends with.
    bool shell = false;
    std::vector<Event> events;
    std::vector<std::string> errors;  // "path:line: what"
    // The lines before the events: the comments and the "$" line.
    std::vector<std::string> head;
};

// Reads a session source, <program>/<name>.session. Its notation, which
// every source points to:
//
// Lines starting with "#" before the first "$" line are comments: what
// the session shows, for a reader of the source. From the "$ <program>"
// line on, the source is the terminal as a person at the keyboard sees
// it, each key pressed where the program waits for it:
//   {text}          typed and seen: echo is on; its Enter ends the line,
//                   so the typed text ends it in the source too.
//   % unseen text   a line typed while echo is off, which shows nothing.
//   ^C, ^Z          Ctrl+C and Ctrl+Z, pressed while echo is on, which
//                   the terminal echoes so; the next output or a typed
//                   key may follow on the same line (^C^C^C, ^C{C}).
//   % unseen ^C     Ctrl+C (or ^Z) pressed while echo is off: the
//                   terminal shows nothing for it.
//   ␣               a blank that ends a line (only at its end).
//   % pause S       S seconds (1, 0.5) in which nothing new shows: the
//                   picture's pace; the program keeps its own.
//   % exit N        the exit status; the last line.
// Every other line is what the program writes, ended by a new line. ^Z
// stops a shell's job: a later line "$ {command}" is a shell's prompt and
// a command typed there, and makes the session one typed at an
// interactive bash, the first "$" line too; "% exit N" is then the status
// of its last command.
//
// A source of keys (`keys`), which the recorder fills in, may leave out
// what the program writes and "% exit": a line of output there says
// where the next key is pressed, once the program waits after it.
Session parse_session(const std::string& path, const std::string& text, bool keys = false);

// The source of a session: its head, then its events in the notation that
// parse_session reads. "" and `error` set ("path:line: what") where the
// notation cannot say it: a line typed unseen, a pause or the end after
// output that does not end its line.
std::string write_session(const Session& session, std::string& error);

// --- Renderings ----------------------------------------------------------

enum class Notation { markdown, roff };

// The session's lines as a doc shows them, Ctrl+C as ^C (nothing where
// echo is off), typed text unseen under echo off left out, no line ending
// in a blank; in roff, minus is \-
// and what is typed is bold, the command too.
std::vector<std::string> render(const Session& session, Notation notation);

// The session as an asciicast (v2) at the pace the source gives.
std::string render_cast(const Session& session);

// --- Docs ----------------------------------------------------------------

// A block that the generator writes, between a doc's markers.
struct Block {
    std::string name;    // of the session
    int first_line = 0;  // of the lines between the markers, from 1
    std::vector<std::string> lines;
};

struct Doc {
    std::string path;  // relative to the source tree
    Notation notation;
    std::vector<std::string> lines;  // the whole doc
    std::vector<Block> blocks;
    std::vector<bool> made;           // per line: inside a block, or a marker
    std::vector<std::string> errors;  // markers that do not pair
};

Doc parse_doc(const std::string& path, const std::string& text);

// What a block of the session holds, markers left out.
std::vector<std::string> block_lines(const Session& session, Notation notation);

// The doc as the generator writes it: every block made anew from its
// session, everything else as it is. Blocks of a name without a session
// stay as they are.
std::string generate(const Doc& doc, const std::vector<Session>& sessions);

// --- The source tree -----------------------------------------------------

struct Sources {
    std::vector<std::string> programs;  // the folders that hold <folder>.session
    std::vector<std::string> sessions;  // every <folder>/<name>.session of those, and the lab's
    std::vector<std::string> docs;      // README.md, the lessons, the programs' pages
};

// The lessons, in English and in Russian: every session of a lesson shows
// in both.
inline const std::vector<std::string> lessons = {"docs/lesson.md", "docs/lesson.ru.md"};

// The lab's folder: small programs beside the six, whose sessions,
// lab/<name>.session, are all the lessons'.
inline const std::string lab = "lab";

// A session source's name: its file's stem.
std::string session_name(const std::string& path);

// The sessions and the docs of the tree at `root`, in a fixed order.
Sources find_sources(const std::string& root);

// The picture of a program's session, if it has one: docs/<program>.cast and
// docs/<program>.svg.
inline const std::vector<std::string> pictured = {"rootloop"};

bool read_file(const std::string& path, std::string& text);
bool write_file(const std::string& path, const std::string& text);
std::vector<std::string> lines_of(std::string_view text);

// Renders the asciicast at cast_path into svg_path with termtosvg, its
// messages into log_path. "" when it worked, else what went wrong.
std::string render_svg(const std::string& cast_path, const std::string& svg_path,
                       const std::string& log_path);

// Whether termtosvg is the release the committed picture is rendered
// with; else, why not (not installed, another release).
bool termtosvg_usable(std::string& why_not);

}  // namespace docgen
