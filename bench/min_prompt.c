/* The footprint floor: writes the programs' first prompt and reads one
 * line, with nothing else around it. */
#include <stdio.h>

int main(void) {
    char line[256];
    fputs("Введите интервал [a, b] и точность eps: ", stdout);
    fflush(stdout);
    return fgets(line, sizeof line, stdin) ? 0 : 1;
}
