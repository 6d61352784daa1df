// The terminal's echo of standard input, for a menu that reads its answer
// unseen. Only the ECHO bit changes; canonical line input stays on.
#pragma once

// Reads the settings of standard input, clears ECHO and applies them at
// once. Without a terminal nothing is changed.
//
// Until echo_on, no signal that can be caught leaves the terminal without
// echo. Every signal that would end the process (SIGINT aside, which the
// interrupt layer holds) and still has its default action switches echo
// back on first and then ends the process by that same signal, from
// outside the terminal's foreground too. A stop from the terminal
// (SIGTSTP, SIGTTIN, SIGTTOU) switches echo on before the process stops;
// when it is continued in the foreground echo goes off again and the
// interrupted read goes on, with nothing that was typed lost. Signals that
// are ignored or handled by someone else are left as they are. SIGKILL and
// SIGSTOP cannot be caught: SIGKILL leaves echo off, and SIGSTOP leaves it
// off while the process is stopped.
void echo_off();

// Sets ECHO in the settings that echo_off read and applies them, whatever
// the echo was before echo_off, and puts back the signal dispositions that
// echo_off found. Does nothing if echo_off found no terminal.
void echo_on();
