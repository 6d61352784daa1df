// docs_gen SOURCE_DIR: writes the made docs of the tree at SOURCE_DIR from
// its session sources: the session blocks of README.md, the lessons and the
// manual pages, and docs/rootloop.cast with the picture rendered from it,
// docs/rootloop.svg. Run through scripts/docs.sh. Names each file it
// changes; exits 1, saying why, when a source or a doc is wrong or the
// picture cannot be rendered.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "docgen.h"

namespace {

bool failed = false;

void complain(const std::string& what) {
    std::fprintf(stderr, "docs_gen: %s\n", what.c_str());
    failed = true;
}

// Writes the file only if it changes, so that its time stamp stays.
void update(const std::string& root, const std::string& relative, const std::string& text) {
    std::string old;
    if (docgen::read_file(root + "/" + relative, old) && old == text) return;
    if (!docgen::write_file(root + "/" + relative, text))
        complain(relative + ": cannot be written");
    else
        std::printf("wrote %s\n", relative.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: docs_gen SOURCE_DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    const docgen::Sources sources = docgen::find_sources(root);
    if (sources.programs.empty()) complain(root + ": no <program>/<program>.session here");

    std::vector<docgen::Session> sessions;
    for (const std::string& path : sources.sessions) {
        std::string text;
        docgen::read_file(root + "/" + path, text);
        for (const docgen::Session& other : sessions)
            if (other.name == docgen::session_name(path))
                complain(path + ": its name is " + other.path + "'s too");
        sessions.push_back(docgen::parse_session(path, text));
        for (const std::string& error : sessions.back().errors) complain(error);
    }
    if (failed) return 1;

    for (const std::string& path : sources.docs) {
        std::string text;
        if (!docgen::read_file(root + "/" + path, text)) {
            complain(path + ": cannot be read");
            continue;
        }
        const docgen::Doc doc = docgen::parse_doc(path, text);
        for (const std::string& error : doc.errors) complain(error);
        for (const docgen::Block& block : doc.blocks)
            if (std::none_of(sessions.begin(), sessions.end(),
                             [&](const docgen::Session& s) { return s.name == block.name; }))
                complain(path + ":" + std::to_string(block.first_line - 1) + ": " + block.name +
                         " has no session source");
        if (doc.errors.empty()) update(root, path, docgen::generate(doc, sessions));
    }

    for (const std::string& program : docgen::pictured) {
        for (const docgen::Session& session : sessions) {
            if (session.name != program) continue;
            std::filesystem::create_directories(root + "/docs");
            const std::string cast = "docs/" + program + ".cast";
            const std::string svg = "docs/" + program + ".svg";
            update(root, cast, docgen::render_cast(session));
            std::string why_not;
            if (!docgen::termtosvg_usable(why_not)) {
                complain(svg + " not made: " + why_not);
                continue;
            }
            // Rendered in a folder of its own, so that the old picture stays
            // where nothing changes.
            std::string folder = std::filesystem::temp_directory_path() / "rootfind-docs.XXXXXX";
            if (!mkdtemp(folder.data())) {
                complain(folder + ": cannot be made");
                continue;
            }
            const std::string fresh = folder + "/" + program + ".svg";
            const std::string error =
                docgen::render_svg(root + "/" + cast, fresh, folder + "/termtosvg.log");
            std::string text;
            if (!error.empty() || !docgen::read_file(fresh, text))
                complain(svg + ": " + error);
            else
                update(root, svg, text);
            std::filesystem::remove_all(folder);
        }
    }
    return failed ? 1 : 0;
}
