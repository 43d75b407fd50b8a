// The web view: the WebBrowser control ("Shell.Explorer.1") hosted in an
// "AtlAxWin" window of ATL.DLL, which is loaded by name at run time. COM is
// initialised with OleInitialize before the first one. Navigation goes
// through IWebBrowser2::Navigate2; the control's DocumentComplete and
// NavigateError events tell when "about:blank" has loaded at creation.
//
// The control's feature controls are set before it exists, so that a page of
// the catalogue, shown from the local disk, can read no other local file and
// no page can save one: see SetFeatureControls. New windows and downloads a
// page asks for are cancelled through the control's events.
#include "toolkit/win32/win32_internal.h"

#include <exdisp.h>
#include <exdispid.h>
#include <mshtml.h>
#include <ocidl.h>
#include <ole2.h>
#include <shlwapi.h>
#include <urlmon.h>

#include <vector>

#include "platform/wide_text_windows.h"
#include "toolkit/win32/com.h"
#include "toolkit/win32/wait.h"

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

// A picture of a page that could not be had or decoded (a poster the page
// names that is not there) is hidden once the frame's document has loaded,
// so that the page's background shows in its place instead of the control's
// broken-picture sign and frame. The page files keep their bytes.
void HideBrokenPictures(IDispatch* frame) {
  Com<IWebBrowser2> browser;
  if (!frame || FAILED(frame->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(browser.out())))) return;
  Com<IDispatch> document;
  Com<IHTMLDocument2> html;
  if (FAILED(browser->get_Document(document.out())) || !document ||
      FAILED(document->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(html.out()))))
    return;
  Com<IHTMLElementCollection> pictures;
  long count = 0;
  if (FAILED(html->get_images(pictures.out())) || !pictures || FAILED(pictures->get_length(&count))) return;
  for (long i = 0; i < count; ++i) {
    Variant index, none;
    index.v.vt = VT_I4;
    index.v.lVal = i;
    Com<IDispatch> item;
    if (FAILED(pictures->item(index.v, none.v, item.out())) || !item) continue;
    if (!Flag(item.get(), L"complete") || Number(item.get(), L"naturalWidth", 1) != 0) continue;
    Com<IHTMLElement> element;
    Com<IHTMLStyle> style;
    if (FAILED(item->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(element.out()))) ||
        FAILED(element->get_style(style.out())) || !style)
      continue;
    BSTR hidden = SysAllocString(L"hidden");
    style->put_visibility(hidden);
    SysFreeString(hidden);
  }
}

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
  // The arguments arrive last first: NewWindow2(ppDisp, Cancel) has Cancel
  // at 0, NewWindow3(ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl) at 3,
  // FileDownload(ActiveDocument, Cancel) at 0.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    switch (id) {
      // DocumentComplete(pDisp, URL), for the page and for each frame.
      case DISPID_DOCUMENTCOMPLETE:
        completed = true;
        if (params && params->cArgs == 2 && params->rgvarg[1].vt == VT_DISPATCH)
          HideBrokenPictures(params->rgvarg[1].pdispVal);
        break;
      case DISPID_NAVIGATEERROR: failed = true; break;
      // A page never opens a window of its own.
      case DISPID_NEWWINDOW2: Cancel(params, 0); break;
      case DISPID_NEWWINDOW3: Cancel(params, 3); break;
      // Nor saves a file: a download is cancelled before the control asks
      // where to save it. A document that the control shows in place (an
      // "Active Document", which every page it navigates to is) is no
      // download.
      case DISPID_FILEDOWNLOAD:
        if (!IsTrue(params, 1)) Cancel(params, 0);
        break;
      default: break;
    }
    return S_OK;
  }

 private:
  static void Cancel(DISPPARAMS* params, UINT index) {
    if (!params || index >= params->cArgs) return;
    VARIANT& v = params->rgvarg[index];
    if (v.vt == (VT_BYREF | VT_BOOL) && v.pboolVal) *v.pboolVal = VARIANT_TRUE;
  }
  static bool IsTrue(DISPPARAMS* params, UINT index) {
    if (!params || index >= params->cArgs) return false;
    const VARIANT& v = params->rgvarg[index];
    if (v.vt == VT_BOOL) return v.boolVal != VARIANT_FALSE;
    if (v.vt == (VT_BYREF | VT_BOOL) && v.pboolVal) return *v.pboolVal != VARIANT_FALSE;
    return false;
  }

  ULONG refs_ = 1;
};

