// The single-letter menu. Each program that uses it supplies its own
// answer to C and its own follow-up to R.
#pragma once

// The program's answer to C.
void c_action();
// What the program does after the new-interval dialogue of the answer R.
void r_follow_up();

// Asks whether to go on and reads one character at a time into *letter
// until it is A (end), C or R; everything else is skipped in silence. Only
// as many characters are read as needed: the rest stays pending.
void single_letter_menu(char* letter);

// The menu itself: single_letter_menu with the program's letter.
void choose_path();
