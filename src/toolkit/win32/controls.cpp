// The Win32 toolkit's controls: the system's (text, button) and its own
// (links, image views, containers), the pictures they show, and the record of
// every control under its number.
#include "toolkit/win32/win32_internal.h"

#include <commctrl.h>

#include <algorithm>
#include <optional>

#include "platform/picture.h"
#include "platform/wide_text_windows.h"

namespace tk::win32 {
namespace {

constexpr wchar_t kLinkClass[] = L"TvshelfLink";
constexpr wchar_t kImageClass[] = L"TvshelfImage";
constexpr wchar_t kContainerClass[] = L"TvshelfContainer";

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

Control* ControlOf(HWND hwnd) { return Find(NumberOf(hwnd)); }

// Sets the window text the system's accessibility reads a control by. The
// system announces a new window text for the window itself only; a link and
// an image view answer for their client area (AnswerObject, the system's
// object), whose change of name is announced here, as a screen reader
// follows the focused object's name.
void SetReadText(const Control& c, const std::string& text) {
  const std::wstring wide = WideFromCp1251(text);
  const int length = GetWindowTextLengthW(c.hwnd);
  std::wstring before(static_cast<std::size_t>(length) + 1, L'\0');
  before.resize(static_cast<std::size_t>(std::max(0, GetWindowTextW(c.hwnd, before.data(), length + 1))));
  SetWindowTextW(c.hwnd, wide.c_str());
  if (before != wide && (c.kind == Kind::Link || c.kind == Kind::Image))
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, c.hwnd, OBJID_CLIENT, CHILDID_SELF);
}

// One line from the top-left corner in the front colour, or the hover colour
// under the pointer; the underline exactly as wide as the text, directly
// below it.
void PaintLink(HWND hwnd, Control& c) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  const HBRUSH back = CreateSolidBrush(c.back);
  FillRect(dc, &r, back);
  DeleteObject(back);
  const HGDIOBJ old_font = SelectObject(dc, T().font);
  const COLORREF colour = c.hovering ? c.hover : c.front;
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  const std::wstring text = WideFromCp1251(tkcore::Text(NumberOf(hwnd)));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  if (c.underlined && !text.empty()) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    const HPEN pen = CreatePen(PS_SOLID, 1, colour);
    const HGDIOBJ old_pen = SelectObject(dc, pen);
    MoveToEx(dc, 0, size.cy, nullptr);
    LineTo(dc, size.cx, size.cy);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
  }
  // The focus mark, a dotted frame around the text, only while the
  // keyboard's cues are shown (a key has moved the focus; a click leaves
  // none), as the system's dialogs do.
  if (GetFocus() == hwnd && !text.empty() && FocusCuesShown(hwnd)) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    RECT mark{0, 0, std::min<LONG>(size.cx + 2, r.right), r.bottom};
    SetTextColor(dc, colour);
    SetBkColor(dc, c.back);
    DrawFocusRect(dc, &mark);
  }
  SelectObject(dc, old_font);
  EndPaint(hwnd, &ps);
}

// The button that holds the focus unseen is the system's; it answers
// assistive technology as whitespace (AnswerObject), everything else as
// a button does.
WNDPROC button_proc = nullptr;
LRESULT CALLBACK FocusButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_GETOBJECT && static_cast<DWORD>(lp) == static_cast<DWORD>(OBJID_CLIENT))
    if (const LRESULT object = AnswerObject(hwnd, wp, OBJID_CLIENT, Part::Filler)) return object;
  return CallWindowProcW(button_proc, hwnd, msg, wp, lp);
}

