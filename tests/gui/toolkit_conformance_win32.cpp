// The Win32 side of the toolkit conformance program: a close request is the
// WM_CLOSE the system posts for the title bar's close button, and the
// system's request to end the program is WM_QUIT.
#include "toolkit/win32/win32_internal.h"
#include "toolkit_conformance.h"

namespace conformance {

void ClickClose(tk::WindowId window) {
  const auto it = tk::win32::T().windows.find(window);
  if (it != tk::win32::T().windows.end() && it->second.hwnd) PostMessageW(it->second.hwnd, WM_CLOSE, 0, 0);
}

bool CloseStillPending() {
  MSG m;
  return PeekMessageW(&m, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) != FALSE;
}

bool AskToQuit() {
  PostQuitMessage(0);
  return true;
}

}  // namespace conformance
