// The GTK toolkit's windows: set-up and release of everything, top-level
// windows with their placement and frame, the stacking and focus order of
// their controls, and a click anywhere in a window on a link.
//
// Signal handlers do nothing but record state and queue events; the
// program's code runs only between WaitEvent / FetchEvent calls.
#include <algorithm>

#include "platform/encoding.h"
#include "platform/timestamps.h"
#include "toolkit/gtk/gtk_internal.h"
#include "toolkit/gtk/wait.h"
#include "toolkit/gtk/x11_frame.h"

namespace gtkimpl {

namespace {

// How long ShowWindow waits for the window to be mapped, and then for the
// window manager to say what frame it gave.
constexpr unsigned kMapLimitMs = 500;
constexpr unsigned kFrameLimitMs = 100;

// ---- windows ----


gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  tkcore::QueueCloseRequest(GPOINTER_TO_INT(data));
  return TRUE;  // the window stays; the program decides what a close means
}

gboolean DrawClient(GtkWidget*, cairo_t* cr, gpointer data) {
  if (Window* w = FindWindow(GPOINTER_TO_INT(data))) {
    SetSource(cr, w->colour);
    cairo_paint(cr);
  }
  return FALSE;  // the children are drawn on top
}

GdkRectangle ScreenArea() {
  GdkRectangle area{0, 0, 0, 0};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_geometry(monitor, &area);
  return area;
}

// Centres the outer window on the screen, cutting it to the screen's size.
void Place(Window* w, int width, int height) {
  const GdkRectangle screen = ScreenArea();
  const int frame_w = w->frame_left + w->frame_right;
  const int frame_h = w->frame_top + w->frame_bottom;
  int outer_w = width + frame_w, outer_h = height + frame_h;
  if (screen.width > 0 && outer_w > screen.width) outer_w = screen.width;
  if (screen.height > 0 && outer_h > screen.height) outer_h = screen.height;
  w->client_width = std::max(1, outer_w - frame_w);
  w->client_height = std::max(1, outer_h - frame_h);
  const int left = screen.x + (screen.width - outer_w) / 2;
  const int top = screen.y + (screen.height - outer_h) / 2;
  gtk_widget_set_size_request(w->client, w->client_width, w->client_height);
  gtk_window_move(GTK_WINDOW(w->window), left, top);
}


// The control of the window on top at a point of its client area: the first
// created of the shown controls whose rectangle holds the point.
Control* ControlAt(Window* w, int x, int y) {
  Control* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(w->client));  // in creation order
  for (GList* l = children; l && !found; l = l->next) {
    if (!gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
    for (auto& [n, c] : S().controls)
      if (c->outer == l->data) {
        if (x >= c->x && y >= c->y && x < c->x + c->width && y < c->y + c->height) found = c.get();
        break;
      }
  }
  g_list_free(children);
  return found;
}

}  // namespace

