// The window toolkit on Windows: Win32 windows and the common controls
// (version 6, by the program's manifest), one message queue feeding
// WaitEvent and FetchEvent. Every text crosses into Windows through code page
// 1251 named explicitly, so the system's own ANSI code page never changes
// what is shown.
#include "toolkit/win32/win32_internal.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/picture.h"
#include "platform/wide_text_windows.h"

namespace tk::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"TvshelfWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

Toolkit toolkit;

void ReplaceBrush(HBRUSH* brush, COLORREF colour) {
  if (*brush) DeleteObject(*brush);
  *brush = CreateSolidBrush(colour);
}

void ReleasePicture(PictureObject& p) {
  if (p.bitmap) DeleteObject(p.bitmap);
  p = PictureObject{};
}

// A 32-bit top-down DIB of the picture, premultiplied where it has alpha, as
// AlphaBlend wants it.
HBITMAP MakeBitmap(const Picture& pic) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = pic.width;
  info.bmiHeader.biHeight = -pic.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  auto* to = static_cast<std::uint8_t*>(bits);
  const std::uint8_t* from = pic.rgba.data();
  const std::size_t count = std::size_t(pic.width) * pic.height;
  for (std::size_t i = 0; i < count; ++i, from += 4, to += 4) {
    const unsigned a = pic.has_alpha ? from[3] : 255;
    to[0] = static_cast<std::uint8_t>(from[2] * a / 255);
    to[1] = static_cast<std::uint8_t>(from[1] * a / 255);
    to[2] = static_cast<std::uint8_t>(from[0] * a / 255);
    to[3] = static_cast<std::uint8_t>(a);
  }
  GdiFlush();
  return bitmap;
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

// Destroys and forgets the controls, given innermost first.
void ForgetControls(const std::vector<int>& numbers) {
  for (const int n : numbers) {
    const auto it = toolkit.controls.find(n);
    if (it == toolkit.controls.end()) continue;
    DestroyControl(it->second);
    toolkit.controls.erase(it);
  }
  if (toolkit.parent && !IsWindow(toolkit.parent)) toolkit.parent = toolkit.top_window;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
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

// Hands keyboard navigation (Tab, Shift+Tab) to the dialog manager and
// everything else to its window. The commands the dialog manager makes of
// Esc and Enter are dropped by WindowProc.
void Dispatch(MSG& m) {
  for (const auto& [n, w] : toolkit.windows)
    if (w.hwnd && IsDialogMessageW(w.hwnd, &m)) return;
  TranslateMessage(&m);
  DispatchMessageW(&m);
}

// Handles one message taken from the queue. WM_QUIT, the system's request
// to end the program, is a close request of the window controls belong to:
// the program decides, as for the close button.
void Handle(MSG& m) {
  if (m.message == WM_QUIT)
    tkcore::QueueCloseRequest(WindowNumberOf(toolkit.top_window));
  else
    Dispatch(m);
}

}  // namespace

Toolkit& T() { return toolkit; }

void Queue(std::int32_t code, std::int32_t object, std::int32_t type) {
  tkcore::Queue(code, object, type);
  Wake();
}

Control* Find(int control) {
  const auto it = toolkit.controls.find(control);
  return it == toolkit.controls.end() || !it->second.hwnd ? nullptr : &it->second;
}

int NumberOf(HWND hwnd) {
  for (const auto& [n, c] : toolkit.controls)
    if (c.hwnd == hwnd) return n;
  return -1;
}

void DestroyControl(Control& c) {
  if (c.kind == Kind::WebView) ReleaseBrowser(c);
  if (c.hwnd) DestroyWindow(c.hwnd);
  if (c.back_brush) DeleteObject(c.back_brush);
  c = Control{};
}

Control& AddControl(int number, Kind kind, HWND hwnd, const std::string& text) {
  ForgetControls(tkcore::ControlsWithin(number));
  tkcore::AddControl(number, kind, text);
  Control& c = toolkit.controls[number];
  c = Control{};
  c.kind = kind;
  c.hwnd = hwnd;
  if (hwnd) {
    SetWindowLongPtrW(hwnd, GWLP_ID, number + 1000);
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(toolkit.font), FALSE);
  }
  return c;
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

void ReleaseEverything() {
  Toolkit& t = T();
  std::vector<int> icons;
  for (const auto& [n, icon] : t.tray_icons) icons.push_back(n);
  for (const int n : icons) RemoveTrayIcon(TrayIconId(n));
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
  tkcore::ForgetEverything();
  ReleaseBrowsers();
}

