// The tk:: functions every back-end answers alike: each checks its object
// numbers, keeps the books (bookkeeping.h) and then has the back-end do its
// system's part (backend.h). A number that holds no object of the kind
// changes nothing and reaches no back-end.
#include "toolkit/core/backend.h"
#include "toolkit/core/bookkeeping.h"
#include "toolkit/toolkit.h"

namespace {

using tkcore::Kind;

// The control and those inside it go: their system objects first, innermost
// first, then the books.
void Release(int control) {
  for (const int n : tkcore::ControlsWithin(control)) tkbackend::DropControl(n);
  tkcore::ForgetControl(control);
}

// Records a control created under `control`, releasing what held the number.
void Begin(int control, Kind kind, const std::string& text = {}) {
  Release(control);
  tkcore::AddControl(control, kind, text);
}

// The control's name for assistive technology may have changed.
void Named(int control) { tkbackend::NameControl(control, tkcore::AccessibleName(control)); }

// The window's name for assistive technology, read before a change to it.
void Renamed(int window, const std::string& before) {
  const std::string now = tkcore::WindowAccessibleName(window);
  tkbackend::NameWindow(window, now, now != before);
}

// Changes what the window's name follows (its title or its given name) with
// `change`, then hands the name on. False for a number holding no window,
// which changes nothing.
template <class Change>
bool ChangeWindowName(int window, Change change) {
  if (!tkcore::HasWindow(window)) return false;
  const std::string before = tkcore::WindowAccessibleName(window);
  change();
  Renamed(window, before);
  return true;
}

}  // namespace

namespace tk {

void ReleaseEverything() {
  tkbackend::ReleaseSystemObjects();
  tkcore::ForgetEverything();
}

// ---- windows ----

void OpenWindow(WindowId window, int width, int height, const std::string& title) {
  if (tkcore::HasWindow(window)) tkbackend::DropWindow(window);
  tkcore::AddWindow(window, title);
  tkbackend::MakeWindow(window, width, height, title);
  Renamed(window, {});
}

void SetWindowTitle(WindowId window, const std::string& title) {
  const bool changed = ChangeWindowName(window, [&] {
    tkcore::SetTitle(window, title);
    tkbackend::DrawWindowTitle(window, title);
  });
  if (!changed) return;
  // A web view is read by its window's title.
  for (const int n : tkcore::ControlsOf(window))
    if (tkcore::KindOf(n) == Kind::WebView) Named(n);
}

std::string WindowTitle(WindowId window) { return tkcore::Title(window); }

void SetWindowName(WindowId window, const std::string& name) {
  ChangeWindowName(window, [&] {
    tkcore::SetWindowName(window, name);
    tkbackend::WindowNameGiven(window, name);
  });
}

void SetClientWidth(WindowId window, int width) {
  if (!tkcore::HasWindow(window)) return;
  tkcore::NoteSizeRequest(window);
  tkbackend::RequestClientWidth(window, width);
}

// ---- controls ----

void CreateText(ControlId control, int x, int y, int width, int height, const std::string& text, bool centred) {
  Begin(control, Kind::Text, text);
  tkbackend::MakeText(control, x, y, width, height, text, centred);
  Named(control);
}

void CreateContainer(ControlId control, int x, int y, int width, int height) {
  Begin(control, Kind::Container);
  if (tkbackend::MakeContainer(control, x, y, width, height)) tkcore::OpenContainer(control);
  Named(control);
}

void CloseContainer() {
  tkcore::CloseContainer();
  tkbackend::ContainerClosed();
}

void CreateWebView(ControlId control, int x, int y, int width, int height, const std::string& address) {
  Begin(control, Kind::WebView);
  tkbackend::MakeWebView(control, x, y, width, height, address);
  Named(control);
}

void CreateLink(ControlId control, int x, int y, int width, int height, const std::string& text, Colour hover,
                bool underlined) {
  Begin(control, Kind::Link, text);
  tkbackend::MakeLink(control, x, y, width, height, text, hover, underlined);
  Named(control);
}

void SetLinkVisited(ControlId control, bool visited) {
  if (tkcore::KindOf(control) != Kind::Link || !tkcore::HasControl(control)) return;
  if (tkcore::Visited(control) == visited) return;
  tkcore::SetVisited(control, visited);
  tkbackend::MarkVisited(control, visited);
}

void CreateButton(ControlId control, int x, int y, int width, int height, const std::string& text) {
  Begin(control, Kind::Button, text);
  tkbackend::MakeButton(control, x, y, width, height, text);
  Named(control);
}

void CreateImageView(ControlId control, int x, int y, int width, int height, PictureId picture) {
  Begin(control, Kind::Image);
  tkbackend::MakeImageView(control, x, y, width, height, picture);
  Named(control);
}

void SetControlName(ControlId control, const std::string& name) {
  if (!tkcore::HasControl(control)) return;
  tkcore::SetName(control, name);
  tkbackend::ControlNameGiven(control, name);
  Named(control);
}

void CreateList(ControlId control, int x, int y, int width, int height, const std::string& column_title,
                int column_width) {
  Begin(control, Kind::List, column_title);
  tkbackend::MakeList(control, x, y, width, height, column_title, column_width);
  Named(control);
}

void AppendListRow(ControlId control, const std::string& text) {
  if (tkcore::KindOf(control) != Kind::List || !tkcore::HasControl(control)) return;
  const int row = static_cast<int>(tkcore::Rows(control).size());
  tkcore::AppendRow(control, text);
  if (!tkbackend::DrawListRow(control, row, text)) tkcore::DropLastRow(control);
}

std::string ListRowText(ControlId control, int row) { return tkcore::RowText(control, row); }

// Named before it is drawn: a link that now takes the focus is announced as
// such with its new name already read.
void SetControlText(ControlId control, const std::string& text) {
  if (!tkcore::HasControl(control)) return;
  tkcore::SetText(control, text);
  Named(control);
  tkbackend::DrawControlText(control, text);
}

std::string ControlText(ControlId control) { return tkcore::Text(control); }

// ---- menus ----

void CreatePopupMenu(MenuId menu) {
  tkbackend::MakePopupMenu(menu);
  tkcore::NoteMenuCreated(menu);
}

// ---- events ----

Event WaitEvent() {
  Event event;
  while (!tkcore::Take(&event)) tkbackend::WaitForSystem();
  return event;
}

bool FetchEvent(Event* event) {
  tkbackend::HandlePending();
  return tkcore::Take(event);
}

}  // namespace tk
