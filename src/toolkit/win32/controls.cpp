// The toolkit's own controls (links, image views, containers), the list view
// with its grid lines, and the tray icon.
#include "toolkit/win32/win32_internal.h"

#include <commctrl.h>
#include <shellapi.h>

#include "platform/wide_text_windows.h"

namespace tk::win32 {
namespace {

constexpr wchar_t kLinkClass[] = L"TvshelfLink";
constexpr wchar_t kImageClass[] = L"TvshelfImage";
constexpr wchar_t kContainerClass[] = L"TvshelfContainer";

Control* ControlOf(HWND hwnd) { return Find(NumberOf(hwnd)); }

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
  SelectObject(dc, old_font);
  EndPaint(hwnd, &ps);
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

// Grid lines over the list after it has painted: a line under every item row
// down to the bottom edge, and one at the right edge of the first column.
void DrawGrid(const Control& c, HDC dc) {
  RECT client;
  GetClientRect(c.hwnd, &client);
  int row = 0;
  RECT item{};
  item.left = LVIR_BOUNDS;
  if (SendMessageW(c.hwnd, LVM_GETITEMCOUNT, 0, 0) > 0 &&
      SendMessageW(c.hwnd, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)))
    row = item.bottom - item.top;
  if (row <= 0) row = HIWORD(SendMessageW(c.hwnd, LVM_GETITEMSPACING, TRUE, 0));
  if (row <= 0) return;
  const HPEN pen = CreatePen(PS_SOLID, 1, c.line);
  const HGDIOBJ old = SelectObject(dc, pen);
  for (int y = row - 1; y < client.bottom; y += row) {
    MoveToEx(dc, client.left, y, nullptr);
    LineTo(dc, client.right, y);
  }
  const int column = static_cast<int>(SendMessageW(c.hwnd, LVM_GETCOLUMNWIDTH, 0, 0));
  POINT origin{};
  SendMessageW(c.hwnd, LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
  const int x = column - 1 - origin.x;
  MoveToEx(dc, x, client.top, nullptr);
  LineTo(dc, x, client.bottom);
  SelectObject(dc, old);
  DeleteObject(pen);
}

LRESULT CALLBACK ContainerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return FrameProc(hwnd, msg, wp, lp);
}

}  // namespace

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

