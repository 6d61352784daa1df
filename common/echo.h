// The terminal's echo of standard input, for a menu that reads its answer
// unseen. Only the ECHO bit changes; canonical line input stays on.
#pragma once

// Reads the settings of standard input, clears ECHO and applies them at
// once. Without a terminal nothing is changed. Called while the job runs in
// the background of its controlling terminal, it finds the shell's modes
// there (a line editor's, say: no canonical input, maybe no signal keys),
// which are not the menu's: it writes none, the process stops (SIGTTOU)
// until it has the terminal, and then takes the modes the terminal has.
//
// Until echo_on, no signal that can be caught leaves the terminal without
// echo. Every signal that would end the process (SIGINT aside, which the
// interrupt layer holds) and still has its default action switches echo
// back on first and then ends the process by that same signal, from
// outside the terminal's foreground too. A stop signal (SIGTSTP, SIGTTIN,
// SIGTTOU) switches echo on before the process stops. When the process goes
// on (SIGCONT, caught too), or the kernel discards the stop (an orphaned
// process group), echo goes off again and the interrupted read goes on,
// with nothing that was typed lost; only a job continued in the background
// of its controlling terminal leaves the terminal's modes to the shell,
// writing none when its read stops it, until fg brings it back. This holds
// on any terminal: the controlling one, another one, or one of a process
// that has no controlling terminal. Signals that are ignored or handled by
// someone else are left as they are, but for an ignored SIGCONT, which is
// caught too: it continues the process all the same. A SIGCONT before
// echo_off or after echo_on meets the disposition it would have met
// without them.
//
// Some signals cannot be caught. SIGSTOP stops the process with echo still
// off, and a shell may put its own modes in place while it is stopped; when
// the process goes on it is as after a stop signal: echo off again where
// the menu keeps its terminal, the shell's modes left alone in the
// background. SIGKILL ends the process with echo off, and so do the two
// real-time signals that glibc keeps for itself (32 and 33 on Linux, below
// SIGRTMIN), which its sigaction refuses.
void echo_off();

// Sets ECHO in the menu's modes (those that echo_off read, or took once it
// had the terminal) and applies them, whatever the echo was before
// echo_off, and puts back the signal dispositions that echo_off found.
// Does nothing if echo_off found no terminal, and writes no modes if the
// menu never had its terminal.
void echo_on();
