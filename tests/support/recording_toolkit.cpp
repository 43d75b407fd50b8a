/*
 * Stands in for a window system beneath the toolkit core, so that tests run without a display. The
 * tkbackend functions are the side the core draws through and the tk functions the side that has
 * no shared part in the core; most calls add a log line and change the drawn object held under
 * their number. Two process-wide objects keep the state: recorder, which tests read and set, and
 * drawn, which they see through DrawnControl and DrawnWindow. Events go into the core's queue, and
 * a loop that finds it empty ends when WaitForSystem throws.
 */
#include "recording_toolkit.h"

#include <sstream>
#include <stdexcept>

#include "toolkit/core/backend.h"
#include "toolkit/core/bookkeeping.h"

namespace rec {

namespace {

// What the recorder's system has drawn, under the objects' numbers.
struct Drawn {
  std::map<int, Window> windows;
  std::map<int, Control> controls;
};

Recorder* recorder = new Recorder;  // never destroyed: usable from atexit paths
// Kept apart from recorder so that tests get its objects only as const references.
Drawn* drawn = new Drawn;

std::string Str(const tk::Colour& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// Joins the arguments with single blanks: Log("SetLinkVisited", 7, true) writes "SetLinkVisited 7
// 1", as a bool prints as 0 or 1. An empty text at the end leaves the line ending in a blank.
template <typename... Args>
void Log(Args&&... args) {
  std::ostringstream out;
  bool first = true;
  ((out << (first ? "" : " ") << args, first = false), ...);
  recorder->log.push_back(out.str());
}

// Null when the number holds no control. The pointer stays good while other controls come and go,
// until this one is erased or everything is cleared.
Control* FindControl(int control) {
  const auto it = drawn->controls.find(control);
  return it == drawn->controls.end() ? nullptr : &it->second;
}

Window* FindWindow(int window) {
  const auto it = drawn->windows.find(window);
  return it == drawn->windows.end() ? nullptr : &it->second;
}

// Draws a control just recorded in the books.
Control& Make(int number, int x, int y, int w, int h) {
  Control c;
  c.x = x, c.y = y, c.width = w, c.height = h;
  // Assigns a whole new Control, so a number used a second time keeps no colours, selection or
  // name from before.
  return drawn->controls[number] = c;
}

}  // namespace

Recorder& R() { return *recorder; }

const Control& DrawnControl(int control) {
  if (const Control* c = FindControl(control)) return *c;
  throw std::out_of_range("no control " + std::to_string(control));
}

const Window& DrawnWindow(int window) {
  if (const Window* w = FindWindow(window)) return *w;
  throw std::out_of_range("no window " + std::to_string(window));
}

// Clears the recorder in place, so a reference from R() stays good, while those from DrawnControl
// and DrawnWindow do not. Settings such as display and tray_embedded return to their defaults, so
// a test changes them after this call.
void Reset() {
  *recorder = Recorder{};
  *drawn = Drawn{};
  // The core keeps its objects and queue outside the recorder; left alone, they would carry over
  // into the next test.
  tkcore::ForgetEverything();
  tkcore::ForgetEvents();
}

void Push(std::int32_t code, std::int32_t object, std::int32_t type) { tkcore::Queue(code, object, type); }

void RequestClose(int window) { tkcore::QueueCloseRequest(window); }

void PressKey(int focus, tkcore::Key key, bool ctrl, bool alt, bool shift) {
  // A result of 0 means that the key is not reported, and nothing is queued.
  if (const std::int32_t type = tkcore::ReportedKey(key, ctrl, alt, shift)) tkcore::Queue(tk::KeyEvent, focus, type);
}

void SelectRow(int list, int row) {
  // Every drawn control has a selected field, so the kind is checked to leave controls other than
  // lists at -1.
  if (Control* c = FindControl(list); c && tkcore::KindOf(list) == tkcore::Kind::List) c->selected = row;
}

// The prefix is compared as plain text: "SetControlText 1" also finds the lines of control 12. End
// it with a blank to get control 1 alone.
std::vector<std::string> Recorder::LogLines(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& line : log)
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

}  // namespace rec

using rec::Log;
using rec::recorder;

// ---- the recorder's side of what the toolkit core does ----

namespace tkbackend {

void MakeWindow(int window, int width, int height, const std::string& title) {
  // The log uses the name of the program's call, not of this function, so tests search for
  // "OpenWindow"; the Make functions below do the same with their "Create" names.
  Log("OpenWindow", window, width, height, title);
  rec::Window w;
  w.width = width, w.height = height;
  rec::drawn->windows[window] = w;
}

void DropWindow(int window) {
  // The list comes from the core's books, so the core must still have the window's controls there
  // when it calls this; any it had already struck out would stay drawn.
  for (const int n : tkcore::ControlsOf(window)) rec::drawn->controls.erase(n);
  rec::drawn->windows.erase(window);
}

void DrawWindowTitle(int window, const std::string& title) { Log("SetWindowTitle", window, title); }

// Leaves no log line: only the name read aloud changes here, and WindowNameGiven does the logging.
// NameControl and ControlNameGiven share the work in the same way.
void NameWindow(int window, const std::string& name, bool) {
  if (rec::Window* w = rec::FindWindow(window)) w->read_name = name;
}

void WindowNameGiven(int window, const std::string& name) { Log("SetWindowName", window, name); }

void RequestClientWidth(int window, int width) {
  if (rec::Window* w = rec::FindWindow(window)) w->width = width;
  // Noted even when the number holds no window.
  recorder->client_widths.push_back(width);
}

void MakeText(int control, int x, int y, int width, int height, const std::string& text, bool centred) {
  Log("CreateText", control, x, y, width, height, text, centred);
  rec::Make(control, x, y, width, height).centred = centred;
}

bool MakeContainer(int control, int x, int y, int width, int height) {
  Log("CreateContainer", control, x, y, width, height);
  rec::Make(control, x, y, width, height);
  return true;
}

void ContainerClosed() { Log("CloseContainer"); }

void MakeWebView(int control, int x, int y, int width, int height, const std::string& address) {
  Log("CreateWebView", control, x, y, width, height, address);
  rec::Make(control, x, y, width, height).address = address;
}

void MakeLink(int control, int x, int y, int width, int height, const std::string& text, tk::Colour hover,
              bool underlined) {
  Log("CreateLink", control, x, y, width, height, text, rec::Str(hover), underlined);
  rec::Control& c = rec::Make(control, x, y, width, height);
  c.hover = hover, c.underlined = underlined;
}

void MakeButton(int control, int x, int y, int width, int height, const std::string& text) {
  Log("CreateButton", control, x, y, width, height, text);
  rec::Make(control, x, y, width, height);
}

void MakeImageView(int control, int x, int y, int width, int height, int picture) {
  Log("CreateImageView", control, x, y, width, height, picture);
  rec::Make(control, x, y, width, height);
  // Goes through the public call so that the view takes the picture's size: a view made 10 by 10
  // with a loaded picture of 64 by 48 ends up 64 by 48.
  tk::SetImageViewPicture(tk::ControlId(control), tk::PictureId(picture));
  // That call logs exactly one line on every path, and removing it leaves the creation as a single
  // entry.
  recorder->log.pop_back();
}

void MakeList(int control, int x, int y, int width, int height, const std::string& column_title, int column_width) {
  Log("CreateList", control, x, y, width, height, column_title, column_width);
  rec::Make(control, x, y, width, height).column_width = column_width;
}

void DropControl(int control) { rec::drawn->controls.erase(control); }

void DrawControlText(int control, const std::string& text) { Log("SetControlText", control, text); }

void NameControl(int control, const std::string& name) {
  if (rec::Control* c = rec::FindControl(control)) c->read_name = name;
}

void ControlNameGiven(int control, const std::string& name) { Log("SetControlName", control, name); }

void MarkVisited(int control, bool visited) { Log("SetLinkVisited", control, visited); }

// The row's text is only logged, because the core keeps the rows; true tells it that the row was
// taken.
bool DrawListRow(int list, int, const std::string& text) {
  Log("AppendListRow", list, text);
  return true;
}

void MakePopupMenu(int menu) { Log("CreatePopupMenu", menu); }

void HandlePending() {
  // Counted before the callback runs, so the first call passes 1. Events that the callback queues
  // arrive in the middle of the program's own loop.
  ++recorder->fetches;
  if (recorder->on_fetch) recorder->on_fetch(recorder->fetches);
}

// Nothing outside the test queues events: an empty queue ends its loop.
void WaitForSystem() { throw rec::EventsExhausted{}; }

void ReleaseSystemObjects() {
  Log("ReleaseEverything");
  // Only the drawn objects go. The log, pictures and navigations stay, so a test can still look at
  // them after the program has shut down.
  recorder->released = true;
  *rec::drawn = rec::Drawn{};
}

}  // namespace tkbackend

// ---- what only the recorder's system does ----

namespace tk {

using rec::FindControl;
using rec::FindWindow;

bool InitToolkit() {
  Log("InitToolkit");
  return recorder->display;
}

void SetWindowColour(WindowId window, Colour colour) {
  Log("SetWindowColour", window, rec::Str(colour));
  if (rec::Window* w = FindWindow(window)) w->colour = colour;
}

void SetAlwaysOnTop(WindowId window, bool on) {
  Log("SetAlwaysOnTop", window, on);
  if (rec::Window* w = FindWindow(window)) w->on_top = on;
}

void ShowWindow(WindowId window, bool shown) {
  Log("ShowWindow", window, shown);
  rec::Window* w = FindWindow(window);
  if (!w) return;
  w->shown = shown;
  // Showing a window also makes it active, but hiding it leaves active as it was.
  if (shown) w->active = true;
}

void MinimiseWindow(WindowId window) {
  Log("MinimiseWindow", window);
  if (rec::Window* w = FindWindow(window)) w->minimised = true;
}

void ActivateWindow(WindowId window) {
  Log("ActivateWindow", window);
  if (rec::Window* w = FindWindow(window)) w->active = true;
}

void SetPlaybackStart(ControlId control, double seconds) {
  Log("SetPlaybackStart", control, seconds);
  if (rec::Control* c = FindControl(control)) c->playback_start = seconds;
}

void Navigate(ControlId control, const std::string& address) {
  Log("Navigate", control, address);
  // An empty address is logged, yet it neither counts as a navigation nor replaces the address the
  // control holds.
  if (address.empty()) return;
  recorder->navigations.emplace_back(control, address);
  if (rec::Control* c = FindControl(control)) c->address = address;
}

void SetImageViewPicture(ControlId control, PictureId picture) {
  Log("SetImageViewPicture", control, picture);
  rec::Control* c = FindControl(control);
  if (!c) return;
  const auto it = recorder->pictures.find(picture);
  // A picture that was never loaded, or whose last load failed, is treated like NoPicture: the
  // view loses its picture but keeps its size.
  if (picture == NoPicture || it == recorder->pictures.end()) {
    c->picture = NoPicture;
    return;
  }
  c->picture = picture;
  c->width = it->second.width;
  c->height = it->second.height;
}

int SelectedListRow(ControlId control) {
  const rec::Control* c = FindControl(control);
  return c ? c->selected : -1;
}

void ClearListBorder(ControlId control) {
  Log("ClearListBorder", control);
  if (rec::Control* c = FindControl(control)) c->border = false;
}

void SetControlColour(ControlId control, ColourRole role, Colour colour) {
  const char* name = role == ColourRole::Front ? "front" : role == ColourRole::Back ? "back" : "line";
  Log("SetControlColour", control, name, rec::Str(colour));
  rec::Control* c = FindControl(control);
  if (!c) return;
  // The flags let a test tell a colour that was set to the default value from one that was never
  // set.
  if (role == ColourRole::Front) c->front = colour, c->has_front = true;
  if (role == ColourRole::Back) c->back = colour, c->has_back = true;
  if (role == ColourRole::Line) c->line = colour, c->has_line = true;
}

void ResizeControl(ControlId control, int x, int y, int width, int height) {
  Log("ResizeControl", control, x, y, width, height);
  rec::Control* c = FindControl(control);
  if (!c) return;
  // Keep leaves a value alone: with Keep for all but a width of 200, only the width changes. The
  // log line shows the arguments as passed, Keep included.
  if (x != Keep) c->x = x;
  if (y != Keep) c->y = y;
  if (width != Keep) c->width = width;
  if (height != Keep) c->height = height;
}

void SetControlVisible(ControlId control, bool visible) {
  Log("SetControlVisible", control, visible);
  rec::Control* c = FindControl(control);
  if (!c) return;
  c->visible = visible;
  // Hiding the focused control leaves the focus nowhere, and showing it again does not bring it
  // back.
  if (!visible && recorder->focused == control) recorder->focused = -1;
}

void FocusControl(ControlId control) {
  Log("FocusControl", control);
  const rec::Control* c = FindControl(control);
  if (!c) return;
  const tkcore::Kind kind = tkcore::KindOf(control);
  // Only buttons, lists and links with text can take the focus. A call for any other control, or
  // for a hidden one, is logged but leaves the focus where it was.
  const bool takes = kind == tkcore::Kind::Button || kind == tkcore::Kind::List ||
                     (kind == tkcore::Kind::Link && !tkcore::Text(control).empty());
  if (takes && c->visible) recorder->focused = control;
}

void AddTrayIcon(TrayIconId icon, WindowId window) {
  Log("AddTrayIcon", icon, window);
  recorder->tray_added = true;
}

// Both must hold, so a removed icon answers false whatever the test put in tray_embedded.
bool TrayIconEmbedded(TrayIconId) { return recorder->tray_added && recorder->tray_embedded; }

void RemoveTrayIcon(TrayIconId icon) {
  Log("RemoveTrayIcon", icon);
  recorder->tray_added = false;
}

void AppendMenuItem(MenuItemId item, const std::string& text) {
  Log("AppendMenuItem", item, text);
  // The call names no menu, so the items of all menus stand in one list in the order they were
  // added.
  recorder->menu_items.emplace_back(item, text);
}

void AppendMenuSeparator() {
  Log("AppendMenuSeparator");
  recorder->menu_items.emplace_back(-1, "");
}

// Only counts the popup and notes its position. Nothing is chosen from it, so a test that wants a
// choice queues that event itself.
void ShowPopupMenu(MenuId menu, WindowId window, int x, int y) {
  Log("ShowPopupMenu", menu, window, x, y);
  ++recorder->popups_shown;
  recorder->popup_x = x, recorder->popup_y = y;
}

void PointerPosition(int* x, int* y) {
  *x = recorder->pointer_x;
  *y = recorder->pointer_y;
}

bool PauseWhileDrawing(WindowId window, int milliseconds) {
  // The length is noted for the test to check. The answer is false for a window that is hidden or
  // no longer drawn.
  recorder->drawing_pauses.emplace_back(window, milliseconds);
  tkcore::PauseStart(window);
  const rec::Window* w = FindWindow(window);
  return w && w->shown;
}

}  // namespace tk