struct Browser {
  IWebBrowser2* browser = nullptr;
  EventSink* sink = nullptr;
  IConnectionPoint* point = nullptr;
  DWORD cookie = 0;
};
std::map<HWND, Browser> browsers;

// The browser control's feature controls for this program. Each is written
// as the per-program value Microsoft documents for hosts of the control,
// HKCU\Software\Microsoft\Internet Explorer\Main\FeatureControl\<feature>,
// named after this program's file, which the control reads when it is first
// created in the process; the local-machine lockdown and the document mode
// can be set no other way. Those that the control also takes for the
// process alone are set so as well, in case it has read the registry
// already.
// - the document mode: IE11's standards mode whatever the page's doctype (the
//   page file has none, and a frame cannot use a newer mode than its page;
//   videos need IE9's mode or later);
// - the local-machine-zone lockdown: pages from the disk run no script and
//   start no ActiveX control (the demo's videos play without either);
// - no downloads started by a page, no ActiveX installation, no MK:
//   protocol, no pop-up windows and no script-made windows beyond what a
//   page may show, downloads named after their declared type, no objects
//   bound without the zone's checks, no user name and password inside
//   addresses, addresses checked before they are followed, and files saved
//   from a share kept in the share's zone.
// Two controls are left at their default, on for every host of the control:
// no navigation into a more trusted zone (FEATURE_ZONE_ELEVATION) and type
// detection by content (FEATURE_MIME_SNIFFING).
struct Feature {
  const wchar_t* name;
  DWORD value;
  int process;  // its INTERNETFEATURELIST entry, or -1 when there is none
};
constexpr Feature kFeatures[] = {
    {L"FEATURE_BROWSER_EMULATION", 11001, -1},
    {L"FEATURE_LOCALMACHINE_LOCKDOWN", 1, -1},
    {L"FEATURE_RESTRICT_FILEDOWNLOAD", 1, FEATURE_RESTRICT_FILEDOWNLOAD},
    {L"FEATURE_RESTRICT_ACTIVEXINSTALL", 1, FEATURE_RESTRICT_ACTIVEXINSTALL},
    {L"FEATURE_DISABLE_MK_PROTOCOL", 1, FEATURE_DISABLE_MK_PROTOCOL},
    {L"FEATURE_WEBOC_POPUPMANAGEMENT", 1, FEATURE_WEBOC_POPUPMANAGEMENT},
    {L"FEATURE_WINDOW_RESTRICTIONS", 1, FEATURE_WINDOW_RESTRICTIONS},
    {L"FEATURE_MIME_HANDLING", 1, FEATURE_MIME_HANDLING},
    {L"FEATURE_SAFE_BINDTOOBJECT", 1, FEATURE_SAFE_BINDTOOBJECT},
    {L"FEATURE_HTTP_USERNAME_PASSWORD_DISABLE", 1, FEATURE_HTTP_USERNAME_PASSWORD_DISABLE},
    {L"FEATURE_VALIDATE_NAVIGATE_URL", 1, FEATURE_VALIDATE_NAVIGATE_URL},
    {L"FEATURE_UNC_SAVEDFILECHECK", 1, FEATURE_UNC_SAVEDFILECHECK},
};

