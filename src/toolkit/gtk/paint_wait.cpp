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
#include "toolkit/gtk/wait.h"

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
  // One step: what is pending handled, the answer laid out, the new edge
  // drawn; true once it has been.
  auto drawn = [&] {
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
    return Note(w->client, kDrawnWidth) == target;
  };
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now()).count();
  if (!WaitUntil(drawn, static_cast<unsigned>(std::max<decltype(left)>(0, left)))) return false;
  gdk_display_flush(gtk_widget_get_display(top));
  Timestamp("drawn", target);
  return true;
}

}  // namespace
}  // namespace gtkimpl

using namespace gtkimpl;

namespace tk {

bool PauseWhileDrawing(WindowId window, int milliseconds) {
  // A step of a resize begins with its request.
  const auto start = tkcore::PauseStart(window);
  const auto pause = tkcore::PauseLength(milliseconds);
  bool drawn = false;
  Window* w = FindWindow(window);
  if (w && gtk_widget_get_mapped(w->window)) {
    Watch(w);
    // Events the waiting brings in are dropped; those queued before stay.
    const auto kept = tkcore::QueuedCount();
    drawn = CatchUp(w, start + 2 * pause);
    tkcore::DropAfter(kept);
  }
  std::this_thread::sleep_until(start + pause);
  return drawn;
}

}  // namespace tk
