// The tray icon (GtkStatusIcon in the X11 notification area), the popup menus
// and the application icon.
#include <algorithm>
#include <chrono>
#include <map>

#include <gdk/gdkx.h>

#include "platform/encoding.h"
#include "toolkit/gtk/gtk_internal.h"
#include "toolkit/gtk/wait.h"

// GtkStatusIcon is deprecated in GTK 3 but is what the X11 notification area
// speaks; the popup menu is placed at a screen position, which only the older
// call offers.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace gtkimpl {

namespace {

struct TrayIcon {
  GtkStatusIcon* icon = nullptr;
  std::chrono::steady_clock::time_point added;
};

struct Menus {
  std::map<int, TrayIcon> trays;
  std::map<int, GtkWidget*> menus;
};

Menus& M() {
  static Menus menus;
  return menus;
}

gboolean OnTrayPress(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  const int icon = GPOINTER_TO_INT(data);
  if (event->button != 1 && event->button != 3) return TRUE;
  const bool left = event->button == 1;
  if (event->type == GDK_BUTTON_PRESS) {
    // The second press of a double click comes with its own double-click
    // event right behind it; that one is reported instead.
    GdkEvent* next = gdk_display_peek_event(gdk_display_get_default());
    const bool double_follows = next && next->type == GDK_2BUTTON_PRESS;
    if (next) gdk_event_free(next);
    if (!double_follows) tkcore::Queue(tk::TrayEvent, icon, left ? tk::TrayLeftPress : tk::TrayRightPress);
  } else if (event->type == GDK_2BUTTON_PRESS) {
    tkcore::Queue(tk::TrayEvent, icon, left ? tk::TrayLeftDoubleClick : tk::TrayRightDoubleClick);
  }
  return TRUE;
}

void RemoveTray(int icon) {
  auto it = M().trays.find(icon);
  if (it == M().trays.end()) return;
  gtk_status_icon_set_visible(it->second.icon, FALSE);
  g_object_unref(it->second.icon);
  M().trays.erase(it);
}

void ReleaseMenu(int menu) {
  auto it = M().menus.find(menu);
  if (it == M().menus.end()) return;
  gtk_widget_destroy(it->second);
  g_object_unref(it->second);
  M().menus.erase(it);
}

void OnItemActivate(GtkMenuItem*, gpointer data) { tkcore::Queue(tk::MenuEvent, GPOINTER_TO_INT(data), -1); }

void OnMenuDeactivate(GtkMenuShell*, gpointer data) { *static_cast<bool*>(data) = true; }

struct MenuPosition {
  int x = 0, y = 0;       // asked for
  GdkRectangle bounds{};  // the area the whole menu must stay in
};

// The menu's top-left corner: where asked when the whole menu fits there,
// else moved up and left just enough to stay within the bounds (and never
// past their left or top edge). The menu is never scrolled.
void PlaceMenu(GtkMenu* menu, gint* x, gint* y, gboolean* push_in, gpointer data) {
  const auto* position = static_cast<MenuPosition*>(data);
  GtkRequisition size{};
  gtk_widget_get_preferred_size(gtk_widget_get_toplevel(GTK_WIDGET(menu)), &size, nullptr);
  const GdkRectangle& b = position->bounds;
  int left = position->x, top = position->y;
  if (b.width > 0 && b.height > 0) {
    left = std::max(b.x, std::min(left, b.x + b.width - size.width));
    top = std::max(b.y, std::min(top, b.y + b.height - size.height));
  }
  *x = left;
  *y = top;
  *push_in = FALSE;
}

// What a popup menu at the point may cover: the work area of the monitor
// under it (GTK keeps popups off the panels that reserve screen space).
GdkRectangle MenuBounds(int x, int y) {
  GdkRectangle bounds{0, 0, 0, 0};
  GdkDisplay* display = gdk_display_get_default();
  if (GdkMonitor* monitor = display ? gdk_display_get_monitor_at_point(display, x, y) : nullptr)
    gdk_monitor_get_workarea(monitor, &bounds);
  return bounds;
}

GdkPixbuf* LoadIcon(const std::string& root, int size) {
  const std::string path =
      root + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/tvshelf.png";
  return gdk_pixbuf_new_from_file(path.c_str(), nullptr);
}

}  // namespace

GdkPixbuf* AppIcon(int size) {
  static std::map<int, GdkPixbuf*> cache;
  if (auto it = cache.find(size); it != cache.end()) return it->second;
  GdkPixbuf* icon = LoadIcon(std::string(TVSHELF_SOURCE_RESOURCES) + "/icons/hicolor", size);
  if (!icon) icon = LoadIcon(TVSHELF_ICON_DIR, size);
  cache[size] = icon;
  return icon;
}

