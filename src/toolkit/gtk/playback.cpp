// The web view's videos: where each starts, and where it has got to.
//
// A script in a world of its own runs in every frame of every page the view
// shows: the pages' own scripts can neither see it nor post what it posts. It
// finds each <video> (a video file's own page, or a player page), moves it
// to the start the program asked for once its length is known, and then
// posts its position every two seconds of playing, when it is sought,
// paused or played to its end, and when its page is left. Page files and
// their bytes stay as they are.
#include <webkit2/webkit2.h>

#include <cmath>
#include <string>

#include "toolkit/gtk/gtk_internal.h"

namespace gtkimpl {

namespace {

constexpr const char* kWorld = "tvshelf";
constexpr const char* kHandler = "tvshelf";

// The script, with the start in seconds where %START% stands.
constexpr const char* kScript = R"JS((function () {
  const start = %START%;
  const post = (type, video) => {
    try {
      window.webkit.messageHandlers.tvshelf.postMessage({
        type: type,
        position: video.currentTime,
        duration: isFinite(video.duration) && video.duration > 0 ? video.duration : -1
      });
    } catch (e) {}
  };
  const watch = (video) => {
    if (video.tvshelfWatched) return;
    video.tvshelfWatched = true;
    // Nothing is reported before the start is reached: a report of the
    // first frames would stand for where the user had stopped.
    let ready = false, last = -1;
    const begin = () => {
      if (start > 0 && (!isFinite(video.duration) || start < video.duration - 1)) {
        video.addEventListener('seeked', () => { ready = true; }, {once: true});
        video.currentTime = start;
      } else {
        ready = true;
      }
    };
    if (video.readyState >= 1) begin(); else video.addEventListener('loadedmetadata', begin, {once: true});
    video.addEventListener('timeupdate', () => {
      if (!ready || video.seeking || Math.abs(video.currentTime - last) < 2) return;
      last = video.currentTime;
      post(0, video);
    });
    video.addEventListener('seeked', () => { if (ready) { last = video.currentTime; post(0, video); } });
    video.addEventListener('pause', () => { if (ready && !video.ended) post(1, video); });
    video.addEventListener('ended', () => post(2, video));
    window.addEventListener('pagehide', () => { if (ready) post(3, video); });
  };
  const scan = () => document.querySelectorAll('video').forEach(watch);
  new MutationObserver(scan).observe(document, {childList: true, subtree: true});
  document.addEventListener('DOMContentLoaded', scan);
  scan();
})();)JS";

double Number(JSCValue* object, const char* name, double otherwise) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  const double n = value && jsc_value_is_number(value) ? jsc_value_to_double(value) : otherwise;
  if (value) g_object_unref(value);
  return std::isfinite(n) ? n : otherwise;
}

[[maybe_unused]] void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!message || !jsc_value_is_object(message)) return;
  const double type = Number(message, "type", -1);
  if (type != tk::PlaybackPlaying && type != tk::PlaybackPaused && type != tk::PlaybackEnded &&
      type != tk::PlaybackLeft)
    return;
  const double position = Number(message, "position", -1);
  if (position < 0) return;
  tkcore::QueuePlayback(static_cast<Control*>(data)->number, static_cast<std::int32_t>(type), position,
                        Number(message, "duration", -1));
}

// The script that starts videos `seconds` in.
[[maybe_unused]] std::string ScriptSource(double seconds) {
  std::string source = kScript;
  const std::size_t at = source.find("%START%");
  char number[32];
  g_ascii_formatd(number, sizeof number, "%.3f", std::isfinite(seconds) && seconds > 0 ? seconds : 0.0);
  source.replace(at, 7, number);
  return source;
}

}  // namespace

void SetUpPlayback(Control* control, double seconds) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(control->inner));
  webkit_user_content_manager_remove_all_scripts(manager);
  AddPictureScript(control);
#ifdef TVSHELF_NO_PLAYBACK_REPORTS
  // The benchmark's build without reports (bench/run-playback.sh): pages
  // play as they would with no script of the viewer's for their videos.
  (void)seconds;
#else
  if (!control->playback_ready) {
    webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandler, kWorld);
    g_signal_connect(manager, "script-message-received::tvshelf", G_CALLBACK(OnMessage), control);
    control->playback_ready = true;
  }
  WebKitUserScript* script =
      webkit_user_script_new_for_world(ScriptSource(seconds).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
#endif
}

}  // namespace gtkimpl

namespace tk {

void SetPlaybackStart(ControlId control, double seconds) {
  gtkimpl::Control* c = gtkimpl::FindControl(control);
  if (c && c->kind == gtkimpl::Kind::WebView) gtkimpl::SetUpPlayback(c, seconds);
}

}  // namespace tk
