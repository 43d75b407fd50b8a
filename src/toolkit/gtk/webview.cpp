// The web view: a WebKitWebView that decodes pages without a charset as
// Windows-1251, lets file pages show, but not read, other files, starts
// videos with their sound, and never downloads anything.
#include <libsoup/soup.h>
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

// True when the response asks to be saved rather than shown
// ("Content-Disposition: attachment").
bool IsAttachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  if (disposition == nullptr) return false;
  while (*disposition == ' ' || *disposition == '\t') ++disposition;
  return g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

// The view shows pages and never saves one. WebKit's own answer to a
// response it cannot show, or one sent as an attachment, is a download into
// the user's Downloads or home folder, where a name that exists already is
// deleted. Any page in the episode frame, a web page included, could do that
// to the user's files, so such a response is ignored: the frame stays as it
// was. A decision to download on the page's own behalf gets the same answer.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_mime_type_supported(response_decision) &&
      !IsAttachment(webkit_response_policy_decision_get_response(response_decision)))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A download that starts anyway (a link with a "download" attribute, which
// the navigation decision does not show) is cancelled before any file is
// chosen, and WebKit never gets to choose one itself: no file is created,
// replaced or removed.
gboolean OnDecideDestination(WebKitDownload* download, gchar*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
  webkit_download_cancel(download);
}

// Every signal of the web view and of its context, in one place. The context
// is shared by the views of the process; its handler is connected once.
void ConnectWebViewSignals(WebKitWebView* view, Control* control) {
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), control);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), control);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), control);
  g_signal_connect(view, "create", G_CALLBACK(OnCreate), control);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), control);
  WebKitWebContext* context = webkit_web_view_get_context(view);
  if (g_signal_handler_find(context, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                            reinterpret_cast<gpointer>(OnDownloadStarted), nullptr) == 0)
    g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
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
  // An episode starts with its sound when it is played. WebKit's default lets
  // a page start a video by itself only without sound, and the play link is a
  // click in the window, not in the page: every episode with a sound track
  // would stay paused on its first picture.
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  GtkWidget* view = NewAccessibleWebView(G_OBJECT(settings), G_OBJECT(policies));
  g_object_unref(policies);
  g_object_unref(settings);
  ConnectWebViewSignals(WEBKIT_WEB_VIEW(view), control);
  return view;
}

// A picture of a page that could not be had or decoded (a poster the page
// names that is not there, a file that is no picture) leaves the page's own
// background in its place instead of the engine's broken-picture sign and
// frame. A script in a world of its own does it in every frame, so the page
// files keep their bytes and the pages' scripts cannot see it.
constexpr const char* kPictureScript = R"JS((function () {
  const hide = (img) => img.style.setProperty('visibility', 'hidden', 'important');
  const broken = (img) => img.complete && img.naturalWidth === 0 && img.hasAttribute('src');
  window.addEventListener('error', (e) => {
    if (e.target && e.target.tagName === 'IMG') hide(e.target);
  }, true);
  const scan = () => document.querySelectorAll('img').forEach((img) => { if (broken(img)) hide(img); });
  document.addEventListener('DOMContentLoaded', scan);
  window.addEventListener('load', scan);
})();)JS";

void AddPictureScript(Control* web_view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(web_view->inner));
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kPictureScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, "tvshelf-pictures", nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void LoadAddress(Control* control, const std::string& address) {
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(control->inner), EncodeAddress(address).c_str());
}

}  // namespace gtkimpl

using namespace gtkimpl;

namespace tkbackend {

void MakeWebView(int control, int x, int y, int width, int height, const std::string& address) {
  auto owned = NewControl(control, Kind::WebView, x, y, width, height);
  owned->outer = owned->inner = NewWebView(owned.get());
  Control* c = AddControl(std::move(owned));
  SetUpPlayback(c, 0);
  // Wait, handling what is pending meanwhile, until the blank page is there.
  c->load_finished = false;
  LoadAddress(c, "about:blank");
  WaitUntil([c] { return c->load_finished; }, kFirstLoadLimitMs);
  if (!address.empty()) LoadAddress(c, address);
}

}  // namespace tkbackend

namespace tk {

void Navigate(ControlId control, const std::string& address) {
  Control* c = FindControl(control);
  if (!c || c->kind != Kind::WebView || address.empty()) return;
  LoadAddress(c, address);
}

}  // namespace tk