// This program's file name, as the feature values are named; empty when it
// cannot be read.
std::wstring ProgramFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (got == 0) return {};
    if (got < path.size()) {
      path.resize(got);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Writes every feature value; true only when each was written (and each
// process setting taken). The values stay in the registry after the program
// ends, as the control reads them at its next start too.
bool SetFeatureControls() {
  const std::wstring program = ProgramFileName();
  if (program.empty()) return false;
  bool all = true;
  for (const Feature& f : kFeatures) {
    const std::wstring key = std::wstring(L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\") + f.name;
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) !=
        ERROR_SUCCESS) {
      all = false;
      continue;
    }
    const DWORD value = f.value;
    if (RegSetValueExW(h, program.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) !=
        ERROR_SUCCESS)
      all = false;
    RegCloseKey(h);
    if (f.process >= 0 &&
        FAILED(CoInternetSetFeatureEnabled(static_cast<INTERNETFEATURELIST>(f.process), SET_FEATURE_ON_PROCESS, TRUE)))
      all = false;
  }
  return all;
}

bool LoadAtl() {
  if (atl.ready) return true;
  if (!atl.ole) {
    // Without the lockdown and the download restriction in force a page
    // could read or save local files: then there is no web view at all.
    if (!SetFeatureControls()) return false;
    if (FAILED(OleInitialize(nullptr))) return false;
    atl.ole = true;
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

// The address the control is given for `address`. A file address,
// "file://localhost/" and a drive path or "file://" and a share, names the
// file in Windows-1251, which may have lost letters of the working folder's
// name (a "ü" becomes "u"); the address is built again from the path as
// Windows names it, the working folder read in UTF-16 where the path lies in
// it, by Windows' own UrlCreateFromPathW, which also escapes what an address
// cannot hold as it is ("#", "%", blanks). Other addresses, and a path that
// cannot be converted, are given as they are.
std::wstring BrowserAddress(const std::string& address) {
  std::string path;
  if (address.rfind("file://localhost/", 0) == 0)
    path = address.substr(17);
  else if (address.rfind("file://", 0) == 0)
    path = address.substr(5);
  else
    return WideFromCp1251(address);
  for (char& ch : path)
    if (ch == '/') ch = '\\';
  std::wstring full;
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(n, L'\0');
  if (n > 0 && GetCurrentDirectoryW(n, folder.data()) == n - 1) {
    folder.resize(n - 1);
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    const std::string narrow = Cp1251FromWide(folder);
    if (!narrow.empty() && path.size() > narrow.size() && path.compare(0, narrow.size(), narrow) == 0 &&
        path[narrow.size()] == '\\')
      full = folder + WideFromCp1251(std::string_view(path).substr(narrow.size()));
  }
  if (full.empty()) full = WideFromCp1251(path);
  // Room for every character escaped as "%XX", and the scheme.
  std::wstring url(3 * full.size() + 16, L'\0');
  DWORD length = static_cast<DWORD>(url.size());
  if (FAILED(UrlCreateFromPathW(full.c_str(), url.data(), &length, 0)) || length >= url.size())
    return WideFromCp1251(address);
  url.resize(length);
  return url;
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
  WatchVideos(c.hwnd, b.browser);
  // A control whose events cannot be received would open the windows and
  // start the downloads that the sink cancels: it is not used.
  if (!b.point) {
    ReleaseBrowser(c);
    return false;
  }

  // Wait until "about:blank" has loaded, handling the thread's messages; give
  // up after the time limit or once the load has failed.
  if (!Go(b.browser, L"about:blank")) return true;
  WaitUntil([&b] { return !b.sink || b.sink->completed || b.sink->failed; }, kBlankTimeoutMs);
  return true;
}

void NavigateBrowser(Control& c, const std::string& address) {
  const auto it = browsers.find(c.hwnd);
  if (it == browsers.end() || address.empty()) return;
  Go(it->second.browser, BrowserAddress(address));
}

void ReleaseBrowser(Control& c) {
  const auto it = browsers.find(c.hwnd);
  if (it == browsers.end()) return;
  StopWatchingVideos(c.hwnd);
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

namespace tkbackend {

using namespace tk::win32;

// Named by its window's title once made (NameControl).
void MakeWebView(int control, int x, int y, int width, int height, const std::string& address) {
  Toolkit& t = T();
  // Without ATL.DLL or the control there is no web view; navigation requests
  // are then ignored.
  if (!LoadAtl()) return;
  const HWND hwnd = CreateWindowExW(0, L"AtlAxWin", L"Shell.Explorer.1", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, x,
                                    y, width, height, ParentOf(control), nullptr, t.instance, nullptr);
  if (!hwnd) return;
  Control& c = AddControl(control, Kind::WebView, hwnd);
  if (!CreateBrowser(c, width, height)) {
    DestroyWindow(hwnd);
    c = Control{};
    return;
  }
  // The host window's text named the control for ATL to create; from now
  // on it is the web view's name for assistive technology: the title of its
  // window, which the core hands on (NameControl) now and at each new title.
  if (!address.empty()) NavigateBrowser(c, address);
}

}  // namespace tkbackend

namespace tk {

using namespace win32;

void Navigate(ControlId control, const std::string& address) {
  Control* c = Find(control);
  if (c && c->kind == Kind::WebView) NavigateBrowser(*c, address);
}

}  // namespace tk
