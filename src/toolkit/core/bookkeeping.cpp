/*
 * Keeps windows, controls, list rows and queued events in one process-wide set of books, reached
 * through B(). Controls point to their window and container by number, so a lookup that finds
 * nothing yields an empty answer. A new control takes its place from the current window and
 * container, so AddWindow and OpenContainer must come before the controls meant for them.
 * Forgetting a window or container takes its controls along and resets a current number that no
 * longer exists. Events wait in a queue of their own, which forgetting objects leaves alone.
 */
#include "toolkit/core/bookkeeping.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>

namespace tkcore {

namespace {

struct WindowRecord {
  std::string title;
  std::string name;  // read by assistive technology while the title is empty
  // When the last size was requested, until a pause has counted from it.
  std::optional<Clock::time_point> size_requested;
};

struct ControlRecord {
  Kind kind = Kind::Text;
  int window = -1;
  int container = -1;
  std::string text;  // lists: the column title
  std::string name;  // given by tk::SetControlName
  bool visited = false;  // links: tk::SetLinkVisited
  std::vector<std::string> rows;
};

// current_window and current_container are either -1 or the number of a recorded entry; the
// functions that erase entries restore this.
struct Books {
  std::deque<tk::Event> events;
  std::map<int, WindowRecord> windows;
  std::map<int, ControlRecord> controls;
  int current_window = -1;
  int current_container = -1;
  int last_menu = -1;
};

// Never destroyed: toolkits release their objects from exit handlers too.
Books& B() {
  static Books* books = new Books;
  return *books;
}

// Rows returns a reference, so a number without a list needs an empty vector that outlives the
// call.
const std::vector<std::string>& NoRows() {
  static const std::vector<std::string> none;
  return none;
}

// The pointer stays valid while other controls are added, as map entries do not move, and ends
// with the erasing of this control.
ControlRecord* FindControl(int number) {
  const auto it = B().controls.find(number);
  return it == B().controls.end() ? nullptr : &it->second;
}

}  // namespace

// ---- events ----

void Queue(std::int32_t code, std::int32_t object, std::int32_t type) {
  B().events.push_back(tk::Event{code, object, type});
}

void QueuePlayback(int web_view, std::int32_t type, double position, double duration) {
  tk::Event event{tk::PlaybackEvent, web_view, type};
  event.position = position;
  event.duration = duration;
  B().events.push_back(event);
}

void QueueCloseRequest(int window) { Queue(tk::CloseEvent, window, -1); }

std::int32_t ReportedKey(Key key, bool ctrl, bool alt, bool shift) {
  // Shift rules out every report, so Shift+Enter gives 0 whatever else is held.
  if (shift) return 0;
  switch (key) {
    case Key::Enter:
      if (alt) return 0;
      return ctrl ? tk::KeyCtrlEnter : tk::KeyEnter;
    case Key::Up:
      // Alt+Up gives KeyAltUp; plain Up and Ctrl+Alt+Up give 0.
      return alt && !ctrl ? tk::KeyAltUp : 0;
    case Key::Down:
      return alt && !ctrl ? tk::KeyAltDown : 0;
    case Key::F9:
      return !alt && !ctrl ? tk::KeyF9 : 0;
    case Key::Other:
      break;
  }
  return 0;
}

bool Take(tk::Event* event) {
  if (B().events.empty()) return false;
  *event = B().events.front();
  B().events.pop_front();
  return true;
}

std::size_t QueuedCount() { return B().events.size(); }

void DropAfter(std::size_t kept) {
  // Without the size check, resize would pad a shorter queue with default events. With 5 queued
  // and kept 3 the two newest go; with 2 queued nothing changes.
  if (B().events.size() > kept) B().events.resize(kept);
}

void ForgetEvents() { B().events.clear(); }

// ---- windows ----

void AddWindow(int window, const std::string& title) {
  ForgetWindow(window);
  B().windows[window].title = title;
  B().current_window = window;
  B().current_container = -1;
}

void ForgetWindow(int window) {
  // ControlsOf hands back a finished list of numbers, so erasing does not disturb a walk over the
  // map.
  for (const int n : ControlsOf(window)) B().controls.erase(n);
  B().windows.erase(window);
  if (B().current_window == window) B().current_window = -1;
  // The open container may have been among the erased controls, and new controls must not be
  // placed in it then.
  if (!FindControl(B().current_container)) B().current_container = -1;
}

bool HasWindow(int window) { return B().windows.count(window) > 0; }

int CurrentWindow() { return B().current_window; }

void SetTitle(int window, const std::string& title) {
  if (const auto it = B().windows.find(window); it != B().windows.end()) it->second.title = title;
}

std::string Title(int window) {
  const auto it = B().windows.find(window);
  return it == B().windows.end() ? std::string() : it->second.title;
}

void SetWindowName(int window, const std::string& name) {
  if (const auto it = B().windows.find(window); it != B().windows.end()) it->second.name = name;
}

std::string WindowAccessibleName(int window) {
  const auto it = B().windows.find(window);
  if (it == B().windows.end()) return {};
  return it->second.name.empty() ? it->second.title : it->second.name;
}

// ---- the pause rule ----

void NoteSizeRequest(int window) {
  if (const auto it = B().windows.find(window); it != B().windows.end())
    it->second.size_requested = Clock::now();
}

// Takes the earlier of now and the noted request, then clears the note so that it shortens one
// pause only. With a request at 100 ms, a pause begun at 130 ms counts from 100, and a second one
// begun at 150 ms counts from 150.
Clock::time_point PauseStart(int window) {
  Clock::time_point start = Clock::now();
  if (const auto it = B().windows.find(window); it != B().windows.end() && it->second.size_requested) {
    start = std::min(start, *it->second.size_requested);
    it->second.size_requested.reset();
  }
  return start;
}

Clock::duration PauseLength(int milliseconds) { return std::chrono::milliseconds(std::max(0, milliseconds)); }

// ---- controls ----

void AddControl(int number, Kind kind, const std::string& text) {
  // Erasing first drops the old rows, name and visited mark. It also closes the open container if
  // that held this number, so a control cannot become its own container.
  ForgetControl(number);
  ControlRecord& c = B().controls[number];
  c.kind = kind;
  c.text = text;
  c.container = FindControl(B().current_container) ? B().current_container : -1;
  // Inside a container the window is the container's, so ForgetWindow takes both together. The
  // container was just found, so the index adds no entry.
  c.window = c.container >= 0 ? B().controls[c.container].window : B().current_window;
}

// Scans all controls for direct children and recurses into each before adding the number itself.
// If container 5 holds 7 and container 8, and 8 holds 9, the result is 7, 9, 8, 5.
std::vector<int> ControlsWithin(int number) {
  std::vector<int> out;
  if (!FindControl(number)) return out;
  for (const auto& [n, c] : B().controls)
    if (c.container == number && n != number) {
      const std::vector<int> inner = ControlsWithin(n);
      out.insert(out.end(), inner.begin(), inner.end());
    }
  out.push_back(number);
  return out;
}

void ForgetControl(int number) {
  for (const int n : ControlsWithin(number)) B().controls.erase(n);
  if (!FindControl(B().current_container)) B().current_container = -1;
}

std::vector<int> ControlsOf(int window) {
  std::vector<int> out;
  for (const auto& [n, c] : B().controls)
    if (c.window == window) out.push_back(n);
  return out;
}

bool HasControl(int number) { return FindControl(number) != nullptr; }

Kind KindOf(int number) {
  const ControlRecord* c = FindControl(number);
  return c ? c->kind : Kind::Text;
}

int WindowOf(int number) {
  const ControlRecord* c = FindControl(number);
  return c ? c->window : -1;
}

int ContainerOf(int number) {
  const ControlRecord* c = FindControl(number);
  return c ? c->container : -1;
}

void OpenContainer(int container) {
  const ControlRecord* c = FindControl(container);
  // A number that is missing or of another kind leaves the current container as it was.
  if (c && c->kind == Kind::Container) B().current_container = container;
}

// Goes back to no container at all, not to an outer one, as open containers are not stacked.
void CloseContainer() { B().current_container = -1; }

int CurrentContainer() { return B().current_container; }

void SetText(int control, const std::string& text) {
  if (ControlRecord* c = FindControl(control)) c->text = text;
}

std::string Text(int control) {
  const ControlRecord* c = FindControl(control);
  return c ? c->text : std::string();
}

void SetName(int control, const std::string& name) {
  if (ControlRecord* c = FindControl(control)) c->name = name;
}

std::string Name(int control) {
  const ControlRecord* c = FindControl(control);
  return c ? c->name : std::string();
}

void SetVisited(int control, bool visited) {
  // Only links ever get the mark, so Visited needs no check of the kind.
  if (ControlRecord* c = FindControl(control); c && c->kind == Kind::Link) c->visited = visited;
}

bool Visited(int control) {
  const ControlRecord* c = FindControl(control);
  return c && c->visited;
}

// A link prefers its given name to its text, while text labels and buttons ignore a given name.
std::string AccessibleName(int control) {
  const ControlRecord* c = FindControl(control);
  if (!c) return {};
  switch (c->kind) {
    case Kind::Link:
      return c->name.empty() ? c->text : c->name;
    case Kind::Text:
    case Kind::Button:
      return c->text;
    case Kind::Image:
    case Kind::Container:
    case Kind::List:
      return c->name;
    case Kind::WebView:
      // Reads the title itself, so a name given with SetWindowName does not show here.
      return Title(c->window);
  }
  return {};
}

// ---- lists ----

void AppendRow(int list, const std::string& text) {
  if (ControlRecord* c = FindControl(list); c && c->kind == Kind::List) c->rows.push_back(text);
}

void DropLastRow(int list) {
  if (ControlRecord* c = FindControl(list); c && c->kind == Kind::List && !c->rows.empty()) c->rows.pop_back();
}

// The reference points into the books: it shows later appends and must not be used once the list
// is forgotten.
const std::vector<std::string>& Rows(int list) {
  const ControlRecord* c = FindControl(list);
  return c && c->kind == Kind::List ? c->rows : NoRows();
}

std::string RowText(int list, int row) {
  const ControlRecord* c = FindControl(list);
  if (!c || c->kind != Kind::List) return {};
  // Has to come before the range test, which would turn -1 away.
  if (row == -1) return c->text;
  // With 3 rows, 0 to 2 give a text; 3 and above, or anything below -1, give an empty one.
  if (row < 0 || static_cast<std::size_t>(row) >= c->rows.size()) return {};
  return c->rows[static_cast<std::size_t>(row)];
}

// ---- menus ----

void NoteMenuCreated(int menu) { B().last_menu = menu; }

int LastMenu() { return B().last_menu; }

// ---- everything ----

void ForgetEverything() {
  B().windows.clear();
  B().controls.clear();
  B().current_window = -1;
  B().current_container = -1;
  B().last_menu = -1;
}

}  // namespace tkcore
