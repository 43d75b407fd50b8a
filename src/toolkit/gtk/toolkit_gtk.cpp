// The GTK toolkit: set-up, the event queue, windows, pictures, and the
// simple control kinds (text, container, link, button, image view).
//
// Signal handlers do nothing but record state and push events; the program's
// code runs only between WaitEvent / FetchEvent calls.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/encoding.h"
#include "platform/picture.h"
#include "platform/timestamps.h"
#include "toolkit/gtk/gtk_internal.h"
#include "toolkit/gtk/wait.h"
#include "toolkit/gtk/x11_frame.h"

namespace gtkimpl {

State& S() {
  static State state;
  return state;
}

Window* FindWindow(int number) {
  auto it = S().windows.find(number);
  return it == S().windows.end() ? nullptr : it->second.get();
}

Control* FindControl(int number) {
  auto it = S().controls.find(number);
  return it == S().controls.end() ? nullptr : it->second.get();
}

void SetSource(cairo_t* cr, tk::Colour c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

PangoLayout* MakeLayout(GtkWidget* widget, std::string_view cp1251) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, nullptr);
  if (S().font) pango_layout_set_font_description(layout, S().font);
  // A word broken across lines shows only its own letters: no hyphen is added.
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  const std::string utf8 = Cp1251ToUtf8(cp1251);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  return layout;
}

namespace {

// The first prefix tried: more than any label or link of the window shows.
constexpr std::size_t kFirstLaidOutBytes = 1024;
// Shaping may join a glyph with the next one; a prefix must reach this far
// past the edge so that what is seen is shaped as with the whole text.
constexpr int kEdgeSlack = 32;

// Lays out growing prefixes of `text` (each `prepare`d) until `enough` says
// the prefix covers what can be seen, the text ends, or the cap is reached.
template <typename Prepare, typename Enough>
PangoLayout* PrefixLayout(GtkWidget* widget, const std::string& text, Prepare prepare, Enough enough) {
  std::size_t take = std::min(text.size(), kFirstLaidOutBytes);
  for (;;) {
    PangoLayout* layout = MakeLayout(widget, std::string_view(text).substr(0, take));
    prepare(layout);
    if (take == text.size() || take >= kMaxLaidOutBytes || enough(layout)) return layout;
    g_object_unref(layout);
    take = std::min({text.size(), take * 4, kMaxLaidOutBytes});
  }
}

}  // namespace

PangoLayout* LineLayout(GtkWidget* widget, const std::string& cp1251, int width) {
  return PrefixLayout(
      widget, cp1251, [](PangoLayout* layout) { pango_layout_set_single_paragraph_mode(layout, TRUE); },
      [width](PangoLayout* layout) {
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        return w > width + kEdgeSlack;
      });
}

PangoLayout* WrappedLayout(GtkWidget* widget, const std::string& cp1251, int width, int height,
                           PangoAlignment alignment) {
  return PrefixLayout(
      widget, cp1251,
      [&](PangoLayout* layout) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, alignment);
      },
      [height](PangoLayout* layout) {
        // The prefix's last line, which may break differently once more text
        // follows, starts below what is seen: every line seen is complete.
        if (pango_layout_get_line_count(layout) < 2) return false;
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        while (pango_layout_iter_next_line(iter)) {
        }
        int top = 0, bottom = 0;
        pango_layout_iter_get_line_yrange(iter, &top, &bottom);
        pango_layout_iter_free(iter);
        return top / PANGO_SCALE > height;
      });
}

