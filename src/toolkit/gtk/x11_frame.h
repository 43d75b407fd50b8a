// The frame a window manager puts around a top-level window (X11 only).
#pragma once

#include <gdk/gdk.h>

namespace gtkimpl {

struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// Asks the window manager which frame it will give the (realised, unmapped)
// window and waits a bounded time (400 ms) for the answer, handling the
// toolkit's events meanwhile; no frame without a window manager.
FrameExtents RequestFrameExtents(GdkWindow* window);

// The frame the window has now, if the window manager has said.
FrameExtents CurrentFrameExtents(GdkWindow* window, bool* known);

}  // namespace gtkimpl