LRESULT ListNotify(Control& c, int number, NMHDR* header) {
  switch (header->code) {
    case NM_CUSTOMDRAW: {
      auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
      if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYPOSTPAINT;
      if (draw->nmcd.dwDrawStage == CDDS_POSTPAINT) DrawGrid(c, draw->nmcd.hdc);
      return CDRF_DODEFAULT;
    }
    case NM_CLICK: Queue(GadgetEvent, number, ListLeftClick); return 0;
    case NM_RCLICK: Queue(GadgetEvent, number, ListRightClick); return 0;
    case NM_DBLCLK: Queue(GadgetEvent, number, ListLeftDoubleClick); return 0;
    case NM_RDBLCLK: Queue(GadgetEvent, number, ListRightDoubleClick); return 0;
    case LVN_BEGINDRAG: Queue(GadgetEvent, number, ListDragBegins); return 0;
    case LVN_ITEMCHANGED: {
      const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
      if (!(change->uChanged & LVIF_STATE)) return 0;
      const bool was = change->uOldState & LVIS_SELECTED, is = change->uNewState & LVIS_SELECTED;
      if (is && !was) Queue(GadgetEvent, number, ListSelectionChanged);
      // A deselection is an event only when no row is selected once the
      // list has finished with the click; a new selection follows at once
      // otherwise.
      if (was && !is) PostMessageW(GetParent(c.hwnd), kCheckEmptySelection, static_cast<WPARAM>(number), 0);
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace tk::win32

namespace tk {

using namespace win32;

void CreateContainer(ControlId control, int x, int y, int width, int height) {
  Toolkit& t = T();
  const HWND hwnd = CreateWindowExW(0, L"TvshelfContainer", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, x, y,
                                    width, height, t.parent, nullptr, t.instance, nullptr);
  AddControl(control, Kind::Container, hwnd);
  if (!hwnd) return;
  t.parent = hwnd;
  tkcore::OpenContainer(control);
}

void CloseContainer() {
  Toolkit& t = T();
  t.parent = t.top_window;
  tkcore::CloseContainer();
}

void CreateLink(ControlId control, int x, int y, int width, int height, const std::string& text, Colour hover,
                bool underlined) {
  Toolkit& t = T();
  const HWND hwnd = CreateWindowExW(0, L"TvshelfLink", L"", WS_CHILD | WS_VISIBLE, x, y, width, height, t.parent,
                                    nullptr, t.instance, nullptr);
  Control& c = AddControl(control, Kind::Link, hwnd, text);
  c.hover = Ref(hover);
  c.underlined = underlined;
  c.front = RGB(0, 0, 0);
}

void CreateList(ControlId control, int x, int y, int width, int height, const std::string& column_title,
                int column_width) {
  Toolkit& t = T();
  const HWND hwnd = CreateWindowExW(
      WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
      WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_LIST | LVS_SINGLESEL | LVS_SHAREIMAGELISTS | LVS_NOCOLUMNHEADER, x, y,
      width, height, t.parent, nullptr, t.instance, nullptr);
  AddControl(control, Kind::List, hwnd, column_title);
  if (!hwnd) return;
  SendMessageW(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER, LVS_EX_DOUBLEBUFFER);
  std::wstring title = WideFromCp1251(column_title);
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = column_width;
  column.pszText = title.data();
  SendMessageW(hwnd, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  SendMessageW(hwnd, LVM_SETCOLUMNWIDTH, 0, column_width);
}

void AppendListRow(ControlId control, const std::string& text) {
  Control* c = Find(control);
  if (!c || c->kind != Kind::List) return;
  std::wstring wide = WideFromCp1251(text);
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = static_cast<int>(tkcore::Rows(control).size());
  item.pszText = wide.data();
  if (SendMessageW(c->hwnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) >= 0) tkcore::AppendRow(control, text);
}

int SelectedListRow(ControlId control) {
  Control* c = Find(control);
  if (!c || c->kind != Kind::List) return -1;
  return static_cast<int>(SendMessageW(c->hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::string ListRowText(ControlId control, int row) { return tkcore::RowText(control, row); }

void ClearListBorder(ControlId control) {
  Control* c = Find(control);
  if (!c) return;
  SetWindowLongW(c->hwnd, GWL_EXSTYLE, 0);
  SetWindowPos(c->hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

// The icon is icon 8 of the system's network library, as the program has
// always shown; where that library has none, the program's own.
void AddTrayIcon(TrayIconId icon, WindowId window) {
  Toolkit& t = T();
  const auto w = t.windows.find(window);
  if (w == t.windows.end() || !w->second.hwnd) return;
  HICON image = ExtractIconA(t.instance, "netshell.dll", 8);
  if (image == reinterpret_cast<HICON>(1)) image = nullptr;
  if (!image)
    image = static_cast<HICON>(LoadImageW(t.instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                          GetSystemMetrics(SM_CYSMICON), 0));
  if (!image) return;
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = w->second.hwnd;
  data.uID = static_cast<UINT>(icon);
  data.uFlags = NIF_MESSAGE | NIF_ICON;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = image;
  if (!Shell_NotifyIconA(NIM_ADD, &data)) {
    DestroyIcon(image);
    return;
  }
  t.tray_icons[icon] = image;
  t.tray_owners[icon] = w->second.hwnd;
}

bool TrayIconEmbedded(TrayIconId icon) { return T().tray_icons.count(icon) != 0; }

void RemoveTrayIcon(TrayIconId icon) {
  Toolkit& t = T();
  const auto it = t.tray_icons.find(icon);
  if (it == t.tray_icons.end()) return;
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = t.tray_owners[icon];
  data.uID = static_cast<UINT>(icon);
  Shell_NotifyIconA(NIM_DELETE, &data);
  DestroyIcon(it->second);
  t.tray_icons.erase(it);
  t.tray_owners.erase(icon);
}

}  // namespace tk
