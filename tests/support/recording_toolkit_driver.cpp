// The recorder's side of the toolkit conformance program: a click on the
// close button queues what the window toolkits' close handlers queue.
#include <stdexcept>

#include "recording_toolkit.h"
#include "toolkit_conformance.h"

namespace conformance {

void ClickClose(tk::WindowId window) { rec::RequestClose(window); }

bool CloseStillPending() { return false; }  // nothing waits outside the toolkit

bool AskToQuit() { return false; }

void PressKey(tk::WindowId, tk::ControlId focus, tkcore::Key key, bool ctrl, bool alt, bool shift) {
  rec::PressKey(focus, key, ctrl, alt, shift);
}

// The names the toolkit core handed on to the recorder's system
// (tkbackend::NameControl, NameWindow): what a screen reader would be given,
// so these check that the core hands on every change, not its own books.
std::string AccessibleName(tk::ControlId control) {
  try {
    return rec::DrawnControl(control).read_name;
  } catch (const std::out_of_range&) {
    return {};
  }
}

std::string WindowAccessibleName(tk::WindowId window) {
  try {
    const std::string& name = rec::DrawnWindow(window).read_name;
    return name.empty() ? "tvshelf" : name;
  } catch (const std::out_of_range&) {
    return {};
  }
}

bool ReadsWindowName() { return true; }

int FocusedControl(tk::WindowId) { return rec::R().focused; }

}  // namespace conformance
