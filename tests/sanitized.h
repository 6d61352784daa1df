// Which sanitizers a program carries, read off the program file: it names
// their runtimes' symbols (__asan_init, the __ubsan_handle_ functions),
// linked in or imported, whichever flags asked for them (the sanitizer
// build's, or a packager's own CFLAGS). Their runtimes handle some signals
// themselves: a program with one reports SIGSEGV, SIGBUS and SIGFPE and
// exits instead of dying by the signal.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

// "address", "undefined-behaviour", "address and undefined-behaviour", or
// "" for none (or no file to read).
inline std::string sanitizers_in(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const bool address = bytes.find("__asan_init") != std::string::npos;
    const bool undefined = bytes.find("__ubsan_handle_") != std::string::npos;
    if (address && undefined) return "address and undefined-behaviour";
    if (address) return "address";
    if (undefined) return "undefined-behaviour";
    return "";
}
