// Built as the programs are, with the same flags: the _FORTIFY_SOURCE level
// that glibc's headers take from them, written into the file as text, which
// the packaging tests read off it. How fortified the build is shows here,
// whatever the optimiser left of the checked calls in each program.
#include <cstdio>

#if defined(__USE_FORTIFY_LEVEL)
#define FORTIFY_LEVEL __USE_FORTIFY_LEVEL
#else
#define FORTIFY_LEVEL 0
#endif
#define TEXT(x) #x
#define NUMBER(x) TEXT(x)

int main() { return std::puts("rootfind fortify level " NUMBER(FORTIFY_LEVEL)) < 0; }