void ProcessPending(int rounds) {
  for (int i = 0; i < rounds && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

namespace {

// How long ShowWindow waits for the window to be mapped, and then for the
// window manager to say what frame it gave.
constexpr unsigned kMapLimitMs = 500;
constexpr unsigned kFrameLimitMs = 100;

// ---- windows ----

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void UpdateFocusChain(Window* w) {
  GList* chain = nullptr;
  for (GtkWidget* child : w->focus_chain) chain = g_list_append(chain, child);
  gtk_container_set_focus_chain(GTK_CONTAINER(w->client), chain);
  g_list_free(chain);
}
#pragma GCC diagnostic pop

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

void ReleaseWindow(int number) {
  Window* w = FindWindow(number);
  if (!w) return;
  std::vector<int> owned;
  for (auto& [n, c] : S().controls)
    if (c->window == number) owned.push_back(n);
  for (int n : owned) S().controls.erase(n);  // their widgets die with the window
  gtk_widget_destroy(w->window);
  S().windows.erase(number);
  tkcore::ForgetWindow(number);
}

GtkWidget* ParentLayout(int* window, int* container) {
  *window = tkcore::CurrentWindow();
  *container = -1;
  if (Control* c = FindControl(tkcore::CurrentContainer()); c && c->kind == Kind::Container) {
    *window = c->window;
    *container = c->number;
    return c->inner;
  }
  Window* w = FindWindow(tkcore::CurrentWindow());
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

// ---- text ----

gboolean DrawText(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* c = static_cast<Control*>(data);
  SetSource(cr, c->back);
  cairo_paint(cr);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  PangoLayout* layout =
      WrappedLayout(widget, tkcore::Text(c->number), width, height, c->centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  SetSource(cr, c->front);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  return TRUE;
}

// ---- link ----

gboolean DrawLink(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* c = static_cast<Control*>(data);
  SetSource(cr, c->back);
  cairo_paint(cr);
  const std::string text = tkcore::Text(c->number);
  if (text.empty()) return TRUE;
  PangoLayout* layout = LineLayout(widget, text, gtk_widget_get_allocated_width(widget));
  const tk::Colour colour = c->hover ? c->hover_colour : c->front;
  SetSource(cr, colour);
  pango_cairo_show_layout(cr, layout);
  if (c->underlined) {
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    cairo_rectangle(cr, 0, logical.y + logical.height, logical.width, 1);
    cairo_fill(cr);
  }
  g_object_unref(layout);
  return TRUE;
}

gboolean OnLinkCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer data) {
  auto* c = static_cast<Control*>(data);
  const bool inside = event->type == GDK_ENTER_NOTIFY;
  if (c->hover != inside) {
    c->hover = inside;
    gtk_widget_queue_draw(widget);
  }
  return FALSE;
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

// A left release is a click of the link under the pointer, wherever the
// button was pressed in the window: on the background, on another link or on
// the link itself. The release reaches the widget that got the press (the
// window itself for the background), and GTK may hand one release to both
// the window and a link: each release counts once.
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

gboolean OnLinkRelease(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  OnWindowRelease(widget, event, GINT_TO_POINTER(static_cast<Control*>(data)->window));
  return TRUE;
}

gboolean OnLinkPress(GtkWidget*, GdkEventButton*, gpointer) { return TRUE; }

void OnLinkRealize(GtkWidget* widget, gpointer) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkCursor* cursor = gdk_cursor_new_from_name(display, "pointer");
  if (!cursor) cursor = gdk_cursor_new_for_display(display, GDK_HAND2);
  gdk_window_set_cursor(gtk_widget_get_window(widget), cursor);
  if (cursor) g_object_unref(cursor);
}

// ---- button ----

// The holder clips its button to the control's rectangle; with no area at all
// it shows nothing, though the button still takes the focus.
gboolean DrawHolder(GtkWidget*, cairo_t*, gpointer data) { return static_cast<Control*>(data)->zero_size; }

// ... and takes no pointer input either (GTK gives it at least one pixel), so
// it cannot be clicked.
void UpdateHolderInput(Control* c) {
  cairo_region_t* nothing = c->zero_size ? cairo_region_create() : nullptr;
  gtk_widget_input_shape_combine_region(c->outer, nothing);
  if (nothing) cairo_region_destroy(nothing);
}

// ---- image view ----

gboolean DrawImage(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* c = static_cast<Control*>(data);
  if (c->picture) {
    cairo_set_source_surface(cr, c->picture.s, 0, 0);
    cairo_paint(cr);
  }
  return TRUE;
}

Surface ToSurface(const ::Picture& picture) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return Surface{};
  }
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const std::uint8_t* src = picture.rgba.data();
  for (int y = 0; y < picture.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < picture.width; ++x, src += 4) {
      const std::uint32_t a = src[3];
      auto pre = [a](std::uint32_t v) { return (v * a + 127) / 255; };
      row[x] = (a << 24) | (pre(src[0]) << 16) | (pre(src[1]) << 8) | pre(src[2]);
    }
  }
  cairo_surface_mark_dirty(s);
  return Surface{s};
}

void SizeImageView(Control* c) {
  if (!c->picture) return;
  c->width = cairo_image_surface_get_width(c->picture.s);
  c->height = cairo_image_surface_get_height(c->picture.s);
  gtk_widget_set_size_request(c->outer, c->width, c->height);
}

}  // namespace

