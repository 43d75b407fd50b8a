// The Win32 toolkit's list: a list view in list mode with grid lines drawn
// over it, and its notifications turned into events.
#include "toolkit/win32/win32_internal.h"

#include <commctrl.h>

#include "platform/wide_text_windows.h"

namespace tk::win32 {
namespace {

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

// The system's list view, whose object for assistive technology also says
// whether the list is slid out (AnswerObject).
WNDPROC list_view_proc = nullptr;
LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_GETOBJECT && static_cast<DWORD>(lp) == static_cast<DWORD>(OBJID_CLIENT))
    if (const LRESULT object = AnswerObject(hwnd, wp, OBJID_CLIENT, Part::List)) return object;
  return CallWindowProcW(list_view_proc, hwnd, msg, wp, lp);
}

}  // namespace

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

namespace tkbackend {

using namespace tk::win32;

void MakeList(int control, int x, int y, int width, int height, const std::string& column_title,
              int column_width) {
  const HWND parent = ParentOf(control);
  const HWND hwnd = CreateWindowExW(
      WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
      WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_LIST | LVS_SINGLESEL | LVS_SHAREIMAGELISTS | LVS_NOCOLUMNHEADER, x, y,
      width, height, parent, nullptr, T().instance, nullptr);
  AddControl(control, Kind::List, hwnd);
  if (!hwnd) return;
  const auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProc)));
  if (!list_view_proc) list_view_proc = old;
  SendMessageW(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER, LVS_EX_DOUBLEBUFFER);
  std::wstring title = WideFromCp1251(column_title);
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = column_width;
  column.pszText = title.data();
  SendMessageW(hwnd, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  SendMessageW(hwnd, LVM_SETCOLUMNWIDTH, 0, column_width);
  // Beyond the window's edge it is out of Tab's order.
  PlaceListsInTabOrder(parent);
}

bool DrawListRow(int list, int row, const std::string& text) {
  Control* c = Find(list);
  if (!c || c->kind != Kind::List) return false;
  std::wstring wide = WideFromCp1251(text);
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.pszText = wide.data();
  return SendMessageW(c->hwnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) >= 0;
}

}  // namespace tkbackend

namespace tk {

using namespace win32;

int SelectedListRow(ControlId control) {
  Control* c = Find(control);
  if (!c || c->kind != Kind::List) return -1;
  return static_cast<int>(SendMessageW(c->hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void ClearListBorder(ControlId control) {
  Control* c = Find(control);
  if (!c) return;
  SetWindowLongW(c->hwnd, GWL_EXSTYLE, 0);
  SetWindowPos(c->hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

}  // namespace tk
