// docs_record [--delay MS] FILE...: records each session source FILE from
// its keys. It runs the program as the docs tests replay it by hand (no
// holds, the programs' own pace, each key pressed a hand's delay after the
// program has gone quiet) and writes the source anew with what the
// terminal showed: the program's output, each key seen or unseen as echo
// was, and the exit status. The source's comments, its "$" line and its
// pauses stay. A line of output in the source says where the next key is
// pressed: once the program has written it and waits. Writes a file only
// if it changes, and names it; a session that a hand cannot type is
// refused, naming its line, and its file stays as it is. Run through
// scripts/record.sh.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "docgen.h"
#include "replay.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: docs_record [--delay MS] <program>/<name>.session...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::chrono::milliseconds delay = docreplay::hand_delay;
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--delay") {
        char* end = nullptr;
        const long ms = std::strtol(argv[2], &end, 10);
        if (*end != '\0' || ms <= 0) return usage();
        delay = std::chrono::milliseconds(ms);
        first = 3;
    }
    if (first >= argc) return usage();
    bool failed = false;
    for (int k = first; k < argc; ++k) {
        const std::string path = argv[k];
        std::string text;
        if (!docgen::read_file(path, text)) {
            std::fprintf(stderr, "docs_record: %s: cannot be read\n", path.c_str());
            failed = true;
            continue;
        }
        const docgen::Session keys = docgen::parse_session(path, text, true);
        std::string why = keys.errors.empty() ? "" : keys.errors.front();
        std::string bash;
        if (why.empty()) {
            const std::string not_here = docreplay::why_not_replayed(keys, bash);
            if (!not_here.empty()) why = not_here + ": not recorded here";
        }
        docgen::Session recorded;
        if (why.empty())
            if (const ::testing::AssertionResult done =
                    docreplay::replay(keys, bash, docreplay::Mode::record, delay, &recorded);
                !done)
                why = done.message();
        std::string written;
        if (why.empty()) written = docgen::write_session(recorded, why);
        if (!why.empty()) {
            std::fprintf(stderr, "docs_record: %s\n", why.c_str());
            failed = true;
            continue;
        }
        if (written == text) continue;
        if (!docgen::write_file(path, written)) {
            std::fprintf(stderr, "docs_record: %s: cannot be written\n", path.c_str());
            failed = true;
            continue;
        }
        std::printf("wrote %s\n", path.c_str());
    }
    return failed ? 1 : 0;
}
