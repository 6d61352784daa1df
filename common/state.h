// The process-wide search state that the main flow and the interrupt
// handler's body share, and the equation of the program it is built into.
#pragma once

extern double a;    // left bound of the current interval
extern double b;    // right bound
extern double eps;  // precision; used directly, it has no handle
extern double x;    // approximation of the continuous searches

// Handles: the dialogues, steps and loops reach the bounds through them.
extern double* pa;
extern double* pb;
extern double* px;

// The equation; each program defines its own.
double f(double v);
