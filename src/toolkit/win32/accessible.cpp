// The Win32 toolkit's own windows as assistive technology sees them. A link
// is a window of the toolkit's own class, which the system's accessibility
// knows only as a plain client area: its WM_GETOBJECT hands out the object
// below, which answers as a link (role, name, state, default action) and
// leaves everything else (place, parent, navigation, hit test) to the
// system's object for the same window. The same object speaks for the main
// window (its name: the one given to it, while the title bar stays empty)
// for the button that holds the focus unseen (whitespace, nameless,
// invisible, so that a screen reader passes it by) and for the list
// (expanded or collapsed with the slide).
#include "toolkit/win32/win32_internal.h"

#include <ole2.h>
#include <oleauto.h>

#include <oleacc.h>

#include <new>

#include "platform/wide_text_windows.h"

namespace tk::win32 {
namespace {

// The action a link's default action is named by. Russian, as the whole
// window is: the word Russian Windows gives the press action of its own
// buttons, which a link here is the equivalent of (it chooses, plays or
// slides the list; it opens no address).
constexpr wchar_t kDefaultAction[] = L"Нажать";

// One COM reference, released with its holder.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* p) : p_(p) {}
  ~ComRef() {
    if (p_) p_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  // The place for a call to store a new reference in; drops the one held.
  void** out() {
    if (p_) p_->Release();
    p_ = nullptr;
    return reinterpret_cast<void**>(&p_);
  }

 private:
  T* p_ = nullptr;
};

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

class LinkAccessible final : public IAccessible {
 public:
  // Takes over the reference to `standard`, the system's object for the
  // same window.
  LinkAccessible(HWND hwnd, IAccessible* standard, Part part) : hwnd_(hwnd), standard_(standard), part_(part) {}
  LinkAccessible(const LinkAccessible&) = delete;
  LinkAccessible& operator=(const LinkAccessible&) = delete;

