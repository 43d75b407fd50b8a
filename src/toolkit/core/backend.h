// What a toolkit back-end does with its own system's objects. The tk::
// functions that keep anything in the books (bookkeeping.h) are defined once,
// in toolkit/core/toolkit.cpp: each checks the object numbers it is given,
// keeps the books, and only then calls the hooks below. So no back-end
// records a title, text, name, row or containment of its own, and none can
// answer a question differently from the others: the getters (WindowTitle,
// ControlText, ListRowText) are the core's alone.
//
// Each back-end (GTK, Win32, the recorder) defines every hook here, plus the
// tk:: functions that only its system does (showing, colours, pictures,
// focus, the tray, the pause).
//
// When a hook is called the books already hold what the call gave (the new
// object with its window and container, the title, text or row), and still
// hold an object that is being destroyed. Numbers are plain values; a hook is
// only called for a number the books hold.
#pragma once

#include <string>

#include "toolkit/toolkit.h"

namespace tkbackend {

// ---- windows ----

// Makes the system's window, hidden, with a client area of width x height.
// A window held under the number before has been dropped already.
void MakeWindow(int window, int width, int height, const std::string& title);

// Destroys the system's window and the system objects of the controls in it
// (tkcore::ControlsOf(window)).
void DropWindow(int window);

// Draws the new title in the window's title bar.
void DrawWindowTitle(int window, const std::string& title);

// What assistive technology reads for the window is now `name`
// (tkcore::WindowAccessibleName; empty: the back-end gives the program's
// name). `changed`: it read something else before the call. Called after
// MakeWindow, DrawWindowTitle and a name given with tk::SetWindowName.
void NameWindow(int window, const std::string& name, bool changed);

// tk::SetWindowName was called with `name`. Whatever the system reads
// follows from NameWindow; this is the call itself, for a back-end that
// records calls.
void WindowNameGiven(int window, const std::string& name);

// Asks the system for a client area `width` wide; the request is noted in
// the books already (the pause counts from it).
void RequestClientWidth(int window, int width);

// ---- controls ----

// Each makes the system's object of a control just recorded under `control`,
// in the window and container that tkcore::WindowOf and tkcore::ContainerOf
// answer (none: the control has no system object; the back-end copes).
void MakeText(int control, int x, int y, int width, int height, const std::string& text, bool centred);
// True when the container can take controls: they go into it until
// tk::CloseContainer().
bool MakeContainer(int control, int x, int y, int width, int height);
void MakeWebView(int control, int x, int y, int width, int height, const std::string& address);
void MakeLink(int control, int x, int y, int width, int height, const std::string& text, tk::Colour hover,
              bool underlined);
void MakeButton(int control, int x, int y, int width, int height, const std::string& text);
void MakeImageView(int control, int x, int y, int width, int height, int picture);
void MakeList(int control, int x, int y, int width, int height, const std::string& column_title,
              int column_width);

// Controls created from now on go into the window itself again.
void ContainerClosed();

// Destroys the system's object of one control. When a control goes (released,
// or replaced by one created under its number) the core calls this for it
// and each control inside it, innermost first, then forgets them.
void DropControl(int control);

// Draws the control's new text (a button's caption; a list's column title,
// which is never shown).
void DrawControlText(int control, const std::string& text);

// What assistive technology reads as the control's name is now `name`
// (tkcore::AccessibleName): called once the control is made, and after its
// text, its given name or (a web view) its window's title is set.
void NameControl(int control, const std::string& name);

// tk::SetControlName was called with `name`; what the system reads follows
// from NameControl. The call itself, for a back-end that records calls.
void ControlNameGiven(int control, const std::string& name);

// A link's visited mark changed (tkcore::Visited answers `visited`).
void MarkVisited(int control, bool visited);

// Draws a row appended to a list at index `row` (the books hold it already);
// false when the system could not take it, and the books let it go again.
bool DrawListRow(int list, int row, const std::string& text);

// ---- menus ----

// Makes the system's popup menu; items and separators go to it from now on.
void MakePopupMenu(int menu);

// ---- events ----

// Handles what the system has pending, at most tkcore::kDispatchesPerFetch
// messages or sources: what tk::FetchEvent does before it takes an event.
void HandlePending();

// Blocks, without polling, until the system has something to handle, and
// handles it. tk::WaitEvent calls it until an event is queued.
void WaitForSystem();

// ---- everything ----

// Releases every system object: windows, controls, pictures, menus, tray
// icons. The core forgets its books afterwards.
void ReleaseSystemObjects();

}  // namespace tkbackend
