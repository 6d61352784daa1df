// A session source run against its program on a terminal, as the docs
// tests replay it and as the recorder (docs_record) fills it in. The
// notation: docgen.h, at parse_session.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "docgen.h"

namespace docreplay {

// Every program's pause (common/pauses.h) lasts half a second in the held
// replay (below): the preload's speed-up for the program's pauses, 0 where
// it has none.
int fast_clock_factor(const std::string& program);

// At a hand's pace every pause lasts a second: rootloop's its own,
// rootloop_slow's at a tenth.
int hand_clock_factor(const std::string& program);

// Where the held replay holds the program until Ctrl+C comes (hold_after).
std::vector<std::string> held_lines(const docgen::Session& session);

enum class Mode {
    // Fast and exact: the program is held right after each line that a
    // Ctrl+C follows, so the press lands there however fast the replay runs.
    held,
    // As a hand types: no holds, the programs at hand_clock_factor's pace,
    // each key pressed `delay` after what comes before it, once the
    // program has written all that the session shows and waits, quiet and
    // idle. A press that lands only because the program is held fails here.
    by_hand,
    // The recorder: as by_hand, but what the program writes is taken down.
    // The source's output before a key, where it has some, must be the last
    // the program writes before it waits for the key.
    record,
};

// A hand's pace: a key pressed this long after the output before it.
inline constexpr std::chrono::milliseconds hand_delay{150};

// Why the session cannot be replayed here, or "" when it can; `bash` is the
// shell a session typed at a shell runs in.
std::string why_not_replayed(const docgen::Session& session, std::string& bash);

// Runs the session against the program; a failure names the source's line.
// In Mode::record, `recorded` gets the session as the terminal showed it:
// the source's head, its keys (seen or not as echo was), its pauses, what
// the program wrote, and how it ended.
::testing::AssertionResult replay(const docgen::Session& session, const std::string& bash,
                                  Mode mode, std::chrono::milliseconds delay = hand_delay,
                                  docgen::Session* recorded = nullptr);

}  // namespace docreplay
