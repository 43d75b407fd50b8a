// The Win32 toolkit's controls as assistive technology reads them, in one
// process: the window texts the system's own accessibility names controls
// by, the link's accessible object (role, name, state, default action) and
// what its default action queues, the names of the web view and the image
// view; and that the window keeps its focused control across activation.
// Prints each difference and exits with 1 when there is one.
#include "toolkit/win32/win32_internal.h"

#include <ole2.h>

#include <oleacc.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

void Expect(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  ++failures;
}

constexpr tk::WindowId kWindow{100};
// Windows-1251 texts and the same texts as Windows shows them.
const std::string kTitle = "\xCE\xEA\xED\xEE \xB9" "1";  // "Окно №1"
const std::wstring kTitleWide = L"\u041E\u043A\u043D\u043E \u21161";
const std::string kCyrillic = "\xA8\xE6";  // "Ёж"
const std::wstring kCyrillicWide = L"\u0401\u0436";
const std::string kOther = "\xE2\xF2\xEE\xF0\xEE\xE9";  // "второй"
const std::wstring kOtherWide = L"\u0432\u0442\u043E\u0440\u043E\u0439";

HWND HandleOf(tk::ControlId control) {
  const tk::win32::Control* c = tk::win32::Find(control);
  return c ? c->hwnd : nullptr;
}

