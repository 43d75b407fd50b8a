// The one way the GTK toolkit waits for something the window system does.
#pragma once

#include <functional>
#include <limits>

namespace gtkimpl {

// Runs the main loop, blocking, until `done` answers true or `limit_ms`
// milliseconds have passed, and returns done()'s last answer. `done` is asked
// before the first iteration and after each: every event or signal GTK
// dispatches ends one blocking iteration, so the one that ends the wait (a
// map, a property change, a finished load, an embedding) ends it at once,
// without polling or sleeping. A timeout source of high priority ends the
// last iteration when nothing happens, even while other sources stay busy.
bool WaitUntil(const std::function<bool()>& done, unsigned limit_ms);

// The limit of a wait that only the user ends (a popup menu): about 49 days.
inline constexpr unsigned kNoLimitMs = std::numeric_limits<unsigned>::max();

}  // namespace gtkimpl
