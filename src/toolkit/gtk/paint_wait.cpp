// A pause during which the window catches up with its new size.
//
// GTK paints at its frame clock's pace, at most once per display refresh, and
// after each resize it holds back painting until the window manager has
// answered. A window resized every few milliseconds is therefore drawn only at
// some of its sizes. Here the resize request goes out at once, the answer is
// handled as soon as it arrives, and the window is laid out and drawn then and
// there instead of at the next frame.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/timestamps.h"
#include "toolkit/gtk/gtk_internal.h"

namespace gtkimpl {
namespace {

using Clock = std::chrono::steady_clock;

// Kept on the widgets: the width of the last configure event of the outer
// window, and the width at which the client area was last drawn out to its
// right edge.
constexpr char kConfiguredWidth[] = "tvshelf-configured-width";
constexpr char kDrawnWidth[] = "tvshelf-drawn-width";

int Note(GtkWidget* widget, const char* key) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), key)); }

gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer) {
  g_object_set_data(G_OBJECT(widget), kConfiguredWidth, GINT_TO_POINTER(event->width));
  return FALSE;  // the window's own handling follows
}

gboolean OnClientDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
  const int width = gtk_widget_get_allocated_width(widget);
  GdkRectangle clip;
  if (gdk_cairo_get_clip_rectangle(cr, &clip) && clip.x + clip.width >= width)
    g_object_set_data(G_OBJECT(widget), kDrawnWidth, GINT_TO_POINTER(width));
  return FALSE;
}

// Starts following the window's configure events and drawing, once.
void Watch(Window* w) {
  constexpr char kWatched[] = "tvshelf-paint-watched";
  if (g_object_get_data(G_OBJECT(w->window), kWatched)) return;
  g_object_set_data(G_OBJECT(w->window), kWatched, GINT_TO_POINTER(1));
  g_signal_connect(w->window, "configure-event", G_CALLBACK(OnConfigure), nullptr);
  g_signal_connect(w->client, "draw", G_CALLBACK(OnClientDraw), nullptr);
  g_object_set_data(G_OBJECT(w->window), kConfiguredWidth,
                    GINT_TO_POINTER(gdk_window_get_width(gtk_widget_get_window(w->window))));
  g_object_set_data(G_OBJECT(w->client), kDrawnWidth, GINT_TO_POINTER(gtk_widget_get_allocated_width(w->client)));
}

// Blocks in the main loop until one source has been handled or `until` has
// come.
void IterateUntil(Clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  if (left <= 0) return;
  bool timed_out = false;
  const guint timer = g_timeout_add_full(
      G_PRIORITY_HIGH, static_cast<guint>(left),
      +[](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out, nullptr);
  g_main_context_iteration(nullptr, TRUE);
  if (!timed_out) g_source_remove(timer);
}

// Brings the window's drawing up to its client width by `limit`; true once the
// client area has been drawn out to its right edge at that width.
bool CatchUp(Window* w, Clock::time_point limit) {
  GtkWidget* top = w->window;
  GdkWindow* gdk_window = gtk_widget_get_window(top);
  const int target = w->client_width;
  const int drawn_before = Note(w->client, kDrawnWidth);
  // The request goes out now, not at the frame clock's next layout.
  if (Note(top, kConfiguredWidth) != target) gtk_container_check_resize(GTK_CONTAINER(top));
  bool strip_queued = false;
  for (;;) {
    ProcessPending(100);
    const bool answered = Note(top, kConfiguredWidth) == target;
    if (answered && gtk_widget_get_allocated_width(w->client) != target) {
      // The window has its new size: lay it out at that size at once. (Asking
      // the window to check its size again would first work out its request
      // anew, at the price of several round trips to the X server.)
      GtkAllocation all{0, 0, gdk_window_get_width(gdk_window), gdk_window_get_height(gdk_window)};
      gtk_widget_size_allocate(top, &all);
    }
    if (answered && gtk_widget_get_allocated_width(w->client) == target && Note(w->client, kDrawnWidth) != target) {
      // The new right edge is drawn in any case, also where nothing is
      // uncovered (shrinking), so that every width shows.
      if (!strip_queued) {
        const int x = std::max(0, std::min(drawn_before, target) - 1);
        gtk_widget_queue_draw_area(w->client, x, 0, target - x, w->client_height);
        strip_queued = true;
      }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      gdk_window_process_updates(gdk_window, TRUE);
#pragma GCC diagnostic pop
    }
    if (Note(w->client, kDrawnWidth) == target) {
      gdk_display_flush(gtk_widget_get_display(top));
      Timestamp("drawn", target);
      return true;
    }
    if (Clock::now() >= limit) return false;
    IterateUntil(limit);
  }
}

}  // namespace
}  // namespace gtkimpl

using namespace gtkimpl;

namespace tk {

bool PauseWhileDrawing(WindowId window, int milliseconds) {
  auto start = Clock::now();
  const auto pause = std::chrono::milliseconds(std::max(0, milliseconds));
  bool drawn = false;
  Window* w = FindWindow(window);
  // A step of a resize begins with its request.
  if (w && w->size_requested) {
    start = std::min(start, *w->size_requested);
    w->size_requested.reset();
  }
  if (w && gtk_widget_get_mapped(w->window)) {
    Watch(w);
    // Events the waiting brings in are dropped; those queued before stay.
    const auto kept = S().events.size();
    drawn = CatchUp(w, start + 2 * pause);
    S().events.resize(kept);
  }
  std::this_thread::sleep_until(start + pause);
  return drawn;
}

}  // namespace tk
