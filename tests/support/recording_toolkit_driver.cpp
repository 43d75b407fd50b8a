// The recorder's side of the toolkit conformance program: a click on the
// close button queues what the window toolkits' close handlers queue.
#include "recording_toolkit.h"
#include "toolkit_conformance.h"

namespace conformance {

void ClickClose(tk::WindowId window) { rec::RequestClose(window); }

bool CloseStillPending() { return false; }  // nothing waits outside the toolkit

bool AskToQuit() { return false; }

void PressKey(tk::WindowId, tk::ControlId focus, tkcore::Key key, bool ctrl, bool alt, bool shift) {
  rec::PressKey(focus, key, ctrl, alt, shift);
}

std::string AccessibleName(tk::ControlId control) { return tkcore::AccessibleName(control); }

std::string WindowAccessibleName(tk::WindowId window) {
  const std::string name = tkcore::WindowAccessibleName(window);
  return name.empty() ? "tvshelf" : name;
}

bool ReadsWindowName() { return true; }

int FocusedControl(tk::WindowId) { return rec::R().focused; }

}  // namespace conformance
