// The Win32 toolkit's tray icon and popup menus.
#include "toolkit/win32/win32_internal.h"

#include <shellapi.h>

#include "platform/wide_text_windows.h"

namespace tk {

using namespace win32;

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

}  // namespace tk

namespace tkbackend {

void MakePopupMenu(int menu) {
  tk::win32::Toolkit& t = tk::win32::T();
  if (const auto it = t.menus.find(menu); it != t.menus.end()) DestroyMenu(it->second);
  const HMENU h = ::CreatePopupMenu();
  t.menus[menu] = h;
  t.last_menu = h;
}

}  // namespace tkbackend
