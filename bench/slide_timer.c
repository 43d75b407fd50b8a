// Times one slide of the viewer's list from outside, the same way for the
// Linux program and the Windows one under Wine: a click (XTest) on the list
// link, then the window's ConfigureNotify events until it has the final
// width. Prints, on stdout:
//   MS STEPS WIDTH
// the milliseconds from the click to the last change of width, how many
// distinct widths the window took on the way (the slide has 70 after its
// first), and the width it ended at: WIDTH, or another when it stopped
// changing for 2 s short of it (under load Wine's window can keep a width
// its program has already left, its last resize lost).
// Exit status 1 when nothing changed within 30 s of the first click.
//   slide_timer WINDOW X Y WIDTH
// X, Y: the point of the window's client area to click.
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: slide_timer WINDOW X Y WIDTH\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "slide_timer: no display\n");
    return 2;
  }
  const Window win = (Window)strtoul(argv[1], NULL, 0);
  const int x = atoi(argv[2]), y = atoi(argv[3]), width = atoi(argv[4]);
  XSelectInput(dpy, win, StructureNotifyMask);
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(dpy, -1, rx, ry, 0);
  XSync(dpy, False);
  double start = Now();
  const double first_click = start;
  XTestFakeButtonEvent(dpy, 1, True, 0);
  XTestFakeButtonEvent(dpy, 1, False, 0);
  XFlush(dpy);
  // Widths seen, as a bit set over the range a slide can take.
  unsigned char seen[4096] = {0};
  int steps = 0, last = -1;
  double changed = start;
  for (;;) {
    // A click that has moved nothing after 3 s was lost (the program was
    // busy, or still ending its last slide): the slide is timed from the
    // click that starts it.
    if (steps == 0 && Now() - start > 3000) {
      fprintf(stderr, "slide_timer: no slide 3 s after the click; clicking again\n");
      start = Now();
      XTestFakeButtonEvent(dpy, 1, True, 0);
      XTestFakeButtonEvent(dpy, 1, False, 0);
      XFlush(dpy);
    }
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type != ConfigureNotify || e.xconfigure.window != win) continue;
      const int w = e.xconfigure.width;
      if (w != last && w >= 0 && w < 4096 && !seen[w]) {
        seen[w] = 1;
        ++steps;
      }
      if (w != last) changed = Now();
      last = w;
      if (w == width) {
        printf("%.1f %d %d\n", changed - start, steps, w);
        return 0;
      }
    }
    if (steps > 0 && Now() - changed > 2000) {
      printf("%.1f %d %d\n", changed - start, steps, last);
      return 0;
    }
    if (Now() - first_click > 30000) break;
    struct pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&p, 1, 100);
  }
  fprintf(stderr, "slide_timer: the window did not change width\n");
  return 1;
}
