// The web view: a WebKitWebView that decodes pages without a charset as
// Windows-1251 and lets file pages show, but not read, other files.
#include <webkit2/webkit2.h>

#include "platform/timestamps.h"
#include "toolkit/gtk/gtk_internal.h"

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

gboolean OnLimit(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

bool IsHex(char c) { return g_ascii_isxdigit(c); }

}  // namespace

// An address as WebKit needs it: bytes outside printable ASCII and the
// characters a URI cannot hold are percent-encoded; an existing escape is
// kept. In a file address "?" and "#" are parts of the file name.
std::string EncodeAddress(const std::string& address) {
  const bool file = g_ascii_strncasecmp(address.c_str(), "file:", 5) == 0;
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < address.size(); ++i) {
    const auto b = static_cast<unsigned char>(address[i]);
    bool encode = b <= 0x20 || b >= 0x7F || std::string_view("\"<>\\^`{|}").find(static_cast<char>(b)) !=
                                                   std::string_view::npos;
    if (b == '%') encode = !(i + 2 < address.size() && IsHex(address[i + 1]) && IsHex(address[i + 2]));
    if (file && (b == '?' || b == '#')) encode = true;
    if (encode) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += static_cast<char>(b);
    }
  }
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

void CreateWebView(int control, int x, int y, int width, int height, const std::string& address) {
  auto owned = NewControl(control, Kind::WebView, x, y, width, height);
  owned->outer = owned->inner = NewWebView(owned.get());
  Control* c = AddControl(std::move(owned));
  // Wait, handling what is pending meanwhile, until the blank page is there.
  c->load_finished = false;
  bool limit = false;
  const guint source = g_timeout_add(kFirstLoadLimitMs, OnLimit, &limit);
  LoadAddress(c, "about:blank");
  while (!c->load_finished && !limit) g_main_context_iteration(nullptr, TRUE);
  if (!limit) g_source_remove(source);
  if (!address.empty()) LoadAddress(c, address);
}

void Navigate(int control, const std::string& address) {
  Control* c = FindControl(control);
  if (!c || c->kind != Kind::WebView || address.empty()) return;
  LoadAddress(c, address);
}

}  // namespace tk