void OpenWindow(WindowId window, int width, int height, const std::string& title) {
  Toolkit& t = T();
  ForgetControls(tkcore::ControlsOf(window));
  if (WindowObject* old = FindWindowObject(window)) {
    DestroyWindow(old->hwnd);
    if (old->brush) DeleteObject(old->brush);
  }
  tkcore::AddWindow(window, title);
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
  t.parent = hwnd;
  t.top_window = hwnd;
}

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
    // The first control that takes the focus gets it.
    if (const HWND first = GetNextDlgTabItem(w->hwnd, nullptr, FALSE)) SetFocus(first);
  }
}

void MinimiseWindow(WindowId window) {
  if (WindowObject* w = FindWindowObject(window)) ::ShowWindow(w->hwnd, SW_MINIMIZE);
}

void ActivateWindow(WindowId window) {
  if (WindowObject* w = FindWindowObject(window)) SetForegroundWindow(w->hwnd);
}

void SetWindowTitle(WindowId window, const std::string& title) {
  WindowObject* w = FindWindowObject(window);
  if (!w) return;
  tkcore::SetTitle(window, title);
  SetWindowTextW(w->hwnd, WideFromCp1251(title).c_str());
}

std::string WindowTitle(WindowId window) { return tkcore::Title(window); }

void SetClientWidth(WindowId window, int width) {
  WindowObject* w = FindWindowObject(window);
  if (!w) return;
  tkcore::NoteSizeRequest(window);
  RECT outer, client;
  GetWindowRect(w->hwnd, &outer);
  GetClientRect(w->hwnd, &client);
  RECT r{0, 0, width, client.bottom - client.top};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(w->hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(w->hwnd, GWL_EXSTYLE)));
  SetWindowPos(w->hwnd, nullptr, outer.left, outer.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void CreateText(ControlId control, int x, int y, int width, int height, const std::string& text, bool centred) {
  Toolkit& t = T();
  const HWND hwnd = CreateWindowExW(0, L"Static", WideFromCp1251(text).c_str(),
                                    WS_CHILD | WS_VISIBLE | SS_NOPREFIX | (centred ? SS_CENTER : SS_LEFT), x, y,
                                    width, height, t.parent, nullptr, t.instance, nullptr);
  AddControl(control, Kind::Text, hwnd, text);
}

void CreateButton(ControlId control, int x, int y, int width, int height, const std::string& text) {
  Toolkit& t = T();
  const HWND hwnd = CreateWindowExW(0, L"Button", WideFromCp1251(text).c_str(),
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x, y, width, height,
                                    t.parent, nullptr, t.instance, nullptr);
  AddControl(control, Kind::Button, hwnd, text);
}

void SetControlColour(ControlId control, ColourRole role, Colour colour) {
  Control* c = Find(control);
  if (!c) return;
  const COLORREF ref = Ref(colour);
  switch (role) {
    case ColourRole::Front:
      c->front = ref;
      if (c->kind == Kind::List) SendMessageW(c->hwnd, LVM_SETTEXTCOLOR, 0, ref);
      break;
    case ColourRole::Back:
      c->back = ref;
      if (c->back_brush) {
        DeleteObject(c->back_brush);
        c->back_brush = nullptr;
      }
      if (c->kind == Kind::List) {
        SendMessageW(c->hwnd, LVM_SETBKCOLOR, 0, ref);
        SendMessageW(c->hwnd, LVM_SETTEXTBKCOLOR, 0, ref);
      }
      break;
    case ColourRole::Line:
      c->line = ref;
      break;
  }
  c->colours_set = true;
  InvalidateRect(c->hwnd, nullptr, TRUE);
}

void SetControlText(ControlId control, const std::string& text) {
  Control* c = Find(control);
  if (!c) return;
  tkcore::SetText(control, text);
  // A list's text is its column title, which is never shown.
  if (c->kind == Kind::List) return;
  if (c->kind == Kind::Link)
    InvalidateRect(c->hwnd, nullptr, TRUE);
  else
    SetWindowTextW(c->hwnd, WideFromCp1251(text).c_str());
}

std::string ControlText(ControlId control) { return tkcore::Text(control); }

void ResizeControl(ControlId control, int x, int y, int width, int height) {
  Control* c = Find(control);
  if (!c) return;
  RECT r;
  GetWindowRect(c->hwnd, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(c->hwnd), reinterpret_cast<POINT*>(&r), 2);
  if (x == Keep) x = r.left;
  if (y == Keep) y = r.top;
  if (width == Keep) width = r.right - r.left;
  if (height == Keep) height = r.bottom - r.top;
  SetWindowPos(c->hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetControlVisible(ControlId control, bool visible) {
  if (Control* c = Find(control)) ::ShowWindow(c->hwnd, visible ? SW_SHOW : SW_HIDE);
}

bool LoadPicture(PictureId picture, const std::string& path) {
  Toolkit& t = T();
  PictureObject& p = t.pictures[picture];
  ReleasePicture(p);
  const std::optional<Picture> pic = DecodePicture(path);
  if (!pic) return false;
  p.bitmap = MakeBitmap(*pic);
  if (!p.bitmap) return false;
  p.width = pic->width;
  p.height = pic->height;
  p.alpha = pic->has_alpha;
  return true;
}

void CreateImageView(ControlId control, int x, int y, int width, int height, PictureId picture) {
  Toolkit& t = T();
  const HWND hwnd = CreateWindowExW(0, L"TvshelfImage", L"", WS_CHILD | WS_VISIBLE, x, y, width, height, t.parent,
                                    nullptr, t.instance, nullptr);
  AddControl(control, Kind::Image, hwnd);
  SetImageViewPicture(control, picture);
}

void SetImageViewPicture(ControlId control, PictureId picture) {
  Control* c = Find(control);
  if (!c) return;
  Toolkit& t = T();
  const auto it = t.pictures.find(picture);
  const bool has = it != t.pictures.end() && it->second.bitmap;
  c->picture = has ? picture : NoPicture;
  if (has) SetWindowPos(c->hwnd, nullptr, 0, 0, it->second.width, it->second.height,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(c->hwnd, nullptr, TRUE);
}

void CreatePopupMenu(MenuId menu) {
  Toolkit& t = T();
  if (const auto it = t.menus.find(menu); it != t.menus.end()) DestroyMenu(it->second);
  const HMENU h = ::CreatePopupMenu();
  t.menus[menu] = h;
  t.last_menu = h;
  tkcore::NoteMenuCreated(menu);
}

void AppendMenuItem(MenuItemId item, const std::string& text) {
  Toolkit& t = T();
  if (t.last_menu) AppendMenuW(t.last_menu, MF_STRING, static_cast<UINT_PTR>(item), WideFromCp1251(text).c_str());
}

void AppendMenuSeparator() {
  Toolkit& t = T();
  if (t.last_menu) AppendMenuW(t.last_menu, MF_SEPARATOR, 0, nullptr);
}

void ShowPopupMenu(MenuId menu, WindowId window, int x, int y) {
  Toolkit& t = T();
  const auto it = t.menus.find(menu);
  WindowObject* w = FindWindowObject(window);
  if (it == t.menus.end() || !w) return;
  // The call returns the chosen item when the menu closes (0: none), and
  // sends no WM_COMMAND: a menu choice comes from nowhere else, so no key
  // that a control or the dialog manager turns into a command can pose as
  // one.
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(it->second, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, x, y, 0, w->hwnd, nullptr));
  if (chosen != 0) Queue(MenuEvent, static_cast<std::int32_t>(chosen), -1);
  PostMessageW(w->hwnd, WM_NULL, 0, 0);
}

void PointerPosition(int* x, int* y) {
  POINT p{};
  GetCursorPos(&p);
  *x = p.x;
  *y = p.y;
}

Event WaitEvent() {
  Event event;
  while (!tkcore::Take(&event)) {
    MSG m;
    // GetMessage answers 0 for WM_QUIT (handled as a close request) and -1
    // only for a bad argument; neither may leave the loop empty-handed.
    const BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got == -1)
      WaitMessage();
    else
      Handle(m);
  }
  return event;
}

bool FetchEvent(Event* event) {
  MSG m;
  for (int i = 0; i < tkcore::kDispatchesPerFetch && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) Handle(m);
  return tkcore::Take(event);
}

void Pause(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds)); }