std::unique_ptr<Control> NewControl(int number, Kind kind, int x, int y, int width, int height) {
  auto c = std::make_unique<Control>();
  c->number = number;
  c->kind = kind;
  c->x = x;
  c->y = y;
  c->width = std::max(0, width);
  c->height = std::max(0, height);
  return c;
}

Control* AddControl(std::unique_ptr<Control> control, const std::string& text) {
  ReleaseControl(control->number);
  int window = -1, container = -1;
  GtkWidget* parent = ParentLayout(&window, &container);
  tkcore::AddControl(control->number, control->kind, text);
  Control* c = control.get();
  c->window = window;
  c->container = container;
  S().controls[c->number] = std::move(control);
  if (!parent) {
    // No window to hold it: keep the record, own the widget ourselves.
    g_object_ref_sink(c->outer);
    return c;
  }
  gtk_widget_set_size_request(c->outer, c->width, c->height);
  gtk_layout_put(GTK_LAYOUT(parent), c->outer, c->x, c->y);
  g_signal_connect_after(c->outer, "map", G_CALLBACK(OnControlMapped), nullptr);
  gtk_widget_show_all(c->outer);
  // Tab moves only between the window's own controls that take the focus (a
  // web view inside a container takes it by the mouse only).
  if (container < 0 && gtk_widget_get_can_focus(c->inner))
    if (Window* w = FindWindow(window)) {
      w->focus_chain.push_back(c->outer);
      UpdateFocusChain(w);
    }
  return c;
}

