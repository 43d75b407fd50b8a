// The window manager's frame around a top-level window, asked for before the
// window is mapped so that it can be centred by its outer size.
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

}  // namespace gtkimpl
