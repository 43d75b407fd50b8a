// What a person or the system does to a program, in the terms of one
// toolkit back-end, for the toolkit conformance program. Each back-end links
// its own version: the recorder queues what its handlers would, the GTK and
// Win32 ones go through their system's queue as a real click would.
#pragma once

#include <string>

#include "toolkit/core/bookkeeping.h"
#include "toolkit/toolkit.h"

namespace conformance {

// The close button of the window's title bar, clicked. The request waits in
// the system's queue until the toolkit handles it.
void ClickClose(tk::WindowId window);

// True while a close request made by ClickClose still waits in the system's
// queue, not yet handled by the toolkit.
bool CloseStillPending();

// The system asks the program to end (on Windows WM_QUIT). False where the
// system has no such request; the checks that need it are skipped there.
bool AskToQuit();

// The keyboard focus put on `focus` (a control of `window` that takes it),
// then `key` pressed there with the modifiers given, as a person would. The
// press waits in the system's queue until the toolkit handles it.
void PressKey(tk::WindowId window, tk::ControlId focus, tkcore::Key key, bool ctrl, bool alt, bool shift);

// The name the system's assistive technology reads for the control, in
// Windows-1251: on GTK its ATK object's name, on Win32 its window text, on
// the recorder the name the toolkit core last handed its system
// (tkbackend::NameControl); empty for a number that holds no control.
std::string AccessibleName(tk::ControlId control);

// The name assistive technology reads for the window (on the recorder: as
// the toolkit core last handed it on, tkbackend::NameWindow), and whether it
// reads a name given apart from the title (SetWindowName) at all.
std::string WindowAccessibleName(tk::WindowId window);
bool ReadsWindowName();

// The control that has the keyboard focus in the window, -1 when none has.
int FocusedControl(tk::WindowId window);

}  // namespace conformance