namespace {

// The client area was drawn: a window just shown has its controls announced,
// when GTK is idle again.
void OnClientDrawn(GtkWidget*, cairo_t*, gpointer data) {
  Window* w = FindWindow(GPOINTER_TO_INT(data));
  if (!w || !w->announce_pending) return;
  w->announce_pending = false;
  g_idle_add(
      [](gpointer number) -> gboolean {
        AnnounceWindowShown(GPOINTER_TO_INT(number));
        return G_SOURCE_REMOVE;
      },
      data);
}

// The client area got its size: a list that came within the window's edge or
// went beyond it is announced as shown or hidden, and joins or leaves Tab's
// order.
void OnClientAllocated(GtkWidget*, GdkRectangle*, gpointer data) {
  Window* w = FindWindow(GPOINTER_TO_INT(data));
  if (!w) return;
  bool changed = false;
  for (const int n : tkcore::ControlsOf(w->number))
    if (Control* c = FindControl(n); c && c->kind == Kind::List && tkcore::ContainerOf(n) < 0)
      changed |= AccessibleListPlaced(c);
  if (changed) UpdateFocusChain(w);
}

// Assistive technology reads the window by the name it is given, else by its
// title (`cp1251`, as the core answers), else by the program's name, so that
// it is never a nameless frame.
void NameWindowAccessible(Window* w, const std::string& cp1251) {
  std::string name = Cp1251ToUtf8(cp1251);
  const char* program = g_get_prgname();
  if (name.empty() && program) name = program;
  // Set only when it changes: every setting is announced.
  AtkObject* accessible = gtk_widget_get_accessible(w->window);
  const char* old = atk_object_get_name(accessible);
  if (!old || name != old) atk_object_set_name(accessible, name.c_str());
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void UpdateFocusChain(Window* w) {
  GList* chain = nullptr;
  for (GtkWidget* child : w->focus_chain) {
    // A button of no size is never seen, and a list beyond the window's edge
    // is slid in: Tab passes both by (either can still be given the focus).
    bool skip = false;
    for (auto& [n, c] : S().controls)
      if (c->outer == child)
        skip = (c->kind == Kind::Button && c->zero_size) || (c->kind == Kind::List && !c->list->within_window);
    if (!skip) chain = g_list_append(chain, child);
  }
  gtk_container_set_focus_chain(GTK_CONTAINER(w->client), chain);
  g_list_free(chain);
}
#pragma GCC diagnostic pop

GtkWidget* ParentLayout(int control) {
  if (Control* c = FindControl(tkcore::ContainerOf(control)); c && c->kind == Kind::Container) return c->inner;
  Window* w = FindWindow(tkcore::WindowOf(control));
  return w ? w->client : nullptr;
}

// Stacks a control as sibling windows stack on Windows: the one created
// first on top, drawn last and hit first. GTK puts a child that is mapped
// (created or shown again) above all its siblings; this puts it below those
// created before it, and those created after it below it, in their order.
// The controls created before it are not touched.
void OnControlMapped(GtkWidget* widget, gpointer) {
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (!parent || !GTK_IS_LAYOUT(parent)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(parent));  // in creation order
  for (GList* l = g_list_find(children, widget); l; l = l->next) {
    GtkWidget* child = GTK_WIDGET(l->data);
    if (gtk_widget_get_has_window(child) && gtk_widget_get_realized(child))
      gdk_window_lower(gtk_widget_get_window(child));
  }
  g_list_free(children);
}

// A left release is a click of the link under the pointer, wherever the
// button was pressed in the window: on the background, on another link or on
// the link itself. The release reaches the widget that got the press (the
// window itself for the background), and GTK may hand one release to both
// the window and a link: each release counts once.
// A key pressed in the window, before its focused control sees it: a key of
// the reported set is queued as KeyEvent from the focused control (or the
// window) and stops here; any other goes on as usual.
gboolean OnWindowKey(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  const auto named = std::find_if(std::begin(kKeys), std::end(kKeys),
                                  [&](const KeyName& k) { return k.keyval == event->keyval; });
  if (named == std::end(kKeys)) return FALSE;
  const tkcore::Key key = named->key;
  const std::int32_t type = tkcore::ReportedKey(key, (event->state & GDK_CONTROL_MASK) != 0,
                                                (event->state & GDK_MOD1_MASK) != 0,
                                                (event->state & GDK_SHIFT_MASK) != 0);
  if (type == 0) return FALSE;
  int object = GPOINTER_TO_INT(data);
  if (GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget)))
    for (const auto& [n, c] : S().controls)
      if (c->inner == focus || c->outer == focus) object = n;
  tkcore::Queue(tk::KeyEvent, object, type);
  return TRUE;
}

