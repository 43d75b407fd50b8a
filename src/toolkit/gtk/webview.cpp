// The web view: a WebKitWebView that decodes pages without a charset as
// Windows-1251 and lets file pages show, but not read, other files.
#include <webkit2/webkit2.h>

#include "platform/timestamps.h"
#include "toolkit/gtk/gtk_internal.h"
#include "toolkit/gtk/wait.h"

namespace gtkimpl {

namespace {

constexpr guint kFirstLoadLimitMs = 10000;

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent load_event, gpointer data) {
  if (load_event != WEBKIT_LOAD_FINISHED) return;
  static_cast<Control*>(data)->load_finished = true;
  Timestamp("loaded");
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
  static_cast<Control*>(data)->load_finished = true;
  return FALSE;
}

void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  // A creation still waiting for its first page must not wait for nothing.
  static_cast<Control*>(data)->load_finished = true;
}

// Pages that ask for a new window get none.
GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Every signal of the web view, in one place.
void ConnectWebViewSignals(WebKitWebView* view, Control* control) {
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), control);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), control);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), control);
  g_signal_connect(view, "create", G_CALLBACK(OnCreate), control);
}

}  // namespace

// An address as WebKit needs it. A file address ("file://", an optional host
// "localhost", then an absolute path as the file system names it) becomes a
// URI through GLib, every byte of the path kept as it is: a "%" in a folder
// name stays a "%", and "?" and "#" stay parts of the file name. Any other
// address is taken as a URI already.
std::string EncodeAddress(const std::string& address) {
  std::string_view path(address);
  if (g_ascii_strncasecmp(address.c_str(), "file://", 7) != 0) return address;
  path.remove_prefix(7);
  if (g_ascii_strncasecmp(path.data(), "localhost/", 10) == 0) path.remove_prefix(9);
  if (!path.starts_with('/')) return address;
  gchar* uri = g_filename_to_uri(std::string(path).c_str(), "localhost", nullptr);
  if (uri == nullptr) return address;
  std::string out(uri);
  g_free(uri);
  return out;
}

GtkWidget* NewWebView(Control* control) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_default_charset(settings, "windows-1251");
  // A page from a file may show pictures, frames and videos from files, but
  // never read one: its scripts get no access to other file addresses, nor to
  // any other site. The catalogue is copied between people and its pages run
  // as local files.
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  ConnectWebViewSignals(WEBKIT_WEB_VIEW(view), control);
  return view;
}

void LoadAddress(Control* control, const std::string& address) {
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(control->inner), EncodeAddress(address).c_str());
}

}  // namespace gtkimpl

using namespace gtkimpl;

namespace tk {

void CreateWebView(ControlId control, int x, int y, int width, int height, const std::string& address) {
  auto owned = NewControl(control, Kind::WebView, x, y, width, height);
  owned->outer = owned->inner = NewWebView(owned.get());
  Control* c = AddControl(std::move(owned));
  // Wait, handling what is pending meanwhile, until the blank page is there.
  c->load_finished = false;
  LoadAddress(c, "about:blank");
  WaitUntil([c] { return c->load_finished; }, kFirstLoadLimitMs);
  if (!address.empty()) LoadAddress(c, address);
}

void Navigate(ControlId control, const std::string& address) {
  Control* c = FindControl(control);
  if (!c || c->kind != Kind::WebView || address.empty()) return;
  LoadAddress(c, address);
}

}  // namespace tk
