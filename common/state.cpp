/*
 * Storage for the shared state; the handles point here from load time.
 */
#include "state.h"

double a = 0;
double b = 0;
double eps = 0;
double x = 0;

double* pa = &a;
double* pb = &b;
double* px = &x;