bool PauseWhileDrawing(WindowId window, int milliseconds) {
  using Clock = tkcore::Clock;
  // A step of a resize begins with its request.
  const auto start = tkcore::PauseStart(window);
  const auto length = tkcore::PauseLength(milliseconds);
  WindowObject* w = FindWindowObject(window);
  auto sleep_rest = [&] {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(start + length - Clock::now()).count();
    if (left > 0) Sleep(static_cast<DWORD>(left));
  };
  if (!w || !IsWindowVisible(w->hwnd)) {
    sleep_rest();
    return false;
  }
  // What is queued already (the resize's own messages) is handled; user input
  // that arrives meanwhile is dropped, and so is every event it would queue.
  const std::size_t kept = tkcore::QueuedCount();
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    const bool input = (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ||
                       (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
                       (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCXBUTTONDBLCLK);
    if (!input) Dispatch(m);
  }
  // Paints now what the new size left to paint: the strip it uncovered, the
  // parts of controls there and the frame, as the system marked them. The
  // rest shows what it showed; painting the whole window and every control
  // at each step made a slide under Wine take several times its pauses.
  const bool drawn = RedrawWindow(w->hwnd, nullptr, nullptr, RDW_ERASENOW | RDW_UPDATENOW | RDW_ALLCHILDREN) != 0;
  tkcore::DropAfter(kept);
  sleep_rest();
  return drawn;
}

}  // namespace tk
