// The GTK side of the toolkit conformance program: a close request reaches
// the window as the window manager's does, as a delete event in GDK's queue.
#include "toolkit/gtk/gtk_internal.h"
#include "toolkit_conformance.h"

namespace conformance {

void ClickClose(tk::WindowId window) {
  gtkimpl::Window* w = gtkimpl::FindWindow(window);
  if (!w) return;
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w->window)));
  event->any.send_event = TRUE;
  gdk_event_put(event);
  gdk_event_free(event);
}

bool CloseStillPending() {
  GdkEvent* next = gdk_display_peek_event(gdk_display_get_default());
  if (!next) return false;
  const bool close = next->type == GDK_DELETE;
  gdk_event_free(next);
  return close;
}

bool AskToQuit() { return false; }  // X has no request to end a program

}  // namespace conformance