LRESULT CALLBACK LinkProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Control* c = ControlOf(hwnd);
  switch (msg) {
    case WM_PAINT:
      if (!c) break;
      PaintLink(hwnd, *c);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETCURSOR: {
      HCURSOR hand = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND));
      SetCursor(hand ? hand : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
      return TRUE;
    }
    case WM_MOUSEMOVE:
      if (c && !c->hovering) {
        c->hovering = true;
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_MOUSELEAVE:
      if (c && c->hovering) {
        c->hovering = false;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_GETOBJECT:
      // The object id arrives in the low 32 bits, whatever the width of
      // lParam.
      if (c && static_cast<DWORD>(lp) == static_cast<DWORD>(OBJID_CLIENT)) {
        if (const LRESULT object = AnswerObject(hwnd, wp, OBJID_CLIENT, Part::Link)) return object;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case WM_KEYDOWN:
      // Space on a focused link is Enter there: what a click does (the
      // window reports Enter itself, before the link sees it).
      if (wp == VK_SPACE && c) {
        if (!(lp & (1 << 30)))
          Queue(KeyEvent, NumberOf(hwnd), tkcore::ReportedKey(tkcore::Key::Enter, false, false, false));
        return 0;
      }
      break;
    case WM_LBUTTONUP: {
      RECT r;
      GetClientRect(hwnd, &r);
      const POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      if (PtInRect(&r, p)) Queue(GadgetEvent, NumberOf(hwnd), 0);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The picture at the top-left corner; without one only the window's
// background.
LRESULT CALLBACK ImageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const HDC dc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      COLORREF background = GetSysColor(COLOR_WINDOW);
      const HWND top = GetAncestor(hwnd, GA_ROOT);
      for (const auto& [n, w] : T().windows)
        if (w.hwnd == top) background = w.colour;
      const HBRUSH brush = CreateSolidBrush(background);
      FillRect(dc, &r, brush);
      DeleteObject(brush);
      Control* c = ControlOf(hwnd);
      const auto it = c ? T().pictures.find(c->picture) : T().pictures.end();
      if (it != T().pictures.end() && it->second.bitmap) {
        const PictureObject& p = it->second;
        const HDC mem = CreateCompatibleDC(dc);
        const HGDIOBJ old = SelectObject(mem, p.bitmap);
        if (p.alpha) {
          BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
          AlphaBlend(dc, 0, 0, p.width, p.height, mem, 0, 0, p.width, p.height, blend);
        } else {
          BitBlt(dc, 0, 0, p.width, p.height, mem, 0, 0, SRCCOPY);
        }
        SelectObject(mem, old);
        DeleteDC(mem);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ContainerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return FrameProc(hwnd, msg, wp, lp);
}

}  // namespace

void ReleasePicture(PictureObject& p) {
  if (p.bitmap) DeleteObject(p.bitmap);
  p = PictureObject{};
}

Control* Find(int control) {
  const auto it = T().controls.find(control);
  return it == T().controls.end() || !it->second.hwnd ? nullptr : &it->second;
}

int NumberOf(HWND hwnd) {
  for (const auto& [n, c] : T().controls)
    if (c.hwnd == hwnd) return n;
  return -1;
}

void DestroyControl(Control& c) {
  if (c.kind == Kind::WebView) ReleaseBrowser(c);
  if (c.hwnd) DestroyWindow(c.hwnd);
  if (c.back_brush) DeleteObject(c.back_brush);
  c = Control{};
}

HWND ParentOf(int control) {
  if (const Control* c = Find(tkcore::ContainerOf(control))) return c->hwnd;
  const WindowObject* w = FindWindowObject(tkcore::WindowOf(control));
  return w ? w->hwnd : nullptr;
}

Control& AddControl(int number, Kind kind, HWND hwnd) {
  Control& c = T().controls[number];
  c = Control{};
  c.kind = kind;
  c.hwnd = hwnd;
  if (hwnd) {
    SetWindowLongPtrW(hwnd, GWLP_ID, number + 1000);
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(T().font), FALSE);
  }
  return c;
}

bool SetTabStop(HWND hwnd, bool on) {
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  if (((style & WS_TABSTOP) != 0) == on) return false;
  SetWindowLongPtrW(hwnd, GWL_STYLE, on ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP));
  return true;
}

void PlaceListsInTabOrder(HWND window) {
  RECT client;
  if (!GetClientRect(window, &client)) return;
  for (const auto& [n, c] : T().controls) {
    if (c.kind != Kind::List || !c.hwnd || GetParent(c.hwnd) != window) continue;
    RECT r;
    GetWindowRect(c.hwnd, &r);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&r), 2);
    // Its state (off screen or not) changed for assistive technology too.
    if (SetTabStop(c.hwnd, r.left < client.right))
      NotifyWinEvent(EVENT_OBJECT_STATECHANGE, c.hwnd, OBJID_CLIENT, CHILDID_SELF);
  }
}

