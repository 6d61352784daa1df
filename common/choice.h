// The menu letter of the programs that keep it process-wide.
#pragma once

extern char choice;  // the character last read by the single-letter menu
extern char* ch;     // its handle
