// The GTK toolkit's event handling: the main loop run for the program's
// WaitEvent and FetchEvent (whose event queue is the toolkit core's), and the
// objects' records looked up by the handlers.

#include "toolkit/gtk/gtk_internal.h"

namespace gtkimpl {

State& S() {
  static State state;
  return state;
}

Window* FindWindow(int number) {
  auto it = S().windows.find(number);
  return it == S().windows.end() ? nullptr : it->second.get();
}

Control* FindControl(int number) {
  auto it = S().controls.find(number);
  return it == S().controls.end() ? nullptr : it->second.get();
}

void ProcessPending(int rounds) {
  for (int i = 0; i < rounds && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace gtkimpl

using namespace gtkimpl;

namespace tkbackend {

void WaitForSystem() { g_main_context_iteration(nullptr, TRUE); }

void HandlePending() { ProcessPending(tkcore::kDispatchesPerFetch); }

}  // namespace tkbackend
