// The GTK side of the toolkit conformance program: a close request reaches
// the window as the window manager's does, as a delete event in GDK's queue;
// a control's name is its ATK object's, as screen readers get it.
#include "platform/encoding.h"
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

void PressKey(tk::WindowId window, tk::ControlId focus, tkcore::Key key, bool ctrl, bool alt, bool shift) {
  gtkimpl::Window* w = gtkimpl::FindWindow(window);
  gtkimpl::Control* c = gtkimpl::FindControl(focus);
  if (!w || !c) return;
  gtk_widget_grab_focus(c->inner);
  // The key's main keyboard key, as the toolkit names it; Other is a key
  // the toolkit does not report.
  guint keyval = GDK_KEY_Escape;
  for (const gtkimpl::KeyName& k : gtkimpl::kKeys)
    if (k.key == key) {
      keyval = k.keyval;
      break;
    }
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w->window)));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  event->key.state = (ctrl ? GDK_CONTROL_MASK : 0) | (alt ? GDK_MOD1_MASK : 0) | (shift ? GDK_SHIFT_MASK : 0);
  GdkDisplay* display = gtk_widget_get_display(w->window);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0)
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  gdk_event_put(event);
  gdk_event_free(event);
}

std::string AccessibleName(tk::ControlId control) {
  gtkimpl::Control* c = gtkimpl::FindControl(control);
  if (!c) return {};
  const char* name = atk_object_get_name(gtk_widget_get_accessible(c->inner));
  return name ? Utf8ToCp1251(name) : std::string();
}

std::string WindowAccessibleName(tk::WindowId window) {
  gtkimpl::Window* w = gtkimpl::FindWindow(window);
  const char* name = w ? atk_object_get_name(gtk_widget_get_accessible(w->window)) : nullptr;
  return name ? Utf8ToCp1251(name) : std::string();
}

bool ReadsWindowName() { return true; }

int FocusedControl(tk::WindowId window) {
  gtkimpl::Window* w = gtkimpl::FindWindow(window);
  GtkWidget* focus = w ? gtk_window_get_focus(GTK_WINDOW(w->window)) : nullptr;
  if (focus)
    for (const auto& [n, c] : gtkimpl::S().controls)
      if (c->inner == focus || c->outer == focus) return n;
  return -1;
}

}  // namespace conformance
