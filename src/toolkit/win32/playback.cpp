// The web view's videos: where each starts, and where it has got to.
//
// The browser control's pages run no script of the viewer's, so the viewer
// looks at them itself once a second: it finds the first <video> of the page
// or of any of its frames (a video file's own page, a player page, the
// catalogue's page with the episode in its frame) through the documents'
// object model, reads its currentTime, duration, paused, ended, seeking and
// readyState, and tkcore::VideoPoll turns what it saw into the
// PlaybackEvents the viewer keeps, and says when the video must first be
// moved to where the user stopped (its currentTime set). Page files and
// their bytes stay as they are.
#include "toolkit/win32/win32_internal.h"

#include <exdisp.h>
#include <mshtml.h>
#include <servprov.h>

#include <cmath>
#include <map>

#include "toolkit/core/bookkeeping.h"
#include "toolkit/core/video_poll.h"
#include "toolkit/win32/com.h"

namespace tk::win32 {
namespace {

constexpr UINT_PTR kPollTimer = 0x7476;
constexpr UINT kPollMs = 1000;
// Frames within frames looked into, at most.
constexpr int kFrameDepth = 3;

struct Watch {
  IWebBrowser2* browser = nullptr;  // not owned: webview.cpp keeps it
  tkcore::VideoPoll poll;
};
std::map<HWND, Watch> watches;

void WriteNumber(IDispatch* object, const wchar_t* name, double number) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_R8;
  value.dblVal = number;
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {&value, &put, 1, 1};
  object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

// The document shown in a frame's window, reached through the frame's own
// browser, which answers also where the window's document would refuse a
// page of another origin.
bool FrameDocument(IDispatch* frame_window, IDispatch** document) {
  Com<IServiceProvider> provider;
  if (FAILED(frame_window->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(provider.out()))))
    return false;
  Com<IWebBrowser2> browser;
  if (FAILED(provider->QueryService(IID_IWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(browser.out()))))
    return false;
  return SUCCEEDED(browser->get_Document(document)) && *document;
}

// The first <video> of the document or of its frames, depth first; null
// when there is none.
IDispatch* FirstVideo(IDispatch* document, int depth) {
  Com<IHTMLDocument3> third;
  if (SUCCEEDED(document->QueryInterface(IID_IHTMLDocument3, reinterpret_cast<void**>(third.out())))) {
    BSTR tag = SysAllocString(L"video");
    Com<IHTMLElementCollection> videos;
    const HRESULT hr = third->getElementsByTagName(tag, videos.out());
    SysFreeString(tag);
    long count = 0;
    if (SUCCEEDED(hr) && videos && SUCCEEDED(videos->get_length(&count)) && count > 0) {
      Variant index, none;
      index.v.vt = VT_I4;
      index.v.lVal = 0;
      IDispatch* video = nullptr;
      if (SUCCEEDED(videos->item(index.v, none.v, &video)) && video) return video;
    }
  }
  if (depth >= kFrameDepth) return nullptr;
  Com<IHTMLDocument2> second;
  if (FAILED(document->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(second.out())))) return nullptr;
  Com<IHTMLFramesCollection2> frames;
  long count = 0;
  if (FAILED(second->get_frames(frames.out())) || !frames || FAILED(frames->get_length(&count))) return nullptr;
  for (long i = 0; i < count; ++i) {
    Variant index, frame;
    index.v.vt = VT_I4;
    index.v.lVal = i;
    if (FAILED(frames->item(&index.v, &frame.v)) || frame.v.vt != VT_DISPATCH || !frame.v.pdispVal) continue;
    Com<IDispatch> inner;
    if (!FrameDocument(frame.v.pdispVal, inner.out())) continue;
    if (IDispatch* video = FirstVideo(inner.get(), depth + 1)) return video;
  }
  return nullptr;
}

// What the page's video is doing now; an empty sample when it has none.
tkcore::VideoSample Look(IWebBrowser2* browser, Com<IDispatch>* video) {
  tkcore::VideoSample sample;
  Com<IDispatch> document;
  if (FAILED(browser->get_Document(document.out())) || !document) return sample;
  IDispatch* found = FirstVideo(document.get(), 0);
  if (!found) return sample;
  *video->out() = found;
  Com<IUnknown> identity;
  if (FAILED(found->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.out())))) return sample;
  sample.video = reinterpret_cast<std::uintptr_t>(identity.get());
  sample.known = Number(found, L"readyState", 0) >= 1;
  sample.position = Number(found, L"currentTime", -1);
  sample.duration = Number(found, L"duration", -1);
  sample.paused = Flag(found, L"paused");
  sample.ended = Flag(found, L"ended");
  sample.seeking = Flag(found, L"seeking");
  return sample;
}

void CALLBACK PollVideo(HWND hwnd, UINT, UINT_PTR, DWORD) {
  const auto it = watches.find(hwnd);
  if (it == watches.end() || !it->second.browser) return;
  Com<IDispatch> video;
  const tkcore::VideoSample sample = Look(it->second.browser, &video);
  double seek_to = -1;
  const std::vector<tkcore::VideoReport> reports = it->second.poll.Next(sample, &seek_to);
  if (seek_to >= 0 && video) WriteNumber(video.get(), L"currentTime", seek_to);
  const int number = NumberOf(hwnd);
  for (const tkcore::VideoReport& r : reports) tkcore::QueuePlayback(number, r.type, r.position, r.duration);
}

}  // namespace

void WatchVideos(HWND hwnd, IWebBrowser2* browser) {
  watches[hwnd].browser = browser;
  SetTimer(hwnd, kPollTimer, kPollMs, PollVideo);
}

void StopWatchingVideos(HWND hwnd) {
  KillTimer(hwnd, kPollTimer);
  watches.erase(hwnd);
}

}  // namespace tk::win32

namespace tk {

using namespace win32;

void SetPlaybackStart(ControlId control, double seconds) {
  const Control* c = Find(control);
  if (!c || c->kind != Kind::WebView) return;
  const auto it = watches.find(c->hwnd);
  if (it != watches.end()) it->second.poll.SetStart(seconds);
}

}  // namespace tk
