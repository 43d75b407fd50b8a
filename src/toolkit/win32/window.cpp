// The Win32 toolkit's windows: set-up and release of everything, the top-level
// window class with its procedure, and the frame procedure that windows and
// containers share (colours of text controls, list notifications, tray
// messages). Every text crosses into Windows through code page 1251 named
// explicitly, so the system's own ANSI code page never changes what is shown.
#include "toolkit/win32/win32_internal.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/wide_text_windows.h"

namespace tk::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"TvshelfWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

Toolkit toolkit;

// The timer after a run of size requests (SetClientWidth): how long it waits
// after the last one, then between asking for one pixel more and for the
// size again.
constexpr UINT_PTR kSizeAgainTimer = 1;
constexpr UINT kSizeAgainMs = 100;
constexpr UINT kSizeBackMs = 50;

// Asks the window manager once more for the size last set, once a run of
// requests has ended. Under Wine with a busy window manager, a slide could end
// with the X window at the width of an earlier step (578 or 582 instead of
// 570) while Wine held the last width asked for and the program had drawn
// itself at it, leaving an unpainted strip at the side (the window manager
// seems to take queued requests together and apply the size limits Wine sent
// with an earlier one, the window having a fixed size). Asking for the same
// size again sends nothing, since nothing changes for Wine; so the window is
// asked one pixel wider first, then, a moment later, for its size, each
// request alone in the window manager's queue. The column shown meanwhile is
// the window's background.
//
// Windows itself applies a size before SetWindowPos returns, so the second
// look is taken only under Wine (which ntdll's wine_get_version betrays).
bool UnderWine() {
  static const bool wine = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

void AskSizeAgain(HWND hwnd) {
  WindowObject* w = FindWindowObject(WindowNumberOf(hwnd));
  // A window hidden or minimised meanwhile has no size to show.
  if (!w || !IsWindowVisible(hwnd) || IsIconic(hwnd)) {
    KillTimer(hwnd, kSizeAgainTimer);
    return;
  }
  NoteStepTime(w->widened ? "back" : "widened");
  const int extra = w->widened ? 0 : 1;
  SetWindowPos(hwnd, nullptr, 0, 0, w->asked.cx + extra, w->asked.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (w->widened) KillTimer(hwnd, kSizeAgainTimer);
  else SetTimer(hwnd, kSizeAgainTimer, kSizeBackMs, nullptr);
  w->widened = !w->widened;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_TIMER:
      if (wp != kSizeAgainTimer) break;
      AskSizeAgain(hwnd);
      return 0;
    case WM_ACTIVATE:
      // The window keeps its focused control while another window is
      // active, as a dialog does. Left to DefWindowProc, every activation
      // put the focus on the window itself, from where Tab starts again at
      // the first control: under Wine, whose window manager activates the
      // window after ShowWindow has put the focus on its first control, Tab
      // then went to that control and not on to the series list.
      if (WindowObject* w = FindWindowObject(WindowNumberOf(hwnd))) {
        if (LOWORD(wp) == WA_INACTIVE) {
          const HWND focus = GetFocus();
          w->focus = focus && IsChild(hwnd, focus) ? focus : nullptr;
          return 0;
        }
        if (!HIWORD(wp)) {
          HWND focus = w->focus;
          if (!focus || !IsChild(hwnd, focus) || !IsWindowVisible(focus) || !IsWindowEnabled(focus))
            focus = GetNextDlgTabItem(hwnd, nullptr, FALSE);
          if (focus) {
            SetFocus(focus);
            return 0;
          }
        }
      }
      break;
    case WM_SIZE:
      PlaceListsInTabOrder(hwnd);
      break;
    case WM_UPDATEUISTATE:
      // The system's own rule for the keyboard's cues, where it keeps them.
      if (HIWORD(wp) & UISF_HIDEFOCUS) {
        if (LOWORD(wp) == UIS_CLEAR) ShowFocusCues(hwnd, true);
        if (LOWORD(wp) == UIS_SET) ShowFocusCues(hwnd, false);
      }
      break;
    case WM_GETOBJECT:
      // Read by the name it is given while its title bar may stay empty:
      // the window itself and its client area, which a screen reader names
      // the window by. The id arrives in the low 32 bits of lParam.
      if (const LONG id = static_cast<LONG>(static_cast<DWORD>(lp)); id == OBJID_CLIENT || id == OBJID_WINDOW)
        if (const LRESULT object = AnswerObject(hwnd, wp, id, Part::Window)) return object;
      break;
    case WM_CLOSE:
      // A close request is an event; the window is not destroyed by it.
      tkcore::QueueCloseRequest(WindowNumberOf(hwnd));
      Wake();
      return 0;
    case WM_ERASEBKGND: {
      for (auto& [n, w] : toolkit.windows)
        if (w.hwnd == hwnd && w.brush) {
          RECT r;
          GetClientRect(hwnd, &r);
          FillRect(reinterpret_cast<HDC>(wp), &r, w.brush);
          return 1;
        }
      break;
    }
    case WM_COMMAND:
      // Never a menu choice: ShowPopupMenu takes those from the menu itself.
      // Commands arrive here from controls (a button pressed with Space) and
      // from the dialog manager, which turns Esc into IDCANCEL (2) and Enter
      // into IDOK (1) with no control behind them; taken for menu items, they
      // were "Выход" and "Инфо.". All of them do nothing.
      return 0;
    default:
      break;
  }
  return FrameProc(hwnd, msg, wp, lp);
}

}  // namespace