std::wstring WindowText(tk::ControlId control) {
  const HWND hwnd = HandleOf(control);
  if (!hwnd) return L"<no window>";
  wchar_t text[256];
  const int n = GetWindowTextW(hwnd, text, 256);
  return std::wstring(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The events queued until now; the queue is empty afterwards.
std::vector<tk::Event> TakeEvents() {
  std::vector<tk::Event> events;
  tk::Event e;
  while (tk::FetchEvent(&e)) events.push_back(e);
  return events;
}

// A control's accessible object as a client gets it from the window.
class Accessible {
 public:
  explicit Accessible(tk::ControlId control) {
    const HWND hwnd = HandleOf(control);
    if (hwnd) AccessibleObjectFromWindow(hwnd, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&p_));
  }
  ~Accessible() {
    if (p_) p_->Release();
  }
  Accessible(const Accessible&) = delete;
  Accessible& operator=(const Accessible&) = delete;
  explicit operator bool() const { return p_ != nullptr; }

  LONG Role() const { return Number(&IAccessible::get_accRole); }
  LONG State() const { return Number(&IAccessible::get_accState); }
  std::wstring Name() const { return Text(&IAccessible::get_accName); }
  std::wstring DefaultAction() const { return Text(&IAccessible::get_accDefaultAction); }
  bool DoDefaultAction() const { return p_ && p_->accDoDefaultAction(Self()) == S_OK; }

 private:
  static VARIANT Self() {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = CHILDID_SELF;
    return v;
  }
  using NumberCall = decltype(&IAccessible::get_accRole);
  using TextCall = decltype(&IAccessible::get_accName);

  // -1 when the call fails or answers no number.
  LONG Number(NumberCall get) const {
    VARIANT v;
    VariantInit(&v);
    if (!p_ || (p_->*get)(Self(), &v) != S_OK || v.vt != VT_I4) {
      VariantClear(&v);
      return -1;
    }
    return v.lVal;
  }
  // "<failed>" when the call fails; empty for no text.
  std::wstring Text(TextCall get) const {
    BSTR text = nullptr;
    if (!p_ || FAILED((p_->*get)(Self(), &text))) return L"<failed>";
    std::wstring out = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return out;
  }

  IAccessible* p_ = nullptr;
};

// Every control that shows a text has it as its window text, from its
// creation and after each change, so that the system's accessibility names
// it: links (drawn by the toolkit) as well as the system's own controls.
void WindowTexts() {
  struct Case {
    const char* what;
    void (*create)(tk::ControlId, const std::string&);
  };
  const Case cases[] = {
      {"a text label", [](tk::ControlId n, const std::string& t) { tk::CreateText(n, 0, 0, 100, 20, t, false); }},
      {"a button", [](tk::ControlId n, const std::string& t) { tk::CreateButton(n, 0, 20, 100, 20, t); }},
      {"a link", [](tk::ControlId n, const std::string& t) {
         tk::CreateLink(n, 0, 40, 100, 20, t, tk::Colour{1, 2, 3}, true);
       }},
  };
  for (const Case& c : cases) {
    const tk::ControlId n(1);
    const std::string of = std::string(" (") + c.what + ")";
    c.create(n, kCyrillic);
    Expect(WindowText(n) == kCyrillicWide, "the window text is the text the control was created with" + of);
    tk::SetControlText(n, kOther);
    Expect(WindowText(n) == kOtherWide, "the window text follows SetControlText" + of);
    tk::SetControlText(n, "");
    Expect(WindowText(n).empty(), "... also to the empty text" + of);
  }
}

// A link answers as a link, named by its text, and its default action is a
// click's event.
void Links() {
  const tk::ControlId link(2);
  tk::CreateLink(link, 0, 60, 100, 20, kCyrillic, tk::Colour{1, 2, 3}, false);
  TakeEvents();
  {
    Accessible a(link);
    Expect(bool(a), "a link has an accessible object");
    Expect(a.Role() == ROLE_SYSTEM_LINK, "a link's role is link");
    Expect(a.Name() == kCyrillicWide, "a link's name is its text");
    const LONG state = a.State();
    Expect(state != -1 && (state & STATE_SYSTEM_LINKED), "a link is linked");
    Expect(state != -1 && !(state & STATE_SYSTEM_INVISIBLE) && (state & STATE_SYSTEM_FOCUSABLE),
           "a shown link with a text is focusable, not invisible");
    Expect(a.DefaultAction() == L"\u041D\u0430\u0436\u0430\u0442\u044C", "a link's default action is named");
    tk::SetControlText(link, kOther);
    Expect(a.Name() == kOtherWide, "a link's name follows its text");

    Expect(a.DoDefaultAction(), "a shown link's default action is done");
    const std::vector<tk::Event> events = TakeEvents();
    Expect(events.size() == 1 && events[0].code == tk::GadgetEvent && events[0].object == link &&
               events[0].type == 0,
           "the default action queues what a click queues: the link's GadgetEvent type 0, once");

    tk::SetControlVisible(link, false);
    Expect(a.State() != -1 && (a.State() & STATE_SYSTEM_INVISIBLE), "a hidden link is invisible");
    Expect(!a.DoDefaultAction(), "a hidden link's default action is refused");
    Expect(TakeEvents().empty(), "... and queues nothing");
    tk::SetControlVisible(link, true);
  }
  {
    // A client may hold the object longer than the link lives.
    Accessible a(link);
    tk::CreateText(link, 0, 60, 100, 20, "text", false);
    TakeEvents();
    Expect(a.Role() == -1 && a.Name() == L"<failed>", "the object of a link that is gone answers nothing");
    Expect(!a.DoDefaultAction() && TakeEvents().empty(), "... and its default action queues nothing");
  }
}

// The image view is named by SetControlName; the web view by its window's
// title.
void Names() {
  const tk::ControlId image(3), web(4);
  tk::CreateImageView(image, 200, 0, 10, 10, tk::NoPicture);
  tk::SetControlName(image, kCyrillic);
  Expect(WindowText(image) == kCyrillicWide, "an image view's window text is its name");
  tk::SetControlName(tk::ControlId(99), kCyrillic);
  Expect(tk::ControlText(tk::ControlId(99)).empty() && !HandleOf(tk::ControlId(99)),
         "naming a number with no control makes none");

  tk::CreateWebView(web, 200, 20, 100, 100, "");
  Expect(HandleOf(web) != nullptr, "the web view exists");
  Expect(WindowText(web) == kTitleWide, "the web view's window text is its window's title");
  tk::SetWindowTitle(kWindow, kOther);
  Expect(WindowText(web) == kOtherWide, "... and follows it");
}

// The keyboard's way through the controls: links are in Tab's order while
// they show a text, a list while it lies within the window's edge, an
// unseen button never; a focused link says so and draws its mark only once
// a key has moved the focus.
void TabOrder() {
  const tk::ControlId link(7), empty(8), unseen(9), list(10);
  tk::CreateLink(link, 0, 240, 100, 20, kCyrillic, tk::Colour{1, 2, 3}, false);
  tk::CreateLink(empty, 0, 260, 100, 20, "", tk::Colour{1, 2, 3}, false);
  tk::CreateButton(unseen, 0, 0, 0, 0, kOther);
  tk::CreateList(list, 500, 0, 100, 100, "column", 50);  // beyond the right edge of 400
  auto tab_stop = [](tk::ControlId n) { return (GetWindowLongPtrW(HandleOf(n), GWL_STYLE) & WS_TABSTOP) != 0; };
  Expect(tab_stop(link) && !tab_stop(empty), "a link is in Tab's order only while it shows a text");
  tk::SetControlText(empty, kOther);
  tk::SetControlText(link, "");
  Expect(!tab_stop(link) && tab_stop(empty), "... which follows its text");
  Expect(!tab_stop(unseen), "a button of no size is out of Tab's order");
  Expect(WindowText(unseen).empty(), "... and has no window text");
  {
    Accessible a(unseen);
    Expect(a.Role() == ROLE_SYSTEM_WHITESPACE && a.Name().empty() && (a.State() & STATE_SYSTEM_INVISIBLE),
           "... and answers as invisible whitespace without a name");
  }
  // Slid in beyond the edge, the list is out of Tab's order and read as
  // collapsed and off screen; within it, in the order and expanded.
  auto place = [&] {
    Accessible a(list);
    const LONG state = a.State(), in = STATE_SYSTEM_COLLAPSED | STATE_SYSTEM_OFFSCREEN;
    if (state == -1) return std::string("no state");
    if ((state & in) == in && !(state & STATE_SYSTEM_EXPANDED) && !tab_stop(list)) return std::string("in");
    if ((state & STATE_SYSTEM_EXPANDED) && !(state & in) && tab_stop(list)) return std::string("out");
    return std::string("mixed");
  };
  Expect(place() == "in", "a list beyond the window's edge is out of Tab's order, collapsed");
  tk::ResizeControl(list, 300, tk::Keep, tk::Keep, tk::Keep);
  Expect(place() == "out", "... and in it, expanded, once it lies within");
  tk::SetClientWidth(kWindow, 250);
  Expect(place() == "in", "... and out again when the window narrows past it");
  tk::SetClientWidth(kWindow, 400);
  Expect(place() == "out", "... and in when it widens");

  auto cues = [] { return tk::win32::FindWindowObject(kWindow)->focus_cues; };
  tk::ShowWindow(kWindow, true);
  Expect(!cues(), "no focus mark in a window just shown");
  tk::FocusControl(empty);
  {
    Accessible a(empty);
    Expect(GetFocus() == HandleOf(empty) && (a.State() & STATE_SYSTEM_FOCUSED), "a focused link is read as focused");
  }
  MSG m{HandleOf(empty), WM_SYSKEYDOWN, VK_DOWN, 1 | (1 << 29), 0, {}};
  BYTE state[256] = {};
  GetKeyboardState(state);
  state[VK_MENU] = 0x80;
  SetKeyboardState(state);
  PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
  TakeEvents();
  state[VK_MENU] = 0;
  SetKeyboardState(state);
  Expect(cues(), "a key of the window's shows the focus mark");
  tk::ShowWindow(kWindow, true);
  PostMessageW(HandleOf(empty), WM_KEYDOWN, VK_TAB, 1);
  TakeEvents();
  Expect(cues(), "... and so does Tab");

  // Space on a focused link is Enter there.
  PostMessageW(HandleOf(empty), WM_KEYDOWN, VK_SPACE, 1);
  const std::vector<tk::Event> events = TakeEvents();
  Expect(events.size() == 1 && events[0].code == tk::KeyEvent && events[0].object == empty &&
             events[0].type == tk::KeyEnter,
         "Space on a focused link is reported as Enter from it");
}

// The window is read by the name it is given, while its title may be
// empty; a change of that name is announced (checked from another process
// by the display test "winfocus").
void WindowName() {
  const HWND window = tk::win32::FindWindowObject(kWindow)->hwnd;
  auto name = [window](LONG id) {
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, id, __uuidof(IAccessible), reinterpret_cast<void**>(&object))) ||
        !object)
      return std::wstring(L"<no object>");
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    const HRESULT hr = object->get_accName(self, &text);
    object->Release();
    std::wstring out = hr == S_OK && text ? std::wstring(text, SysStringLen(text)) : L"<none>";
    SysFreeString(text);
    return out;
  };
  tk::SetWindowTitle(kWindow, "");
  tk::SetWindowName(kWindow, kCyrillic);
  Expect(name(OBJID_WINDOW) == kCyrillicWide && name(OBJID_CLIENT) == kCyrillicWide,
         "the window and its client area are read by the name given");
  wchar_t title[8] = L"x";
  GetWindowTextW(window, title, 8);
  Expect(title[0] == 0, "... while the title bar stays empty");
  tk::SetWindowName(kWindow, "");
  Expect(name(OBJID_CLIENT) == L"tvshelf", "with neither name nor title, by the program's name");
  tk::SetWindowTitle(kWindow, kTitle);
}