  // ---- IUnknown ----
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  // ---- IDispatch: the system object's type information, called on this ----
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return standard_->GetTypeInfoCount(count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, lcid, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override {
    return standard_->GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* bad_argument) override {
    ComRef<ITypeInfo> info;
    const HRESULT hr = standard_->GetTypeInfo(0, lcid, reinterpret_cast<ITypeInfo**>(info.out()));
    if (FAILED(hr)) return hr;
    return DispInvoke(static_cast<IAccessible*>(this), info.get(), id, flags, params, result, exception,
                      bad_argument);
  }

  // ---- what a link answers itself ----
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!IsSelf(child) || part_ == Part::List || (part_ == Part::Window && !WindowLive()))
      return standard_->get_accName(child, name);
    if (!name) return E_POINTER;
    *name = nullptr;
    if (part_ == Part::Window) {
      std::string text = tkcore::WindowAccessibleName(WindowNumberOf(hwnd_));
      if (text.empty()) text = "tvshelf";
      const std::wstring wide = WideFromCp1251(text);
      *name = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
      return *name ? S_OK : E_OUTOFMEMORY;
    }
    if (!Live()) return E_FAIL;
    if (part_ == Part::Filler) return S_FALSE;
    const int length = GetWindowTextLengthW(hwnd_);
    if (length <= 0) return S_FALSE;
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd_, text.data(), length + 1)));
    if (text.empty()) return S_FALSE;
    *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!IsSelf(child) || part_ == Part::Window || part_ == Part::List) return standard_->get_accRole(child, role);
    if (!role) return E_POINTER;
    VariantInit(role);
    if (!Live()) return E_FAIL;
    role->vt = VT_I4;
    role->lVal = part_ == Part::Filler ? ROLE_SYSTEM_WHITESPACE : ROLE_SYSTEM_LINK;
    return S_OK;
  }
  // Linked; traversed once what it leads to was seen; invisible while
  // hidden; hot-tracked under the pointer; focusable while it shows a text,
  // focused while it has the focus. The unseen button: invisible only.
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!IsSelf(child) || part_ == Part::Window) return standard_->get_accState(child, state);
    if (part_ == Part::List) {
      const HRESULT hr = standard_->get_accState(child, state);
      if (hr != S_OK || state->vt != VT_I4 || !Live()) return hr;
      // Within the window's edge exactly while it is in Tab's order.
      const bool within = (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_TABSTOP) != 0;
      state->lVal &= ~(STATE_SYSTEM_EXPANDED | STATE_SYSTEM_COLLAPSED | STATE_SYSTEM_OFFSCREEN);
      state->lVal |= within ? STATE_SYSTEM_EXPANDED : STATE_SYSTEM_COLLAPSED | STATE_SYSTEM_OFFSCREEN;
      return S_OK;
    }
    if (!state) return E_POINTER;
    VariantInit(state);
    const Control* c = Live();
    if (!c) return E_FAIL;
    state->vt = VT_I4;
    if (part_ == Part::Filler) {
      state->lVal = STATE_SYSTEM_INVISIBLE;
      return S_OK;
    }
    LONG flags = STATE_SYSTEM_LINKED;
    if (!tkcore::Text(NumberOf(hwnd_)).empty()) flags |= STATE_SYSTEM_FOCUSABLE;
    if (GetFocus() == hwnd_) flags |= STATE_SYSTEM_FOCUSED;
    if (tkcore::Visited(NumberOf(hwnd_))) flags |= STATE_SYSTEM_TRAVERSED;
    if (!IsWindowVisible(hwnd_)) flags |= STATE_SYSTEM_INVISIBLE;
    if (c->hovering) flags |= STATE_SYSTEM_HOTTRACKED;
    state->lVal = flags;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (!IsSelf(child) || part_ != Part::Link) return standard_->get_accDefaultAction(child, action);
    if (!action) return E_POINTER;
    *action = nullptr;
    if (!Live()) return E_FAIL;
    *action = SysAllocString(kDefaultAction);
    return *action ? S_OK : E_OUTOFMEMORY;
  }
  // What a click does: the link's GadgetEvent type 0 joins the event queue,
  // where the program takes it as it takes a click. A hidden link cannot be
  // clicked, and neither can a link that is gone: nothing is queued then.
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (!IsSelf(child) || part_ != Part::Link) return standard_->accDoDefaultAction(child);
    if (!Live() || !IsWindowVisible(hwnd_)) return E_FAIL;
    Queue(GadgetEvent, NumberOf(hwnd_), 0);
    return S_OK;
  }

  // ---- what any window's client area answers ----
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return standard_->get_accParent(parent); }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override { return standard_->get_accChildCount(count); }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return standard_->get_accChild(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return standard_->get_accDescription(child, description);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return standard_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override { return standard_->get_accFocus(focus); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return standard_->get_accSelection(selection);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    return standard_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  ~LinkAccessible() = default;

  // The control this object speaks for, or null once its window is gone (a
  // client may hold the object longer than the control lives).
  const Control* Live() const {
    const Control* c = Find(NumberOf(hwnd_));
    const Kind kind = part_ == Part::Filler ? Kind::Button : part_ == Part::List ? Kind::List : Kind::Link;
    return c && c->kind == kind ? c : nullptr;
  }
  bool WindowLive() const { return WindowNumberOf(hwnd_) >= 0; }

  LONG refs_ = 1;
  HWND hwnd_;
  ComRef<IAccessible> standard_;
  Part part_;
};

// Whether this toolkit initialised COM for its accessible objects, and so
// owes the matching uninitialisation.
bool com_initialised = false;

}  // namespace

LRESULT AnswerObject(HWND hwnd, WPARAM wp, LONG object_id, Part part) {
  // Handing an object to another process marshals it, which needs COM on
  // this thread; the web view may not have initialised it (yet).
  if (!com_initialised) {
    if (FAILED(OleInitialize(nullptr))) return 0;
    com_initialised = true;
  }
  IAccessible* standard = nullptr;
  if (FAILED(CreateStdAccessibleObject(hwnd, object_id, __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&standard))) ||
      !standard)
    return 0;
  auto* link = new (std::nothrow) LinkAccessible(hwnd, standard, part);
  if (!link) {
    standard->Release();
    return 0;
  }
  // The result holds its own reference to the object (marshalled for the
  // asking client); this one goes.
  const LRESULT result = LresultFromObject(__uuidof(IAccessible), wp, static_cast<IAccessible*>(link));
  link->Release();
  return result;
}

void ReleaseAccessibility() {
  if (com_initialised) OleUninitialize();
  com_initialised = false;
}

}  // namespace tk::win32