void ReleaseTrayAndMenus() {
  while (!M().trays.empty()) RemoveTray(M().trays.begin()->first);
  while (!M().menus.empty()) ReleaseMenu(M().menus.begin()->first);
}

}  // namespace gtkimpl

using namespace gtkimpl;

namespace tk {

void AddTrayIcon(TrayIconId icon, WindowId window) {
  RemoveTray(icon);
  GdkPixbuf* image = AppIcon(48);
  if (!image) image = AppIcon(256);
  if (!image || !FindWindow(window)) return;  // no icon or no owner: nothing is added
  GtkStatusIcon* status = gtk_status_icon_new_from_pixbuf(image);
  gtk_status_icon_set_has_tooltip(status, FALSE);
  gtk_status_icon_set_title(status, "tvshelf");
  g_signal_connect(status, "button-press-event", G_CALLBACK(OnTrayPress), GINT_TO_POINTER(icon));
  gtk_status_icon_set_visible(status, TRUE);
  M().trays[icon] = TrayIcon{status, std::chrono::steady_clock::now()};
}

bool TrayIconEmbedded(TrayIconId icon) {
  auto it = M().trays.find(icon);
  if (it == M().trays.end()) return false;
  // Embedding takes a few round trips with the notification area: give a
  // newly added icon up to a second.
  GtkStatusIcon* status = it->second.icon;
  const auto left = it->second.added + std::chrono::seconds(1) - std::chrono::steady_clock::now();
  const auto left_ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
  if (left_ms > 0) WaitUntil([status] { return gtk_status_icon_is_embedded(status) != FALSE; }, unsigned(left_ms));
  ProcessPending(50);
  return gtk_status_icon_is_embedded(status);
}

void RemoveTrayIcon(TrayIconId icon) { RemoveTray(icon); }


void AppendMenuItem(MenuItemId item, const std::string& text) {
  auto it = M().menus.find(tkcore::LastMenu());
  if (it == M().menus.end()) return;
  GtkWidget* entry = gtk_menu_item_new_with_label(Cp1251ToUtf8(text).c_str());
  g_signal_connect(entry, "activate", G_CALLBACK(OnItemActivate), GINT_TO_POINTER(item));
  gtk_widget_show(entry);
  gtk_menu_shell_append(GTK_MENU_SHELL(it->second), entry);
}

void AppendMenuSeparator() {
  auto it = M().menus.find(tkcore::LastMenu());
  if (it == M().menus.end()) return;
  GtkWidget* separator = gtk_separator_menu_item_new();
  gtk_widget_show(separator);
  gtk_menu_shell_append(GTK_MENU_SHELL(it->second), separator);
}

void ShowPopupMenu(MenuId menu, WindowId window, int x, int y) {
  auto it = M().menus.find(menu);
  if (it == M().menus.end()) return;
  GtkMenu* popup = GTK_MENU(it->second);
  if (gtkimpl::Window* w = FindWindow(window)) gtk_menu_set_screen(popup, gtk_widget_get_screen(w->window));
  bool closed = false;
  MenuPosition position;
  position.x = x;
  position.y = y;
  position.bounds = MenuBounds(x, y);
  const gulong handler = g_signal_connect(popup, "deactivate", G_CALLBACK(OnMenuDeactivate), &closed);
  // Dated by the user's last press, so that releasing the button that opened
  // the menu does not close it at once.
  guint32 time = gtk_get_current_event_time();
  GdkDisplay* display = gdk_display_get_default();
  if (time == GDK_CURRENT_TIME && GDK_IS_X11_DISPLAY(display)) time = gdk_x11_display_get_user_time(display);
  gtk_menu_popup(popup, nullptr, nullptr, PlaceMenu, &position, 0, time);
  // Like a modal tracking call: return once the menu has closed. A menu that
  // could not take the pointer never opened.
  WaitUntil([&] { return closed || !gtk_widget_get_visible(GTK_WIDGET(popup)); }, kNoLimitMs);
  g_signal_handler_disconnect(popup, handler);
}

}  // namespace tk

namespace tkbackend {

void MakePopupMenu(int menu) {
  ReleaseMenu(menu);
  GtkWidget* widget = gtk_menu_new();
  g_object_ref_sink(widget);
  M().menus[menu] = widget;
}

}  // namespace tkbackend
