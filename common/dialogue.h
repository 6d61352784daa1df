// The task dialogue: the set-up dialogue that every program runs first, in
// two halves so that a program can act between reading and checking, and
// the new-interval dialogue of the menus' answer R.
#pragma once

// Prompts for the task and reads a, b and eps.
void read_task();

// Puts the task in order and reports what is wrong with it. Ends the
// process with status 0 when the interval is a single point that is a root.
void check_task();

// Both halves, for the programs that do nothing between them.
void set_up_task();

// Prompts for new bounds, reads them with `scan_format` as typed (no swap,
// eps untouched) and reports what is wrong with them. Ends the process with
// status 0 when the interval is a single point that is a root.
void ask_new_interval(const char* scan_format);
