// The classic halving step.
#pragma once

// One step on a and b: moves the bound on the side without the sign change
// to the midpoint and writes the midpoint. Ends the process with status 0,
// reporting the midpoint as the root, once the interval is narrower than eps.
void find_zero();
