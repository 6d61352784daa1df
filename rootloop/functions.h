// The parts of rootloop that its entry calls. f is declared with the search
// state (state.h), since the shared dialogue calls it too.
#pragma once

#include "state.h"

// Halves the interval, one pass a second, until it is no wider than eps or
// the midpoint is an exact root; x holds the last midpoint.
void fork_method();

// The two-key menu: C goes on, A reports x and ends, R asks for new bounds.
void choose_path();

// Runs for each Ctrl+C: shows the approximation, then the menu.
void ctrlc_handler(int);