// The way in for the keyboard: the window keeps its focused control while
// another window is active, and is given its first control when it had
// none, rather than taking the focus itself (from where Tab starts again at
// the first control).
void FocusAcrossActivation() {
  const tk::ControlId button(5), list(6);
  tk::CreateButton(button, 0, 100, 0, 0, "button");
  tk::CreateList(list, 0, 120, 100, 100, "column", 50);
  const HWND window = tk::win32::FindWindowObject(kWindow)->hwnd;
  SetFocus(HandleOf(list));
  SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
  SetFocus(nullptr);
  SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
  Expect(GetFocus() == HandleOf(list), "the focused control has the focus again when its window is activated");

  SetFocus(window);
  SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
  SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
  Expect(GetFocus() == GetNextDlgTabItem(window, nullptr, FALSE) && GetFocus() != window,
         "a window activated with no control focused gives the focus to its first control");
}

}  // namespace

int main() {
  // The client side of the accessible objects needs COM on this thread.
  if (FAILED(OleInitialize(nullptr))) {
    std::fprintf(stderr, "FAILED: no COM\n");
    return 1;
  }
  if (!tk::InitToolkit()) {
    std::fprintf(stderr, "FAILED: no toolkit\n");
    return 1;
  }
  tk::OpenWindow(kWindow, 400, 300, kTitle);
  tk::ShowWindow(kWindow, true);
  WindowTexts();
  Links();
  Names();
  FocusAcrossActivation();
  TabOrder();
  WindowName();
  tk::ReleaseEverything();
  OleUninitialize();
  if (failures == 0) std::puts("PASS");
  return failures == 0 ? 0 : 1;
}
