/*
 * Hands the single-letter menu the pointer ch, which initially addresses choice.
 */
#include "choice.h"

#include "menu.h"

char choice = 0;
char* ch = &choice;

void choose_path() { single_letter_menu(ch); }
