// A name for a preload library that LD_PRELOAD can hold, wherever the
// library is.
//
// ld.so splits LD_PRELOAD at blanks and colons, with no way to escape them,
// and expands $ORIGIN and the like in it, so a library in a build folder such
// as "some build" cannot be named there by its own path. A bare file
// name with the folder in LD_LIBRARY_PATH would not do either: that list
// splits at colons and semicolons, and is expanded the same way. So the
// library is named through a folder of the test process's own, made once
// with mkdtemp under a temporary directory whose path is clean (TMPDIR if
// it is, else /tmp), that holds a symbolic link to each folder of libraries
// asked for. The process removes it when it exits.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace pty {

// Whether ld.so reads `path` in LD_PRELOAD as the one path it is.
inline bool preload_safe(std::string_view path) {
    return !path.empty() && path.find_first_not_of(
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                "abcdefghijklmnopqrstuvwxyz"
                                "0123456789/._+-") == std::string_view::npos;
}

// `library` (a path) by way of the link folder; `library` itself if that
// folder cannot be made, which the test is told.
inline std::string preload_path(const std::string& library) {
    struct LinkFolder {
        std::string path;
        std::map<std::string, std::string> links;  // folder -> its link
        pid_t owner = getpid();
        ~LinkFolder() {
            // A forked child that calls exit() leaves it to its parent.
            if (path.empty() || getpid() != owner) return;
            for (const auto& [folder, link] : links) unlink(link.c_str());
            rmdir(path.c_str());
        }
    };
    static LinkFolder made;
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);

    const size_t slash = library.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : library.substr(0, slash);
    const std::string name = library.substr(slash + 1);
    // The link is read from its own folder: it must point to an absolute path.
    if (folder[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) folder = std::string(cwd) + "/" + folder;
    }
    if (made.path.empty()) {
        const char* tmpdir = std::getenv("TMPDIR");
        std::string errors;
        for (std::string base :
             {std::string(tmpdir && preload_safe(tmpdir) ? tmpdir : ""), std::string("/tmp")}) {
            if (base.empty()) continue;
            std::string path = base + "/rootfind-preload-XXXXXX";
            if (mkdtemp(path.data())) {
                made.path = path;
                break;
            }
            errors += "\n" + path + ": " + std::strerror(errno);
        }
        if (made.path.empty()) {
            ADD_FAILURE() << "no folder for the preload libraries' links:" << errors;
            return library;
        }
    }
    auto link = made.links.find(folder);
    if (link == made.links.end()) {
        const std::string path = made.path + "/" + std::to_string(made.links.size());
        if (symlink(folder.c_str(), path.c_str()) != 0) {
            ADD_FAILURE() << "symlink " << path << " -> " << folder << ": " << std::strerror(errno);
            return library;
        }
        link = made.links.emplace(folder, path).first;
    }
    return link->second + "/" + name;
}

}  // namespace pty