Toolkit& T() { return toolkit; }

void ShowFocusCues(HWND window, bool shown) {
  WindowObject* w = FindWindowObject(WindowNumberOf(window));
  if (!w || w->focus_cues == shown) return;
  w->focus_cues = shown;
  const HWND focus = GetFocus();
  if (focus && IsChild(window, focus)) InvalidateRect(focus, nullptr, FALSE);
}

bool FocusCuesShown(HWND control) {
  const WindowObject* w = FindWindowObject(WindowNumberOf(GetAncestor(control, GA_ROOT)));
  return w && w->focus_cues;
}

void ReplaceBrush(HBRUSH* brush, COLORREF colour) {
  if (*brush) DeleteObject(*brush);
  *brush = CreateSolidBrush(colour);
}

WindowObject* FindWindowObject(int window) {
  const auto it = toolkit.windows.find(window);
  return it == toolkit.windows.end() || !it->second.hwnd ? nullptr : &it->second;
}

// The number of the window with this handle, or -1.
int WindowNumberOf(HWND hwnd) {
  for (const auto& [n, w] : toolkit.windows)
    if (w.hwnd && w.hwnd == hwnd) return n;
  return -1;
}

// A GetMessage blocked in WaitEvent returns for a posted message: a message
// sent from another thread or process (the tray's notification) is handled
// inside GetMessage, which then goes on waiting.
void Wake() {
  if (toolkit.top_window)
    PostMessageW(toolkit.top_window, WM_NULL, 0, 0);
  else
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CTLCOLORSTATIC: {
      Control* c = Find(NumberOf(reinterpret_cast<HWND>(lp)));
      if (!c || !c->colours_set) break;
      const HDC dc = reinterpret_cast<HDC>(wp);
      SetTextColor(dc, c->front);
      SetBkColor(dc, c->back);
      if (!c->back_brush) ReplaceBrush(&c->back_brush, c->back);
      return reinterpret_cast<LRESULT>(c->back_brush);
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lp);
      const int number = NumberOf(header->hwndFrom);
      Control* c = Find(number);
      if (c && c->kind == Kind::List) return ListNotify(*c, number, header);
      break;
    }
    case kCheckEmptySelection: {
      Control* c = Find(static_cast<int>(wp));
      if (c && c->kind == Kind::List && SendMessageW(c->hwnd, LVM_GETSELECTEDCOUNT, 0, 0) == 0)
        Queue(GadgetEvent, static_cast<int>(wp), ListSelectionChanged);
      return 0;
    }
    case kTrayMessage: {
      const int icon = static_cast<int>(wp);
      switch (LOWORD(lp)) {
        case WM_LBUTTONDOWN: Queue(TrayEvent, icon, TrayLeftPress); break;
        case WM_RBUTTONDOWN: Queue(TrayEvent, icon, TrayRightPress); break;
        case WM_LBUTTONDBLCLK: Queue(TrayEvent, icon, TrayLeftDoubleClick); break;
        case WM_RBUTTONDBLCLK: Queue(TrayEvent, icon, TrayRightDoubleClick); break;
        default: break;
      }
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace tk::win32

namespace tk {

using namespace win32;

bool InitToolkit() {
  Toolkit& t = T();
  t.instance = GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  t.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = t.instance;
  wc.hIcon = LoadIconW(t.instance, MAKEINTRESOURCEW(1));
  wc.hIconSm = static_cast<HICON>(LoadImageW(t.instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  return RegisterControlClasses();
}

}  // namespace tk

namespace tkbackend {

using namespace tk::win32;

void ReleaseSystemObjects() {
  Toolkit& t = T();
  std::vector<int> icons;
  for (const auto& [n, icon] : t.tray_icons) icons.push_back(n);
  for (const int n : icons) tk::RemoveTrayIcon(tk::TrayIconId(n));
  for (auto& [n, c] : t.controls)
    if (c.kind == Kind::WebView) ReleaseBrowser(c);
  for (auto& [n, c] : t.controls) {
    if (c.back_brush) DeleteObject(c.back_brush);
    c.back_brush = nullptr;
  }
  for (auto& [n, w] : t.windows) {
    if (w.hwnd) DestroyWindow(w.hwnd);
    if (w.brush) DeleteObject(w.brush);
  }
  t.windows.clear();
  t.controls.clear();
  for (auto& [n, p] : t.pictures) ReleasePicture(p);
  t.pictures.clear();
  for (auto& [n, m] : t.menus) DestroyMenu(m);
  t.menus.clear();
  t.last_menu = nullptr;
  ReleaseBrowsers();
  ReleaseAccessibility();
}

void DropWindow(int window) {
  for (const int n : tkcore::ControlsOf(window)) DropControl(n);
  const auto it = T().windows.find(window);
  if (it == T().windows.end()) return;
  if (it->second.hwnd) ::DestroyWindow(it->second.hwnd);
  if (it->second.brush) DeleteObject(it->second.brush);
  T().windows.erase(it);
}

void MakeWindow(int window, int width, int height, const std::string& title) {
  Toolkit& t = T();
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
  const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
  const int outer_w = std::min<int>(r.right - r.left, screen_w);
  const int outer_h = std::min<int>(r.bottom - r.top, screen_h);
  const HWND hwnd = CreateWindowExW(0, L"TvshelfWindow", WideFromCp1251(title).c_str(), kWindowStyle,
                                    (screen_w - outer_w) / 2, (screen_h - outer_h) / 2, outer_w, outer_h, nullptr,
                                    nullptr, t.instance, nullptr);
  WindowObject& w = t.windows[window];
  w = WindowObject{};
  w.hwnd = hwnd;
  t.top_window = hwnd;
}

void DrawWindowTitle(int window, const std::string& title) {
  if (const WindowObject* w = FindWindowObject(window)) SetWindowTextW(w->hwnd, WideFromCp1251(title).c_str());
}

// The window answers assistive technology with the core's name when asked
// (WM_GETOBJECT in WindowProc); a change is announced for the window and
// its client area, which the system does only for a title bar's text.
void NameWindow(int window, const std::string&, bool changed) {
  const WindowObject* w = FindWindowObject(window);
  if (!w || !changed) return;
  NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, w->hwnd, OBJID_WINDOW, CHILDID_SELF);
  NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, w->hwnd, OBJID_CLIENT, CHILDID_SELF);
}

void WindowNameGiven(int, const std::string&) {}

void RequestClientWidth(int window, int width) {
  WindowObject* w = FindWindowObject(window);
  if (!w) return;
  RECT outer, client;
  GetWindowRect(w->hwnd, &outer);
  GetClientRect(w->hwnd, &client);
  RECT r{0, 0, width, client.bottom - client.top};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(w->hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(w->hwnd, GWL_EXSTYLE)));
  NoteStepTime("asked", width);
  SetWindowPos(w->hwnd, nullptr, outer.left, outer.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  NoteStepTime("resized", width);
  // Each request restarts the timer, so the size is asked for again once,
  // after the last of a run of requests (AskSizeAgain).
  w->asked = SIZE{r.right - r.left, r.bottom - r.top};
  w->widened = false;
  if (UnderWine()) SetTimer(w->hwnd, kSizeAgainTimer, kSizeAgainMs, nullptr);
}

}  // namespace tkbackend

namespace tk {

void SetWindowColour(WindowId window, Colour colour) {
  WindowObject* w = FindWindowObject(window);
  if (!w) return;
  w->colour = Ref(colour);
  ReplaceBrush(&w->brush, w->colour);
  InvalidateRect(w->hwnd, nullptr, TRUE);
}

void SetAlwaysOnTop(WindowId window, bool on) {
  if (WindowObject* w = FindWindowObject(window))
    SetWindowPos(w->hwnd, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void ShowWindow(WindowId window, bool shown) {
  WindowObject* w = FindWindowObject(window);
  if (!w) return;
  ::ShowWindow(w->hwnd, shown ? SW_SHOWNORMAL : SW_HIDE);
  if (shown) {
    // Shown (again), it shows no focus mark until a key moves the focus;
    // its activation may have set the keyboard's cues.
    ShowFocusCues(w->hwnd, false);
    // The control given the focus keeps it; else the first control that
    // takes the focus gets it.
    HWND focus = w->focus;
    if (!focus || !IsChild(w->hwnd, focus) || !IsWindowVisible(focus) || !IsWindowEnabled(focus))
      focus = GetNextDlgTabItem(w->hwnd, nullptr, FALSE);
    if (focus) SetFocus(focus);
  }
}

void MinimiseWindow(WindowId window) {
  if (WindowObject* w = FindWindowObject(window)) ::ShowWindow(w->hwnd, SW_MINIMIZE);
}

void ActivateWindow(WindowId window) {
  if (WindowObject* w = FindWindowObject(window)) SetForegroundWindow(w->hwnd);
}

}  // namespace tk
