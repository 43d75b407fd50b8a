// The one way the Win32 toolkit waits for something the system does.
#pragma once

#include <functional>

namespace tk::win32 {

// Handles the thread's messages, blocking between them, until `done` answers
// true or `limit_ms` milliseconds have passed, and returns done()'s last
// answer. `done` is asked before the first message and after each batch of
// messages handled, so whatever a message brings ends the wait at once,
// without polling or sleeping. A WM_QUIT taken meanwhile is posted again for
// the event loop.
bool WaitUntil(const std::function<bool()>& done, unsigned limit_ms);

}  // namespace tk::win32
