/*
 * Defines the one process-wide generator that the header declares extern.
 */
#include "base/XorShift128.h"

// Starts from the four fixed seeds, so each process draws the same sequence.
XorShift128 humanizeRandom;
