// How long a halving loop pauses a pass, in seconds: the programs pause
// this long, and the tests and the docs' checks take these lengths from here.
#pragma once

#include <string_view>

// rootloop and rootloop_onefile: one halving and one progress line a pass.
inline constexpr unsigned rootloop_pause_seconds = 1;
// rootloop_slow: a pass of each of its search runs.
inline constexpr unsigned rootloop_slow_pause_seconds = 10;

// The pause of each program that pauses; the others never do.
struct ProgramPause {
    std::string_view program;
    unsigned seconds;
};
inline constexpr ProgramPause program_pauses[] = {
    {"rootloop", rootloop_pause_seconds},
    {"rootloop_onefile", rootloop_pause_seconds},
    {"rootloop_slow", rootloop_slow_pause_seconds},
};

// The program's pause in seconds; 0 for one that never pauses.
constexpr unsigned pause_of(std::string_view program) {
    for (const ProgramPause& pause : program_pauses)
        if (pause.program == program) return pause.seconds;
    return 0;
}