gboolean OnWindowRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
  Window* w = FindWindow(GPOINTER_TO_INT(data));
  if (!w || event->type != GDK_BUTTON_RELEASE || event->button != 1) return FALSE;
  static guint32 last_time = 0;
  static double last_x = -1, last_y = -1;
  if (event->time == last_time && event->x_root == last_x && event->y_root == last_y) return FALSE;
  last_time = event->time;
  last_x = event->x_root;
  last_y = event->y_root;
  int left = 0, top = 0;
  gdk_window_get_origin(gtk_widget_get_window(w->client), &left, &top);
  Control* c = ControlAt(w, static_cast<int>(event->x_root) - left, static_cast<int>(event->y_root) - top);
  if (c && c->kind == Kind::Link) tkcore::Queue(tk::GadgetEvent, c->number, 0);
  return FALSE;
}

}  // namespace gtkimpl

using namespace gtkimpl;

namespace tk {

bool InitToolkit() {
  static bool ready = false;
  if (ready) return true;
  gdk_set_allowed_backends("x11");
  g_set_prgname("tvshelf");
  if (!gtk_init_check(nullptr, nullptr)) return false;
  ready = true;
  // The GUI font: the desktop's family at the small size of dialog texts.
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
  S().font = pango_font_description_from_string(name ? name : "Sans");
  g_free(name);
  pango_font_description_set_size(S().font, 8 * PANGO_SCALE);
  GList* icons = nullptr;
  for (int size : {16, 32, 48, 256})
    if (GdkPixbuf* icon = AppIcon(size)) icons = g_list_append(icons, icon);
  gtk_window_set_default_icon_list(icons);
  g_list_free(icons);
  return true;
}

}  // namespace tk

