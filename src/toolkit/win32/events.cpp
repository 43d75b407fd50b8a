// The Win32 toolkit's event handling: the thread's message queue run for the
// program's WaitEvent and FetchEvent, over the event queue of the toolkit
// core, and the pause while a resized window is drawn.
#include "toolkit/win32/win32_internal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tk::win32 {

namespace {

// A press of a key of the reported set in one of the toolkit's windows is
// queued as KeyEvent from the focused control (or the window) before the
// dialog manager or the control sees it. Enter and F9 go no further. The
// Alt chords still reach the system's default handling, which does nothing
// with them but note that Alt was not pressed alone: unseen, releasing Alt
// would put the window into menu mode. Answers whether the message is done.
bool ReportKey(MSG& m) {
  if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) return false;
  const auto named =
      std::find_if(std::begin(kKeys), std::end(kKeys), [&](const KeyName& k) { return k.vk == m.wParam; });
  if (named == std::end(kKeys)) return false;
  const tkcore::Key key = named->key;
  const int window = WindowNumberOf(GetAncestor(m.hwnd, GA_ROOT));
  if (window < 0) return false;
  const std::int32_t type = tkcore::ReportedKey(key, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0,
                                                GetKeyState(VK_SHIFT) < 0);
  if (type == 0) return false;
  const int focused = NumberOf(GetFocus());
  Queue(KeyEvent, focused >= 0 ? focused : window, type);
  // The window's keys may move the focus: from now on its mark shows, as
  // after Tab.
  ShowFocusCues(GetAncestor(m.hwnd, GA_ROOT), true);
  if (m.message == WM_SYSKEYDOWN) DefWindowProcW(m.hwnd, m.message, m.wParam, m.lParam);
  return true;
}

// Hands keyboard navigation (Tab, Shift+Tab) to the dialog manager and
// everything else to its window. The commands the dialog manager makes of
// Esc and Enter are dropped by WindowProc.
void Dispatch(MSG& m) {
  if (ReportKey(m)) return;
  // Tab moves the focus by the keyboard: the focus mark shows from now on.
  if (m.message == WM_KEYDOWN && m.wParam == VK_TAB) ShowFocusCues(GetAncestor(m.hwnd, GA_ROOT), true);
  for (const auto& [n, w] : T().windows)
    if (w.hwnd && IsDialogMessageW(w.hwnd, &m)) return;
  TranslateMessage(&m);
  DispatchMessageW(&m);
}

// Handles one message taken from the queue. WM_QUIT, the system's request
// to end the program, is a close request of the window controls belong to:
// the program decides, as for the close button.
void Handle(MSG& m) {
  if (m.message == WM_QUIT)
    tkcore::QueueCloseRequest(WindowNumberOf(T().top_window));
  else
    Dispatch(m);
}

}  // namespace

void NoteStepTime(const char* moment, int detail) {
  static const bool on = std::getenv("TVSHELF_STEP_TIMES") != nullptr;
  if (!on) return;
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  const long long micros = now.QuadPart / frequency.QuadPart * 1000000 +
                           now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
  std::fprintf(stderr, "tvshelf-step %lld.%06lld %s %d\n", micros / 1000000, micros % 1000000, moment, detail);
  std::fflush(stderr);
}

void Queue(std::int32_t code, std::int32_t object, std::int32_t type) {
  tkcore::Queue(code, object, type);
  Wake();
}

}  // namespace tk::win32

namespace tkbackend {

using namespace tk::win32;

void WaitForSystem() {
  MSG m;
  // GetMessage answers 0 for WM_QUIT (handled as a close request) and -1
  // only for a bad argument; neither may leave WaitEvent empty-handed.
  const BOOL got = GetMessageW(&m, nullptr, 0, 0);
  if (got == -1)
    WaitMessage();
  else
    Handle(m);
}

void HandlePending() {
  MSG m;
  for (int i = 0; i < tkcore::kDispatchesPerFetch && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) Handle(m);
}

}  // namespace tkbackend

namespace tk {

using namespace win32;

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
  NoteStepTime("fetched");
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
  NoteStepTime("handled");
  const bool drawn = RedrawWindow(w->hwnd, nullptr, nullptr, RDW_ERASENOW | RDW_UPDATENOW | RDW_ALLCHILDREN) != 0;
  RECT client{};
  GetClientRect(w->hwnd, &client);
  NoteStepTime("painted", client.right - client.left);
  tkcore::DropAfter(kept);
  sleep_rest();
  NoteStepTime("paused");
  return drawn;
}

}  // namespace tk
