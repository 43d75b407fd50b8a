#include "toolkit/win32/wait.h"

#include <windows.h>

namespace tk::win32 {

bool WaitUntil(const std::function<bool()>& done, unsigned limit_ms) {
  const ULONGLONG end = GetTickCount64() + limit_ms;
  for (;;) {
    if (done()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return false;
    // Returns for a message that arrives or one that is already there and
    // has not been looked at (MWMO_INPUTAVAILABLE), or at the limit.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m.wParam));
        break;
      }
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
}

}  // namespace tk::win32
