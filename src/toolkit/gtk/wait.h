// The one way the GTK toolkit waits for something the window system does.
#pragma once

#include <functional>

namespace gtkimpl {

// Runs the main loop, blocking, until `done` answers true or `limit_ms`
// milliseconds have passed, and returns done()'s last answer. `done` is asked
// before the first iteration and after each: every event or signal GTK
// dispatches ends one blocking iteration, so the one that ends the wait (a
// map, a property change, a finished load, an embedding) ends it at once,
// without polling or sleeping. A timeout source ends the last iteration when
// nothing happens.
bool WaitUntil(const std::function<bool()>& done, unsigned limit_ms);

}  // namespace gtkimpl
