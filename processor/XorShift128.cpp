/*
 * Holds the definition of the global generator humanizeRandom.
 */
#include "processor/XorShift128.h"

// Built at static initialisation, before main runs.
XorShift128 humanizeRandom;
