#include "recording_toolkit.h"

#include <sstream>

#include "toolkit/core/bookkeeping.h"


namespace rec {

namespace {
Recorder* recorder = new Recorder;  // never destroyed: usable from atexit paths

std::string Str(const tk::Colour& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

template <typename... Args>
void Log(Args&&... args) {
  std::ostringstream out;
  bool first = true;
  ((out << (first ? "" : " ") << args, first = false), ...);
  recorder->log.push_back(out.str());
}

// Records a control in the shared books and in the model tests read.
Control& Make(int number, tkcore::Kind book_kind, const char* kind, int x, int y, int w, int h,
              const std::string& text = {}) {
  tkcore::AddControl(number, book_kind, text);
  Control c;
  c.kind = kind;
  c.parent = tkcore::ContainerOf(number);
  c.text = text;
  c.x = x, c.y = y, c.width = w, c.height = h;
  return recorder->controls[number] = c;
}
}  // namespace

Recorder& R() { return *recorder; }

void Reset() {
  *recorder = Recorder{};
  tkcore::ForgetEverything();
  tkcore::ForgetEvents();
}

void Push(std::int32_t code, std::int32_t object, std::int32_t type) { tkcore::Queue(code, object, type); }

void RequestClose(int window) { tkcore::QueueCloseRequest(window); }

void PressKey(int focus, tkcore::Key key, bool ctrl, bool alt, bool shift) {
  if (const std::int32_t type = tkcore::ReportedKey(key, ctrl, alt, shift)) tkcore::Queue(tk::KeyEvent, focus, type);
}

std::size_t Recorder::QueuedEvents::size() const { return tkcore::QueuedCount(); }

void SelectRow(int list, int row) { recorder->controls[list].selected = row; }

std::vector<std::string> Recorder::LogLines(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& line : log)
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

}  // namespace rec

using rec::Log;
using rec::recorder;

namespace tk {

bool InitToolkit() {
  Log("InitToolkit");
  return recorder->display;
}

void ReleaseEverything() {
  Log("ReleaseEverything");
  recorder->released = true;
  tkcore::ForgetEverything();
}

void OpenWindow(WindowId window, int width, int height, const std::string& title) {
  Log("OpenWindow", window, width, height, title);
  tkcore::AddWindow(window, title);
  rec::Window w;
  w.width = width, w.height = height, w.title = title;
  recorder->windows[window] = w;
}

void SetWindowColour(WindowId window, Colour colour) {
  Log("SetWindowColour", window, rec::Str(colour));
  recorder->windows[window].colour = colour;
}

void SetAlwaysOnTop(WindowId window, bool on) {
  Log("SetAlwaysOnTop", window, on);
  recorder->windows[window].on_top = on;
}

void ShowWindow(WindowId window, bool shown) {
  Log("ShowWindow", window, shown);
  auto& w = recorder->windows[window];
  w.shown = shown;
  if (shown) w.active = true;
}

void MinimiseWindow(WindowId window) {
  Log("MinimiseWindow", window);
  recorder->windows[window].minimised = true;
}

void ActivateWindow(WindowId window) {
  Log("ActivateWindow", window);
  recorder->windows[window].active = true;
}

void SetWindowTitle(WindowId window, const std::string& title) {
  Log("SetWindowTitle", window, title);
  recorder->windows[window].title = title;
  tkcore::SetTitle(window, title);
}

std::string WindowTitle(WindowId window) { return tkcore::Title(window); }

void SetWindowName(WindowId window, const std::string& name) {
  Log("SetWindowName", window, name);
  tkcore::SetWindowName(window, name);
}

void SetClientWidth(WindowId window, int width) {
  recorder->windows[window].width = width;
  recorder->client_widths.push_back(width);
  tkcore::NoteSizeRequest(window);
}

void CreateText(ControlId control, int x, int y, int width, int height, const std::string& text,
                bool centred) {
  Log("CreateText", control, x, y, width, height, text, centred);
  rec::Make(control, tkcore::Kind::Text, "text", x, y, width, height, text).centred = centred;
}

void CreateContainer(ControlId control, int x, int y, int width, int height) {
  Log("CreateContainer", control, x, y, width, height);
  rec::Make(control, tkcore::Kind::Container, "container", x, y, width, height);
  tkcore::OpenContainer(control);
}

void CloseContainer() {
  Log("CloseContainer");
  tkcore::CloseContainer();
}

void CreateWebView(ControlId control, int x, int y, int width, int height, const std::string& address) {
  Log("CreateWebView", control, x, y, width, height, address);
  rec::Make(control, tkcore::Kind::WebView, "webview", x, y, width, height).address = address;
}

void SetPlaybackStart(ControlId control, double seconds) {
  Log("SetPlaybackStart", control, seconds);
  if (tkcore::HasControl(control)) recorder->controls[control].playback_start = seconds;
}

void SetLinkVisited(ControlId control, bool visited) {
  Log("SetLinkVisited", control, visited);
  tkcore::SetVisited(control, visited);
}

void Navigate(ControlId control, const std::string& address) {
  Log("Navigate", control, address);
  if (address.empty()) return;
  recorder->navigations.emplace_back(control, address);
  recorder->controls[control].address = address;
}

void CreateLink(ControlId control, int x, int y, int width, int height, const std::string& text,
                Colour hover, bool underlined) {
  Log("CreateLink", control, x, y, width, height, text, rec::Str(hover), underlined);
  auto& c = rec::Make(control, tkcore::Kind::Link, "link", x, y, width, height, text);
  c.hover = hover, c.underlined = underlined;
}

void CreateButton(ControlId control, int x, int y, int width, int height, const std::string& text) {
  Log("CreateButton", control, x, y, width, height, text);
  rec::Make(control, tkcore::Kind::Button, "button", x, y, width, height, text);
}

void CreateImageView(ControlId control, int x, int y, int width, int height, PictureId picture) {
  Log("CreateImageView", control, x, y, width, height, picture);
  rec::Make(control, tkcore::Kind::Image, "image", x, y, width, height);
  SetImageViewPicture(control, picture);
  recorder->log.pop_back();
}

void SetImageViewPicture(ControlId control, PictureId picture) {
  Log("SetImageViewPicture", control, picture);
  auto& c = recorder->controls[control];
  const auto it = recorder->pictures.find(picture);
  if (picture == NoPicture || it == recorder->pictures.end()) {
    c.picture = NoPicture;
    return;
  }
  c.picture = picture;
  c.width = it->second.width;
  c.height = it->second.height;
}

void CreateList(ControlId control, int x, int y, int width, int height, const std::string& column_title,
                int column_width) {
  Log("CreateList", control, x, y, width, height, column_title, column_width);
  rec::Make(control, tkcore::Kind::List, "list", x, y, width, height, column_title).column_width = column_width;
}

void AppendListRow(ControlId control, const std::string& text) {
  Log("AppendListRow", control, text);
  recorder->controls[control].rows.push_back(text);
  tkcore::AppendRow(control, text);
}

int SelectedListRow(ControlId control) { return recorder->controls[control].selected; }

std::string ListRowText(ControlId control, int row) { return tkcore::RowText(control, row); }

void ClearListBorder(ControlId control) {
  Log("ClearListBorder", control);
  recorder->controls[control].border = false;
}

void SetControlColour(ControlId control, ColourRole role, Colour colour) {
  const char* name = role == ColourRole::Front ? "front" : role == ColourRole::Back ? "back" : "line";
  Log("SetControlColour", control, name, rec::Str(colour));
  auto& c = recorder->controls[control];
  if (role == ColourRole::Front) c.front = colour, c.has_front = true;
  if (role == ColourRole::Back) c.back = colour, c.has_back = true;
  if (role == ColourRole::Line) c.line = colour, c.has_line = true;
}

void SetControlText(ControlId control, const std::string& text) {
  Log("SetControlText", control, text);
  recorder->controls[control].text = text;
  tkcore::SetText(control, text);
}

std::string ControlText(ControlId control) { return tkcore::Text(control); }

void SetControlName(ControlId control, const std::string& name) {
  Log("SetControlName", control, name);
  if (!tkcore::HasControl(control)) return;
  recorder->controls[control].name = name;
  tkcore::SetName(control, name);
}

void ResizeControl(ControlId control, int x, int y, int width, int height) {
  Log("ResizeControl", control, x, y, width, height);
  auto& c = recorder->controls[control];
  if (x != Keep) c.x = x;
  if (y != Keep) c.y = y;
  if (width != Keep) c.width = width;
  if (height != Keep) c.height = height;
}

void SetControlVisible(ControlId control, bool visible) {
  Log("SetControlVisible", control, visible);
  recorder->controls[control].visible = visible;
  if (!visible && recorder->focused == control) recorder->focused = -1;
}

void FocusControl(ControlId control) {
  Log("FocusControl", control);
  if (!tkcore::HasControl(control)) return;
  const auto& c = recorder->controls[control];
  const tkcore::Kind kind = tkcore::KindOf(control);
  const bool takes = kind == tkcore::Kind::Button || kind == tkcore::Kind::List ||
                     (kind == tkcore::Kind::Link && !tkcore::Text(control).empty());
  if (takes && c.visible) recorder->focused = control;
}

void AddTrayIcon(TrayIconId icon, WindowId window) {
  Log("AddTrayIcon", icon, window);
  recorder->tray_added = true;
}

bool TrayIconEmbedded(TrayIconId) { return recorder->tray_added && recorder->tray_embedded; }

void RemoveTrayIcon(TrayIconId icon) {
  Log("RemoveTrayIcon", icon);
  recorder->tray_added = false;
}

void CreatePopupMenu(MenuId menu) {
  Log("CreatePopupMenu", menu);
  tkcore::NoteMenuCreated(menu);
}

void AppendMenuItem(MenuItemId item, const std::string& text) {
  Log("AppendMenuItem", item, text);
  recorder->menu_items.emplace_back(item, text);
}

void AppendMenuSeparator() {
  Log("AppendMenuSeparator");
  recorder->menu_items.emplace_back(-1, "");
}

void ShowPopupMenu(MenuId menu, WindowId window, int x, int y) {
  Log("ShowPopupMenu", menu, window, x, y);
  ++recorder->popups_shown;
  recorder->popup_x = x, recorder->popup_y = y;
}

void PointerPosition(int* x, int* y) {
  *x = recorder->pointer_x;
  *y = recorder->pointer_y;
}

Event WaitEvent() {
  Event e;
  if (!tkcore::Take(&e)) throw rec::EventsExhausted{};
  return e;
}

bool FetchEvent(Event* event) {
  ++recorder->fetches;
  if (recorder->on_fetch) recorder->on_fetch(recorder->fetches);
  return tkcore::Take(event);
}


bool PauseWhileDrawing(WindowId window, int milliseconds) {
  recorder->drawing_pauses.emplace_back(window, milliseconds);
  tkcore::PauseStart(window);
  return tkcore::HasWindow(window) && recorder->windows[window].shown;
}

}  // namespace tk
