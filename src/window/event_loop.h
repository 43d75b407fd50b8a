// The event loop and its handlers.
#pragma once

#include "toolkit/toolkit.h"

// Waits for one event at a time and handles it; never returns.
[[noreturn]] void EventLoop();

// One pass of the loop after the wait: records the object number, runs the
// handler the event calls for, and minimises the window on a close request.
void HandleEvent(const tk::Event& event);
