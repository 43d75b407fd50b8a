// Shared state of the GTK toolkit: the widgets of the objects held under their
// numbers, and helpers the control files have in common. Titles, texts, list
// rows, which control is in which window and container, and the event queue
// are kept in the toolkit core (bookkeeping.h), whose tk:: functions call this
// toolkit's hooks (backend.h). Only the files of this folder include it.
#pragma once

#include <gtk/gtk.h>

#include <cairo.h>

#include <deque>
#include <map>
#include <memory>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/backend.h"
#include "toolkit/core/bookkeeping.h"
#include "toolkit/toolkit.h"

namespace gtkimpl {

// A cairo surface owned by one holder (cairo counts references).
struct Surface {
  cairo_surface_t* s = nullptr;
  Surface() = default;
  explicit Surface(cairo_surface_t* owned) : s(owned) {}
  Surface(const Surface& o) : s(o.s ? cairo_surface_reference(o.s) : nullptr) {}
  Surface& operator=(Surface o) {
    std::swap(s, o.s);
    return *this;
  }
  ~Surface() {
    if (s) cairo_surface_destroy(s);
  }
  explicit operator bool() const { return s != nullptr; }
};

struct Picture {
  Surface surface;  // ARGB32, premultiplied
  int width = 0, height = 0;
};

struct Window {
  int number = 0;
  GtkWidget* window = nullptr;  // GtkWindow
  GtkWidget* client = nullptr;  // GtkLayout filling the client area
  tk::Colour colour{240, 240, 240};
  int client_width = 0, client_height = 0;
  bool placed = false;  // its position has been checked against the frame once
  int frame_left = 0, frame_right = 0, frame_top = 0, frame_bottom = 0;
  std::vector<GtkWidget*> focus_chain;  // direct children, in creation order
  bool announce_pending = false;  // shown: its controls are announced once it is drawn
};

using Kind = tkcore::Kind;

// What a list draws besides its rows (tkcore::Rows) and how the mouse acts on it.
struct ListData {
  int column_width = 0;
  int selected = -1;
  int focus_row = 0;   // where the arrow keys start when nothing is selected
  bool border = true;
  bool within_window = false;  // lies within its window's client area (not slid in), as last announced
  int scroll_x = 0;    // sideways scroll of the item area, pixels
  // Mouse state between press and release.
  int pressed_button = 0;
  bool press_on_item = false;
  double press_x = 0, press_y = 0;
  bool dragging = false;         // a drag began; the release is no click
  bool swallow_release = false;  // the release ends a double click
  bool thumb_drag = false;       // dragging the scroll bar's thumb
  double thumb_grab = 0;         // pointer offset within the thumb
};

// A control's widgets and drawing state; its window and container are the
// core's (tkcore::WindowOf, tkcore::ContainerOf).
struct Control {
  int number = 0;
  Kind kind = Kind::Text;
  GtkWidget* outer = nullptr;  // placed in the parent's GtkLayout
  GtkWidget* inner = nullptr;  // the widget doing the work (may be outer)
  bool centred = false;
  bool underlined = false;
  bool hover = false;  // the pointer is over the link
  bool zero_size = false;  // button holders: nothing to draw
  int x = 0, y = 0, width = 0, height = 0;
  tk::Colour front{0, 0, 0}, back{240, 240, 240}, line{192, 192, 192};
  tk::Colour hover_colour{255, 255, 255};
  Surface picture;  // image views: the picture shown, or none
  std::unique_ptr<ListData> list;
  // Web views: creation waits for the first load to finish.
  bool load_finished = false;
  // Web views: assistive technology has asked for its ATK object.
  bool accessible_made = false;
  // Web views: their playback messages are listened to.
  bool playback_ready = false;
};

struct State {
  std::map<int, std::unique_ptr<Window>> windows;
  std::map<int, std::unique_ptr<Control>> controls;
  std::map<int, Picture> pictures;
  PangoFontDescription* font = nullptr;  // the GUI font of every control
};

State& S();

Window* FindWindow(int number);
Control* FindControl(int number);

// A control of the given kind and rectangle, not yet placed anywhere.
std::unique_ptr<Control> NewControl(int number, Kind kind, int x, int y, int width, int height);

// Places a new control's outer widget in the layout of the window or
// container the core recorded it in, sized and shown, and holds it under its
// number (the core has had a control held there dropped first).
Control* AddControl(std::unique_ptr<Control> control);

// ---- what window.cpp gives the control files ----

// Tab's order among the window's own controls: its focus chain.
void UpdateFocusChain(Window* w);

// The layout a control recorded in the core is placed in: its container's,
// else its window's client area; null when it has neither.
GtkWidget* ParentLayout(int control);

// "map" handler of every control: stacks it as Windows stacks siblings.
void OnControlMapped(GtkWidget* widget, gpointer);

// "button-release-event" handler of a window (data: its number): a left
// release is a click of the link under the pointer.
gboolean OnWindowRelease(GtkWidget*, GdkEventButton* event, gpointer data);

void SetSource(cairo_t* cr, tk::Colour c);

// A Pango layout in the GUI font for text in Windows-1251.
PangoLayout* MakeLayout(GtkWidget* widget, std::string_view cp1251);

// Layouts of only as much of a text as can be seen, so that drawing a text of
// megabytes costs what drawing its visible part costs. Both lay out a prefix
// and grow it until it reaches past the visible area or the text ends, and
// stop at kMaxLaidOutBytes whatever the text (a text that shows nothing in
// that many bytes, such as a run of soft hyphens, shows no more).
inline constexpr std::size_t kMaxLaidOutBytes = 64 * 1024;

// One line, from the left: the prefix reaches at least `width` pixels.
PangoLayout* LineLayout(GtkWidget* widget, const std::string& cp1251, int width);

// Word-wrapped to `width`: the prefix fills at least `height` pixels with
// complete lines, each as it would be with the whole text.
PangoLayout* WrappedLayout(GtkWidget* widget, const std::string& cp1251, int width, int height,
                           PangoAlignment alignment);

// Lets GTK handle what is pending, at most `rounds` dispatches.
void ProcessPending(int rounds);

// Builders of the control kinds that need more than a few lines.
GtkWidget* NewListWidget(Control* control);
GtkWidget* NewWebView(Control* control);
void LoadAddress(Control* control, const std::string& address);

// Selects a row of a list as the arrow keys do: scrolled into view, and
// ListSelectionChanged queued when the selection changed.
void SelectListRow(Control* control, int row);

// ---- accessibility (accessible.cpp) ----

// Drawing areas whose ATK objects are a link with the action "click" and a
// list with its rows as children.
GtkWidget* NewLinkArea();
GtkWidget* NewListArea();

// A WebKitWebView with these WebKitSettings and WebKitWebsitePolicies
// (both construct-only) whose ATK object, once asked for, is a document
// frame named by its window's title.
GtkWidget* NewAccessibleWebView(GObject* settings, GObject* website_policies);

// Gives the control's ATK object its role and the name tkcore::AccessibleName
// answers, announcing a changed name (tkbackend::NameControl: when the
// control is made and whenever its text, name or window title changes).
void UpdateAccessible(Control* control);

// Has the web view's pages report their videos' playback, starting each
// video `seconds` in (playback.cpp); the view's scripts are replaced by the
// picture script and this one.
void SetUpPlayback(Control* control, double seconds);

// Adds to the web view's scripts the one that hides pictures that could not
// be had or decoded (webview.cpp).
void AddPictureScript(Control* web_view);

// A row was appended to the list: its ATK object gains a child.
void AccessibleRowAppended(Control* list);

// The list's selection moved from row `from` to row `to` (-1: none).
void AccessibleSelectionMoved(Control* list, int from, int to);

// The list may have come within its window's edge or gone beyond it (the
// slide): announces its showing state when that changed, and answers whether
// it did (c->list->within_window follows).
bool AccessibleListPlaced(Control* list);

// The window is shown: every control's visible and showing states are
// announced afresh, so that a screen reader that read the controls while the
// window was hidden (or before it started) does not keep them as unseen.
void AnnounceWindowShown(int window);

// Announces the control's visible and showing states as they are now (after
// it is shown or hidden).
void AnnounceShown(Control* control);

// The application icon at the given size (16, 32, 48 or 256), or null.
GdkPixbuf* AppIcon(int size);

void ReleaseTrayAndMenus();

// The keys the toolkit reports, by the key values GTK gives their presses;
// the first row of each key is the one its main keyboard key gives.
struct KeyName {
  guint keyval;
  tkcore::Key key;
};
inline constexpr KeyName kKeys[] = {
    {GDK_KEY_Return, tkcore::Key::Enter}, {GDK_KEY_KP_Enter, tkcore::Key::Enter},
    {GDK_KEY_ISO_Enter, tkcore::Key::Enter}, {GDK_KEY_Up, tkcore::Key::Up},
    {GDK_KEY_KP_Up, tkcore::Key::Up},       {GDK_KEY_Down, tkcore::Key::Down},
    {GDK_KEY_KP_Down, tkcore::Key::Down},   {GDK_KEY_F9, tkcore::Key::F9},
};

}  // namespace gtkimpl
