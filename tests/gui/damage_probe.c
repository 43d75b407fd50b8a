// Watches a window from outside its program through the X DAMAGE extension and
// prints one line per batch of drawing into it (or its subwindows):
//   frame T WIDTH HEIGHT X Y W H
// T is CLOCK_MONOTONIC in seconds; WIDTH and HEIGHT are the window's size when
// the drawing happened, X Y W H the bounds of what was drawn first. A batch is everything drawn between one notification
// and the probe's reply to it, so a program that draws a frame in several
// requests counts once. "ready" is printed once the window is watched; the
// probe ends after SECONDS, or at once when the window goes away.
//   damage_probe WINDOW SECONDS        (WINDOW as a number, decimal or 0x...)
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int gone = 0;

static int OnError(Display* dpy, XErrorEvent* error) {
  (void)dpy;
  if (error->error_code == BadWindow || error->error_code == BadDrawable) gone = 1;
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: damage_probe WINDOW SECONDS\n", stderr);
    return 2;
  }
  const Window window = (Window)strtoul(argv[1], NULL, 0);
  const double end = Now() + atof(argv[2]);
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fputs("damage_probe: no display\n", stderr);
    return 1;
  }
  int event_base = 0, error_base = 0;
  if (!XDamageQueryExtension(dpy, &event_base, &error_base)) {
    fputs("damage_probe: the X server has no DAMAGE extension\n", stderr);
    return 1;
  }
  XSetErrorHandler(OnError);
  XSelectInput(dpy, window, StructureNotifyMask);
  const Damage damage = XDamageCreate(dpy, window, XDamageReportNonEmpty);
  XSync(dpy, False);
  if (gone) {
    fputs("damage_probe: no such window\n", stderr);
    return 1;
  }
  puts("ready");
  fflush(stdout);

  struct pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
  while (!gone) {
    while (XPending(dpy)) {
      XEvent event;
      XNextEvent(dpy, &event);
      if (event.type == DestroyNotify) gone = 1;
      if (event.type != event_base + XDamageNotify) continue;
      const XDamageNotifyEvent* notify = (const XDamageNotifyEvent*)&event;
      printf("frame %.6f %d %d %d %d %d %d\n", Now(), notify->geometry.width, notify->geometry.height,
             notify->area.x, notify->area.y, notify->area.width, notify->area.height);
      // Empties the damage so that the next drawing is reported again.
      XDamageSubtract(dpy, damage, None, None);
      XFlush(dpy);
    }
    fflush(stdout);
    const double left = end - Now();
    if (left <= 0) break;
    poll(&fd, 1, (int)(left * 1000) + 1);
  }
  return 0;
}
