// The window manager's frame around a top-level window, asked for before the
// window is mapped so that it can be centred by its outer size.
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>

#include "toolkit/gtk/wait.h"
#include "toolkit/gtk/x11_frame.h"

namespace gtkimpl {

namespace {

constexpr unsigned kAnswerLimitMs = 400;
// How long a resize waits for the window manager to carry it out.
constexpr unsigned kFollowLimitMs = 100;

bool ReadExtents(Display* display, ::Window xid, Atom atom, FrameExtents* out) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, xid, atom, 0, 4, False, XA_CARDINAL, &type, &format,
                                        &count, &after, &data);
  bool ok = status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data;
  if (ok) {
    const auto* v = reinterpret_cast<const long*>(data);
    out->left = static_cast<int>(v[0]);
    out->right = static_cast<int>(v[1]);
    out->top = static_cast<int>(v[2]);
    out->bottom = static_cast<int>(v[3]);
  }
  if (data) XFree(data);
  return ok;
}

}  // namespace

FrameExtents CurrentFrameExtents(GdkWindow* window, bool* known) {
  FrameExtents extents;
  *known = false;
  if (!window || !GDK_IS_X11_WINDOW(window)) return extents;
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const Atom atom = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  *known = ReadExtents(display, GDK_WINDOW_XID(window), atom, &extents);
  return extents;
}

FrameExtents RequestFrameExtents(GdkWindow* window) {
  FrameExtents extents;
  if (!window || !GDK_IS_X11_WINDOW(window)) return extents;
  GdkScreen* screen = gdk_window_get_screen(window);
  // Without a window manager that answers the request there is no frame.
  if (!gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
    return extents;
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const ::Window xid = GDK_WINDOW_XID(window);
  const Atom atom = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  if (ReadExtents(display, xid, atom, &extents)) return extents;

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  event.xclient.format = 32;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(display);
  // The answer is a property on the window; its change wakes the wait.
  if (WaitUntil([&] { return ReadExtents(display, xid, atom, &extents); }, kAnswerLimitMs)) return extents;
  return FrameExtents{};
}

namespace {

// The outermost ancestor of `xid` below the root: the window manager's frame,
// or the window itself without one. False when the tree cannot be read.
bool FindFrame(Display* display, ::Window xid, ::Window* frame) {
  ::Window outer = xid, root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  for (;;) {
    if (!XQueryTree(display, outer, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    outer = parent;
  }
  *frame = outer;
  return true;
}

// Where a window's frame was put by the last resize, and how well the window
// manager has followed.
struct Kept {
  bool known = false;
  int x = 0, y = 0;
  int misses = 0;  // calls in a row the window manager did not follow in time
};

// The window manager may not have carried out the last call's requests yet:
// a frame still one pixel right of the corner kept then is at that corner.
// Notes the corner kept now.
void CorrectForNudge(Kept* last, XWindowAttributes* frame) {
  if (last->known && frame->x == last->x + 1 && frame->y == last->y) frame->x = last->x;
  last->known = true;
  last->x = frame->x;
  last->y = frame->y;
}

// Size limits: open (any size from one pixel) while the window manager
// resizes, fixed at the new size once it has.
void LimitSize(Display* display, ::Window xid, bool fixed, int width, int height) {
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  hints->flags = PMinSize | PWinGravity | (fixed ? PMaxSize : 0);
  hints->min_width = hints->max_width = fixed ? width : 1;
  hints->min_height = hints->max_height = fixed ? height : 1;
  hints->win_gravity = NorthWestGravity;
  XSetWMNormalHints(display, xid, hints);
  XFree(hints);
}

// Asks for the new size at the frame's corner. Growing past the right edge
// of the work area, the window is first nudged one pixel, which makes the
// request a move the window manager does not push back inside the screen.
void RequestSize(GdkWindow* window, ::Window outer, const XWindowAttributes& frame, const XWindowAttributes& self,
                 int width, int height) {
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const ::Window xid = GDK_WINDOW_XID(window);
  GdkRectangle work{0, 0, 0, 0};
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_window_get_display(window), frame.x, frame.y))
    gdk_monitor_get_workarea(monitor, &work);
  const int right = frame.x + frame.width + 2 * frame.border_width + (width - self.width);
  if (width > self.width && right > work.x + work.width) XMoveWindow(display, xid, frame.x + 1, frame.y);
  // The frame's configure notices, which GDK drops, still wake FollowedWithin.
  if (outer != xid) XSelectInput(display, outer, StructureNotifyMask);
  XMoveResizeWindow(display, xid, frame.x, frame.y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display);
}

// Waits at most `limit_ms` until the frame is at (x, y) and the window has
// the size asked for; the configure notices of the resize and of the
// frame's move wake the wait. False when it has not, or a window is gone.
bool FollowedWithin(Display* display, ::Window outer, ::Window xid, int x, int y, int width, int height,
                    unsigned limit_ms) {
  bool gone = false;
  const bool done = WaitUntil(
      [&] {
        XWindowAttributes now_frame{}, now_self{};
        gone = gone || !XGetWindowAttributes(display, outer, &now_frame) ||
               !XGetWindowAttributes(display, xid, &now_self);
        return gone ||
               (now_frame.x == x && now_frame.y == y && now_self.width == width && now_self.height == height);
      },
      limit_ms);
  return done && !gone;
}

}  // namespace

void ResizeKeepingCorner(GdkWindow* window, int width, int height) {
  if (!window || !GDK_IS_X11_WINDOW(window) || width < 1 || height < 1) return;
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const ::Window xid = GDK_WINDOW_XID(window);
  ::Window outer = xid;
  if (!FindFrame(display, xid, &outer)) return;
  XWindowAttributes frame{}, self{};
  if (!XGetWindowAttributes(display, outer, &frame) || !XGetWindowAttributes(display, xid, &self)) return;
  static std::map<::Window, Kept> kept;
  Kept& last = kept[xid];
  CorrectForNudge(&last, &frame);
  LimitSize(display, xid, false, width, height);
  RequestSize(window, outer, frame, self, width, height);
  // A window manager reads the size limits when it gets to them, not as they
  // were when they changed: wait (a bounded time) until it has given the new
  // geometry before fixing them. One that missed three times in a row is not
  // waited for until it follows again.
  const bool followed =
      FollowedWithin(display, outer, xid, frame.x, frame.y, width, height, last.misses < 3 ? kFollowLimitMs : 0);
  last.misses = followed ? 0 : last.misses + 1;
  LimitSize(display, xid, true, width, height);
  XFlush(display);
}

}  // namespace gtkimpl
