// The web view: the WebBrowser control ("Shell.Explorer.1") hosted in an
// "AtlAxWin" window of ATL.DLL, which is loaded by name at run time. COM is
// initialised with OleInitialize before the first one. Navigation goes
// through IWebBrowser2::Navigate2; the control's DocumentComplete and
// NavigateError events tell when "about:blank" has loaded at creation.
//
// The control's per-process feature controls are set before it exists, so
// that a page of the catalogue, shown from the local disk, can read no other
// local file: see SetFeatureControls.
#include "toolkit/win32/win32_internal.h"

#include <exdisp.h>
#include <exdispid.h>
#include <ocidl.h>
#include <ole2.h>
#include <urlmon.h>

#include <vector>

#include "platform/wide_text_windows.h"

namespace tk::win32 {
namespace {

// How long creation waits for "about:blank" at most.
constexpr DWORD kBlankTimeoutMs = 10'000;

using AtlAxWinInitFn = BOOL(WINAPI*)();
using AtlAxGetControlFn = HRESULT(WINAPI*)(HWND, IUnknown**);

struct Atl {
  HMODULE module = nullptr;
  AtlAxGetControlFn get_control = nullptr;
  bool ready = false;
  bool ole = false;
};
Atl atl;

// Receives the browser's events; counts the ends of navigations.
class EventSink final : public IDispatch {
 public:
  bool completed = false;
  bool failed = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_DWebBrowserEvents2) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    if (id == DISPID_DOCUMENTCOMPLETE) completed = true;
    if (id == DISPID_NAVIGATEERROR) failed = true;
    return S_OK;
  }

 private:
  ULONG refs_ = 1;
};

struct Browser {
  IWebBrowser2* browser = nullptr;
  EventSink* sink = nullptr;
  IConnectionPoint* point = nullptr;
  DWORD cookie = 0;
};
std::map<HWND, Browser> browsers;

// The features that keep pages shown from the local disk from reaching other
// local files, and the browser from doing what a viewer never needs:
// - the local-machine-zone lockdown: pages from the disk run no script and
//   start no ActiveX control (the demo's videos play without either);
// - no navigation from a page into a more trusted zone (an internet page in
//   the frame cannot open a file: address);
// - no MK: protocol, no downloads and no ActiveX installation asked for by a
//   page, no pop-up windows, content types as the server declares them, no
//   user name and password inside addresses, addresses checked before they
//   are followed.
void SetFeatureControls() {
  const INTERNETFEATURELIST on[] = {
      FEATURE_LOCALMACHINE_LOCKDOWN,  FEATURE_ZONE_ELEVATION,          FEATURE_DISABLE_MK_PROTOCOL,
      FEATURE_RESTRICT_FILEDOWNLOAD,  FEATURE_RESTRICT_ACTIVEXINSTALL, FEATURE_WEBOC_POPUPMANAGEMENT,
      FEATURE_MIME_HANDLING,          FEATURE_MIME_SNIFFING,           FEATURE_SAFE_BINDTOOBJECT,
      FEATURE_WINDOW_RESTRICTIONS,    FEATURE_UNC_SAVEDFILECHECK,      FEATURE_VALIDATE_NAVIGATE_URL,
      FEATURE_HTTP_USERNAME_PASSWORD_DISABLE,
  };
  for (const INTERNETFEATURELIST f : on) CoInternetSetFeatureEnabled(f, SET_FEATURE_ON_PROCESS, TRUE);
}

bool LoadAtl() {
  if (atl.ready) return true;
  if (!atl.ole) {
    if (FAILED(OleInitialize(nullptr))) return false;
    atl.ole = true;
    SetFeatureControls();
  }
  atl.module = LoadLibraryA("ATL.DLL");
  if (!atl.module) return false;
  const auto init = reinterpret_cast<AtlAxWinInitFn>(reinterpret_cast<void*>(GetProcAddress(atl.module, "AtlAxWinInit")));
  atl.get_control =
      reinterpret_cast<AtlAxGetControlFn>(reinterpret_cast<void*>(GetProcAddress(atl.module, "AtlAxGetControl")));
  if (!init || !atl.get_control || !init()) return false;
  atl.ready = true;
  return true;
}

bool Go(IWebBrowser2* browser, const std::wstring& address) {
  VARIANT url;
  VariantInit(&url);
  url.vt = VT_BSTR;
  url.bstrVal = SysAllocStringLen(address.data(), static_cast<UINT>(address.size()));
  VARIANT empty;
  VariantInit(&empty);
  const HRESULT hr = browser->Navigate2(&url, &empty, &empty, &empty, &empty);
  VariantClear(&url);
  return SUCCEEDED(hr);
}

}  // namespace

bool CreateBrowser(Control& c, int width, int height) {
  (void)width;
  (void)height;
  if (!c.hwnd) return false;
  IUnknown* unknown = nullptr;
  if (FAILED(atl.get_control(c.hwnd, &unknown)) || !unknown) return false;
  Browser b;
  const HRESULT hr = unknown->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&b.browser));
  unknown->Release();
  if (FAILED(hr) || !b.browser) return false;
  b.browser->put_Silent(VARIANT_TRUE);
  IConnectionPointContainer* container = nullptr;
  if (SUCCEEDED(b.browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &b.point))) {
      b.sink = new EventSink;
      if (FAILED(b.point->Advise(b.sink, &b.cookie))) {
        b.point->Release();
        b.point = nullptr;
      }
    }
    container->Release();
  }
  browsers[c.hwnd] = b;

  // Wait until "about:blank" has loaded, processing the thread's messages
  // and sleeping 1 ms between rounds; give up after the time limit or once
  // the load has failed.
  if (!Go(b.browser, L"about:blank")) return true;
  const DWORD start = GetTickCount();
  while (b.sink && !b.sink->completed && !b.sink->failed && GetTickCount() - start < kBlankTimeoutMs) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    Sleep(1);
  }
  return true;
}

void NavigateBrowser(Control& c, const std::string& address) {
  const auto it = browsers.find(c.hwnd);
  if (it == browsers.end() || address.empty()) return;
  Go(it->second.browser, WideFromCp1251(address));
}

void ReleaseBrowser(Control& c) {
  const auto it = browsers.find(c.hwnd);
  if (it == browsers.end()) return;
  Browser& b = it->second;
  if (b.point) {
    b.point->Unadvise(b.cookie);
    b.point->Release();
  }
  if (b.sink) b.sink->Release();
  if (b.browser) b.browser->Release();
  browsers.erase(it);
}

void ReleaseBrowsers() {
  if (atl.ole) OleUninitialize();
  atl = Atl{};
}

}  // namespace tk::win32

namespace tk {

using namespace win32;

void CreateWebView(ControlId control, int x, int y, int width, int height, const std::string& address) {
  Toolkit& t = T();
  // Without ATL.DLL or the control there is no web view; navigation requests
  // are then ignored.
  if (!LoadAtl()) return;
  const HWND hwnd = CreateWindowExW(0, L"AtlAxWin", L"Shell.Explorer.1", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, x,
                                    y, width, height, t.parent, nullptr, t.instance, nullptr);
  if (!hwnd) return;
  Control& c = AddControl(control, Kind::WebView, hwnd);
  if (!CreateBrowser(c, width, height)) {
    DestroyWindow(hwnd);
    c = Control{};
    return;
  }
  if (!address.empty()) NavigateBrowser(c, address);
}

void Navigate(ControlId control, const std::string& address) {
  Control* c = Find(control);
  if (c && c->kind == Kind::WebView) NavigateBrowser(*c, address);
}

}  // namespace tk
