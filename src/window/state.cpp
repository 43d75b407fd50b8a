/*
 * Defines the shared state and resets it together with the page place.
 */
#include "window/state.h"

#include "platform/page_place.h"

ProgramState State;

void ResetState() {
  State = ProgramState{};
  ResetPagePlace();
}
