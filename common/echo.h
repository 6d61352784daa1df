// The terminal's echo of standard input, for a menu that reads its answer
// unseen. Only the ECHO bit changes; canonical line input stays on.
#pragma once

// Reads the settings of standard input, clears ECHO and applies them at
// once. Without a terminal nothing is changed. Until echo_on, SIGTERM,
// SIGHUP and SIGQUIT switch echo back on before they end the process, so
// that the terminal is never left without echo.
void echo_off();

// Sets ECHO in the settings that echo_off read and applies them, whatever
// the echo was before echo_off. Does nothing if echo_off found no terminal.
void echo_on();
