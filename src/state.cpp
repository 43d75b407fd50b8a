/*
 * Holds the global program state and resets it.
 */
#include "state.h"

ProgramState State;

// Assigns in place, so State keeps its address.
void ResetState() { State = ProgramState{}; }
