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

// Gives the (mapped) top-level window a new size while its frame's top-left
// corner stays where it is on the screen now, also when the window then
// reaches past the screen's edge. Window managers push a window that grows in
// place back onto the screen, but not one that is moved and sized in one
// request, so a window about to grow past the edge is first nudged aside by one
// pixel, for as long as the window manager takes to handle the next request.
// The size limits the window announces are opened first, so that the new size
// is not refused, and fixed at the new size once the window manager has
// followed (waited for a bounded time). Without X11 it does nothing.
void ResizeKeepingCorner(GdkWindow* window, int width, int height);

}  // namespace gtkimpl