bool RegisterControlClasses() {
  const HINSTANCE instance = T().instance;
  const HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  WNDCLASSEXW link{};
  link.cbSize = sizeof link;
  link.lpfnWndProc = LinkProc;
  link.hInstance = instance;
  link.lpszClassName = kLinkClass;
  WNDCLASSEXW image = link;
  image.lpfnWndProc = ImageProc;
  image.hCursor = arrow;
  image.lpszClassName = kImageClass;
  WNDCLASSEXW container = link;
  container.lpfnWndProc = ContainerProc;
  container.hCursor = arrow;
  container.lpszClassName = kContainerClass;
  for (const WNDCLASSEXW* wc : {&link, &image, &container})
    if (!RegisterClassExW(wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  return true;
}

namespace {

// A button of no size, which only holds the focus away from the links.
bool Unseen(const Control& c) {
  return c.kind == Kind::Button &&
         GetWindowLongPtrW(c.hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(FocusButtonProc);
}

}  // namespace

}  // namespace tk::win32

using namespace tk::win32;

namespace tkbackend {

// The core calls this for a container's controls before the container.
void DropControl(int control) {
  const auto it = T().controls.find(control);
  if (it == T().controls.end()) return;
  DestroyControl(it->second);
  T().controls.erase(it);
}

bool MakeContainer(int control, int x, int y, int width, int height) {
  const HWND hwnd = CreateWindowExW(0, L"TvshelfContainer", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, x, y,
                                    width, height, ParentOf(control), nullptr, T().instance, nullptr);
  AddControl(control, Kind::Container, hwnd);
  return hwnd != nullptr;
}

void ContainerClosed() {}

void MakeLink(int control, int x, int y, int width, int height, const std::string& text, tk::Colour hover,
              bool underlined) {
  Toolkit& t = T();
  // The window text is the link's text, so that the system's accessibility
  // names it; drawing reads the bytes kept in the toolkit core.
  // It takes the focus, and is in Tab's order, while it shows a text.
  const DWORD tab = text.empty() ? 0 : WS_TABSTOP;
  const HWND hwnd = CreateWindowExW(0, L"TvshelfLink", WideFromCp1251(text).c_str(), WS_CHILD | WS_VISIBLE | tab, x,
                                    y, width, height, ParentOf(control), nullptr, t.instance, nullptr);
  Control& c = AddControl(control, Kind::Link, hwnd);
  c.hover = Ref(hover);
  c.underlined = underlined;
  c.front = RGB(0, 0, 0);
}

void MakeText(int control, int x, int y, int width, int height, const std::string& text, bool centred) {
  Toolkit& t = T();
  const HWND hwnd = CreateWindowExW(0, L"Static", WideFromCp1251(text).c_str(),
                                    WS_CHILD | WS_VISIBLE | SS_NOPREFIX | (centred ? SS_CENTER : SS_LEFT), x, y,
                                    width, height, ParentOf(control), nullptr, t.instance, nullptr);
  AddControl(control, Kind::Text, hwnd);
}

void MakeButton(int control, int x, int y, int width, int height, const std::string& text) {
  Toolkit& t = T();
  // A button of no size is never seen: it only holds the focus away from
  // the links. Tab passes it by and assistive technology is not told of it:
  // no window text, and it answers as whitespace.
  const bool unseen = width <= 0 || height <= 0;
  const HWND hwnd = CreateWindowExW(0, L"Button", unseen ? L"" : WideFromCp1251(text).c_str(),
                                    WS_CHILD | WS_VISIBLE | (unseen ? 0 : WS_TABSTOP) | BS_PUSHBUTTON, x, y, width,
                                    height, ParentOf(control), nullptr, t.instance, nullptr);
  AddControl(control, Kind::Button, hwnd);
  if (hwnd && unseen) {
    const auto old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FocusButtonProc)));
    if (!button_proc) button_proc = old;
  }
}

void MakeImageView(int control, int x, int y, int width, int height, int picture) {
  const HWND hwnd = CreateWindowExW(0, L"TvshelfImage", L"", WS_CHILD | WS_VISIBLE, x, y, width, height,
                                    ParentOf(control), nullptr, T().instance, nullptr);
  AddControl(control, Kind::Image, hwnd);
  tk::SetImageViewPicture(tk::ControlId(control), tk::PictureId(picture));
}

// The text itself is the core's (tkcore::Text): a link paints it from there,
// and the window text the system's accessibility reads is set by NameControl.
void DrawControlText(int control, const std::string& text) {
  Control* c = Find(control);
  // Only a link that shows a text takes the focus; its state changes.
  if (!c || c->kind != Kind::Link) return;
  if (SetTabStop(c->hwnd, !text.empty())) NotifyWinEvent(EVENT_OBJECT_STATECHANGE, c->hwnd, OBJID_CLIENT, CHILDID_SELF);
  InvalidateRect(c->hwnd, nullptr, TRUE);
}

// A control's window text is what the system's accessibility reads as its
// name, and announces when it changes: a text label's, button's and link's
// text (a link's given name in its place while it has one), an image view's
// or list's given name, a web view's window title. An unseen button keeps
// none.
void NameControl(int control, const std::string& name) {
  const Control* c = Find(control);
  if (c && !Unseen(*c)) SetReadText(*c, name);
}

void ControlNameGiven(int, const std::string&) {}

void MarkVisited(int control, bool) {
  if (const Control* c = Find(control)) NotifyWinEvent(EVENT_OBJECT_STATECHANGE, c->hwnd, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace tkbackend

namespace tk {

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
  if (c->kind == Kind::List) PlaceListsInTabOrder(GetParent(c->hwnd));
}

void SetControlVisible(ControlId control, bool visible) {
  if (Control* c = Find(control)) ::ShowWindow(c->hwnd, visible ? SW_SHOW : SW_HIDE);
}

void FocusControl(ControlId control) {
  Control* c = Find(control);
  // Its own visibility: the window may not be shown yet.
  if (!c || !c->hwnd || !(GetWindowLongW(c->hwnd, GWL_STYLE) & WS_VISIBLE)) return;
  const bool takes = c->kind == Kind::Button || c->kind == Kind::List ||
                     (c->kind == Kind::Link && !tkcore::Text(control).empty());
  if (!takes) return;
  SetFocus(c->hwnd);
  // Kept for the window, which gives it back when it is shown or activated
  // again.
  if (WindowObject* w = FindWindowObject(WindowNumberOf(GetAncestor(c->hwnd, GA_ROOT)))) w->focus = c->hwnd;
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

}  // namespace tk