namespace tkbackend {

void ReleaseSystemObjects() {
  ReleaseTrayAndMenus();
  std::vector<int> windows;
  for (auto& [n, w] : S().windows) windows.push_back(n);
  for (int n : windows) DropWindow(n);
  while (!S().controls.empty()) DropControl(S().controls.begin()->first);
  S().pictures.clear();
  ProcessPending(200);
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

// ---- windows ----

void DropWindow(int number) {
  Window* w = FindWindow(number);
  if (!w) return;
  for (const int n : tkcore::ControlsOf(number)) S().controls.erase(n);  // their widgets die with the window
  gtk_widget_destroy(w->window);
  S().windows.erase(number);
}

void MakeWindow(int window, int width, int height, const std::string& title) {
  auto w = std::make_unique<Window>();
  w->number = window;
  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gw = GTK_WINDOW(w->window);
  gtk_window_set_title(gw, Cp1251ToUtf8(title).c_str());
  gtk_window_set_resizable(gw, FALSE);
  gtk_window_set_type_hint(gw, GDK_WINDOW_TYPE_HINT_NORMAL);
  w->client = gtk_layout_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(w->window), w->client);
  gtk_widget_show(w->client);
  g_signal_connect(w->client, "draw", G_CALLBACK(DrawClient), GINT_TO_POINTER(window));
  g_signal_connect(w->window, "delete-event", G_CALLBACK(OnDelete), GINT_TO_POINTER(window));
  // Presses and releases on the background reach the window itself.
  gtk_widget_add_events(w->window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(w->window, "button-release-event", G_CALLBACK(OnWindowRelease), GINT_TO_POINTER(window));
  g_signal_connect(w->window, "key-press-event", G_CALLBACK(OnWindowKey), GINT_TO_POINTER(window));
  gtk_widget_realize(w->window);
  GdkWindow* gdkw = gtk_widget_get_window(w->window);
  // Title bar with the close button only: it can be moved and closed.
  gdk_window_set_decorations(gdkw, GdkWMDecoration(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
  gdk_window_set_functions(gdkw, GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
  const FrameExtents frame = RequestFrameExtents(gdkw);
  w->frame_left = frame.left;
  w->frame_right = frame.right;
  w->frame_top = frame.top;
  w->frame_bottom = frame.bottom;
  g_signal_connect(w->client, "size-allocate", G_CALLBACK(OnClientAllocated), GINT_TO_POINTER(window));
  g_signal_connect_after(w->client, "draw", G_CALLBACK(OnClientDrawn), GINT_TO_POINTER(window));
  Window* raw = w.get();
  S().windows[window] = std::move(w);
  Place(raw, width, height);
}

void DrawWindowTitle(int window, const std::string& title) {
  if (Window* w = FindWindow(window)) gtk_window_set_title(GTK_WINDOW(w->window), Cp1251ToUtf8(title).c_str());
}

void NameWindow(int window, const std::string& name, bool) {
  if (Window* w = FindWindow(window)) NameWindowAccessible(w, name);
}

void WindowNameGiven(int, const std::string&) {}

void RequestClientWidth(int window, int width) {
  Window* w = FindWindow(window);
  if (!w || width < 1) return;
  w->client_width = width;
  // The frame's top-left corner stays put, even past the screen's edge; the
  // window is not resizable, so GTK then sizes it by the client's request.
  if (gtk_widget_get_mapped(w->window))
    ResizeKeepingCorner(gtk_widget_get_window(w->window), width, w->client_height);
  gtk_widget_set_size_request(w->client, width, w->client_height);
  gtk_window_resize(GTK_WINDOW(w->window), width, w->client_height);
}

}  // namespace tkbackend

namespace tk {

void SetWindowColour(WindowId window, Colour colour) {
  if (Window* w = FindWindow(window)) {
    w->colour = colour;
    gtk_widget_queue_draw(w->client);
  }
}

void SetAlwaysOnTop(WindowId window, bool on) {
  if (Window* w = FindWindow(window)) gtk_window_set_keep_above(GTK_WINDOW(w->window), on);
}

void ShowWindow(WindowId window, bool shown) {
  Window* w = FindWindow(window);
  if (!w) return;
  if (!shown) {
    gtk_widget_hide(w->window);
    return;
  }
  gtk_window_deiconify(GTK_WINDOW(w->window));
  gtk_window_present(GTK_WINDOW(w->window));
  // Its controls are announced once the client area is drawn: only then are
  // they all mapped and placed, and so showing.
  w->announce_pending = true;
  gtk_widget_queue_draw(w->client);
  if (w->placed) return;
  w->placed = true;
  // The frame the window manager really gave may differ from what it
  // announced; centre again by the real one.
  WaitUntil([w] { return gtk_widget_get_mapped(w->window) != FALSE; }, kMapLimitMs);
#ifdef TVSHELF_TIMESTAMPS
  g_signal_connect(gtk_widget_get_frame_clock(w->window), "after-paint",
                   G_CALLBACK(+[](GdkFrameClock*, gpointer) { Timestamp("painted"); }), nullptr);
#endif
  bool known = false;
  FrameExtents frame{};
  WaitUntil(
      [&] {
        frame = CurrentFrameExtents(gtk_widget_get_window(w->window), &known);
        return known;
      },
      kFrameLimitMs);
  if (known && (frame.left != w->frame_left || frame.right != w->frame_right || frame.top != w->frame_top ||
                frame.bottom != w->frame_bottom)) {
    w->frame_left = frame.left;
    w->frame_right = frame.right;
    w->frame_top = frame.top;
    w->frame_bottom = frame.bottom;
    Place(w, w->client_width, w->client_height);
  }
}

void MinimiseWindow(WindowId window) {
  if (Window* w = FindWindow(window)) gtk_window_iconify(GTK_WINDOW(w->window));
}

void ActivateWindow(WindowId window) {
  Window* w = FindWindow(window);
  if (!w) return;
  // Brings the window forward without restoring it: a minimised window stays
  // minimised, so opening the tray menu never pops it up.
  GdkWindow* gdk = gtk_widget_get_window(w->window);
  if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED)) return;
  gtk_window_present(GTK_WINDOW(w->window));
}


void PointerPosition(int* x, int* y) {
  *x = *y = 0;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer) gdk_device_get_position(pointer, nullptr, x, y);
}

}  // namespace tk
