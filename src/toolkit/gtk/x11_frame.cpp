// The window manager's frame around a top-level window, asked for before the
// window is mapped so that it can be centred by its outer size.
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <map>
#include <thread>

#include "toolkit/gtk/wait.h"
#include "toolkit/gtk/x11_frame.h"

namespace gtkimpl {

namespace {

constexpr unsigned kAnswerLimitMs = 400;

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

void ResizeKeepingCorner(GdkWindow* window, int width, int height) {
  if (!window || !GDK_IS_X11_WINDOW(window) || width < 1 || height < 1) return;
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const ::Window xid = GDK_WINDOW_XID(window);
  // The outermost ancestor below the root is the frame (the window itself
  // without a window manager); its place is the corner to keep.
  ::Window outer = xid, root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  for (;;) {
    if (!XQueryTree(display, outer, &root, &parent, &children, &count)) return;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    outer = parent;
  }
  XWindowAttributes frame{}, self{};
  if (!XGetWindowAttributes(display, outer, &frame) || !XGetWindowAttributes(display, xid, &self)) return;
  // The window manager may not have carried out the last call's requests
  // yet: a frame still one pixel right of the corner kept then is at that
  // corner.
  struct Kept {
    bool known = false;
    int x = 0, y = 0;
    int misses = 0;  // calls in a row the window manager did not follow in time
  };
  static std::map<::Window, Kept> kept;
  Kept& last = kept[xid];
  if (last.known && frame.x == last.x + 1 && frame.y == last.y) frame.x = last.x;
  last.known = true;
  last.x = frame.x;
  last.y = frame.y;

  // Size limits: open while the window manager resizes, fixed at the new
  // size once it has.
  auto limit = [&](bool fixed) {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    hints->flags = PMinSize | PWinGravity | (fixed ? PMaxSize : 0);
    hints->min_width = hints->max_width = fixed ? width : 1;
    hints->min_height = hints->max_height = fixed ? height : 1;
    hints->win_gravity = NorthWestGravity;
    XSetWMNormalHints(display, xid, hints);
    XFree(hints);
  };
  limit(false);

  // Growing past the right edge of the work area: the nudge that makes the
  // request a move.
  GdkRectangle work{0, 0, 0, 0};
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_window_get_display(window), frame.x, frame.y))
    gdk_monitor_get_workarea(monitor, &work);
  const int right = frame.x + frame.width + 2 * frame.border_width + (width - self.width);
  if (width > self.width && right > work.x + work.width) XMoveWindow(display, xid, frame.x + 1, frame.y);
  XMoveResizeWindow(display, xid, frame.x, frame.y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display);

  // A window manager reads the size limits when it gets to them, not as they
  // were when they changed: wait (a bounded time) until it has given the new
  // geometry before fixing them. One that missed three times in a row is not
  // waited for until it follows again.
  bool followed = false;
  for (int round = 0; !followed && (round == 0 || (last.misses < 3 && round < 100)); ++round) {
    XWindowAttributes now_frame{}, now_self{};
    if (!XGetWindowAttributes(display, outer, &now_frame) || !XGetWindowAttributes(display, xid, &now_self)) break;
    followed = now_frame.x == frame.x && now_frame.y == frame.y && now_self.width == width && now_self.height == height;
    if (!followed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  last.misses = followed ? 0 : last.misses + 1;
  limit(true);
  XFlush(display);
}

}  // namespace gtkimpl