void ReleaseControl(int number) {
  Control* c = FindControl(number);
  if (!c) return;
  if (c->kind == Kind::Container) {
    std::vector<int> inside;
    for (auto& [n, other] : S().controls)
      if (other->container == number) inside.push_back(n);
    for (int n : inside) ReleaseControl(n);
  }
  if (Window* w = FindWindow(c->window); w && c->container < 0) {
    std::erase(w->focus_chain, c->outer);
    UpdateFocusChain(w);
  }
  const bool owned = !gtk_widget_get_parent(c->outer);  // held by AddControl without a window
  gtk_widget_destroy(c->outer);
  if (owned) g_object_unref(c->outer);
  S().controls.erase(number);
  tkcore::ForgetControl(number);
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

void ReleaseEverything() {
  ReleaseTrayAndMenus();
  std::vector<int> windows;
  for (auto& [n, w] : S().windows) windows.push_back(n);
  for (int n : windows) ReleaseWindow(n);
  while (!S().controls.empty()) ReleaseControl(S().controls.begin()->first);
  S().pictures.clear();
  tkcore::ForgetEverything();
  ProcessPending(200);
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

// ---- windows ----

void OpenWindow(WindowId window, int width, int height, const std::string& title) {
  ReleaseWindow(window);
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
  Window* raw = w.get();
  S().windows[window] = std::move(w);
  tkcore::AddWindow(window, title);
  Place(raw, width, height);
}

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

void SetWindowTitle(WindowId window, const std::string& title) {
  if (Window* w = FindWindow(window)) {
    tkcore::SetTitle(window, title);
    gtk_window_set_title(GTK_WINDOW(w->window), Cp1251ToUtf8(title).c_str());
  }
}

std::string WindowTitle(WindowId window) { return tkcore::Title(window); }

void SetClientWidth(WindowId window, int width) {
  Window* w = FindWindow(window);
  if (!w || width < 1) return;
  w->client_width = width;
  tkcore::NoteSizeRequest(window);
  // The frame's top-left corner stays put, even past the screen's edge; the
  // window is not resizable, so GTK then sizes it by the client's request.
  if (gtk_widget_get_mapped(w->window))
    ResizeKeepingCorner(gtk_widget_get_window(w->window), width, w->client_height);
  gtk_widget_set_size_request(w->client, width, w->client_height);
  gtk_window_resize(GTK_WINDOW(w->window), width, w->client_height);
}

// ---- controls ----

void CreateText(ControlId control, int x, int y, int width, int height, const std::string& text, bool centred) {
  auto c = NewControl(control, Kind::Text, x, y, width, height);
  c->centred = centred;
  c->outer = c->inner = gtk_drawing_area_new();
  g_signal_connect(c->outer, "draw", G_CALLBACK(DrawText), c.get());
  AddControl(std::move(c), text);
}

void CreateContainer(ControlId control, int x, int y, int width, int height) {
  auto c = NewControl(control, Kind::Container, x, y, width, height);
  c->outer = c->inner = gtk_layout_new(nullptr, nullptr);
  Control* raw = AddControl(std::move(c));
  if (raw->window >= 0 || raw->container >= 0) tkcore::OpenContainer(control);
}

void CloseContainer() { tkcore::CloseContainer(); }

void CreateLink(ControlId control, int x, int y, int width, int height, const std::string& text, Colour hover,
                bool underlined) {
  auto c = NewControl(control, Kind::Link, x, y, width, height);
  c->hover_colour = hover;
  c->underlined = underlined;
  c->front = Colour{0, 0, 0};
  c->outer = c->inner = gtk_drawing_area_new();
  gtk_widget_set_can_focus(c->outer, FALSE);
  gtk_widget_add_events(c->outer, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                                      GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(c->outer, "draw", G_CALLBACK(DrawLink), c.get());
  g_signal_connect(c->outer, "enter-notify-event", G_CALLBACK(OnLinkCrossing), c.get());
  g_signal_connect(c->outer, "leave-notify-event", G_CALLBACK(OnLinkCrossing), c.get());
  g_signal_connect(c->outer, "button-press-event", G_CALLBACK(OnLinkPress), c.get());
  g_signal_connect(c->outer, "button-release-event", G_CALLBACK(OnLinkRelease), c.get());
  g_signal_connect(c->outer, "realize", G_CALLBACK(OnLinkRealize), c.get());
  AddControl(std::move(c), text);
}

void CreateButton(ControlId control, int x, int y, int width, int height, const std::string& text) {
  auto c = NewControl(control, Kind::Button, x, y, width, height);
  c->zero_size = c->width == 0 || c->height == 0;
  c->outer = gtk_layout_new(nullptr, nullptr);
  c->inner = gtk_button_new_with_label(Cp1251ToUtf8(text).c_str());
  gtk_widget_set_can_focus(c->inner, TRUE);
  gtk_widget_set_size_request(c->inner, c->width, c->height);
  gtk_layout_put(GTK_LAYOUT(c->outer), c->inner, 0, 0);
  g_signal_connect(c->outer, "draw", G_CALLBACK(DrawHolder), c.get());
  UpdateHolderInput(c.get());
  AddControl(std::move(c), text);
}

void CreateImageView(ControlId control, int x, int y, int width, int height, PictureId picture) {
  auto c = NewControl(control, Kind::Image, x, y, width, height);
  c->outer = c->inner = gtk_drawing_area_new();
  g_signal_connect(c->outer, "draw", G_CALLBACK(DrawImage), c.get());
  if (auto it = S().pictures.find(picture); it != S().pictures.end()) {
    c->picture = it->second.surface;
    c->width = it->second.width;
    c->height = it->second.height;
  }
  AddControl(std::move(c));
}

void SetImageViewPicture(ControlId control, PictureId picture) {
  Control* c = FindControl(control);
  if (!c || c->kind != Kind::Image) return;
  if (auto it = S().pictures.find(picture); it != S().pictures.end()) {
    c->picture = it->second.surface;
    SizeImageView(c);
  } else {
    c->picture = Surface{};
  }
  gtk_widget_queue_draw(c->outer);
}

void SetControlColour(ControlId control, ColourRole role, Colour colour) {
  Control* c = FindControl(control);
  if (!c) return;
  switch (role) {
    case ColourRole::Front: c->front = colour; break;
    case ColourRole::Back: c->back = colour; break;
    case ColourRole::Line: c->line = colour; break;
  }
  gtk_widget_queue_draw(c->outer);
}

void SetControlText(ControlId control, const std::string& text) {
  Control* c = FindControl(control);
  if (!c) return;
  tkcore::SetText(control, text);
  if (c->kind == Kind::List) return;
  if (c->kind == Kind::Button) gtk_button_set_label(GTK_BUTTON(c->inner), Cp1251ToUtf8(text).c_str());
  gtk_widget_queue_draw(c->outer);
}

std::string ControlText(ControlId control) { return tkcore::Text(control); }

void ResizeControl(ControlId control, int x, int y, int width, int height) {
  Control* c = FindControl(control);
  if (!c) return;
  if (x != Keep) c->x = x;
  if (y != Keep) c->y = y;
  if (width != Keep) c->width = std::max(0, width);
  if (height != Keep) c->height = std::max(0, height);
  if (c->kind == Kind::Button) {
    c->zero_size = c->width == 0 || c->height == 0;
    gtk_widget_set_size_request(c->inner, c->width, c->height);
    UpdateHolderInput(c);
  }
  gtk_widget_set_size_request(c->outer, c->width, c->height);
  if (GtkWidget* parent = gtk_widget_get_parent(c->outer); parent && GTK_IS_LAYOUT(parent))
    gtk_layout_move(GTK_LAYOUT(parent), c->outer, c->x, c->y);
  gtk_widget_queue_draw(c->outer);
}

void SetControlVisible(ControlId control, bool visible) {
  if (Control* c = FindControl(control)) gtk_widget_set_visible(c->outer, visible);
}

// ---- pictures ----

bool LoadPicture(PictureId picture, const std::string& path) {
  S().pictures.erase(picture);
  const auto decoded = DecodePicture(path);
  if (!decoded || decoded->width <= 0 || decoded->height <= 0) return false;
  gtkimpl::Picture held;
  held.surface = ToSurface(*decoded);
  if (!held.surface) return false;
  held.width = decoded->width;
  held.height = decoded->height;
  S().pictures[picture] = std::move(held);
  return true;
}

void PointerPosition(int* x, int* y) {
  *x = *y = 0;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer) gdk_device_get_position(pointer, nullptr, x, y);
}

// ---- events ----

Event WaitEvent() {
  Event event;
  while (!tkcore::Take(&event)) g_main_context_iteration(nullptr, TRUE);
  return event;
}

bool FetchEvent(Event* event) {
  ProcessPending(tkcore::kDispatchesPerFetch);
  return tkcore::Take(event);
}

void Pause(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace tk
