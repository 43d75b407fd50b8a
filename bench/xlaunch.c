// Starts a program under X and reports, on stdout, monotonic times (seconds)
// of what an outside observer sees:
//   start T            just before fork + exec
//   mapped T           the window manager lists a window of the child
//                      (_NET_CLIENT_LIST gains a window whose _NET_WM_PID
//                      is the child's)
//   title T TEXT       each _NET_WM_NAME the child's window takes
//   rss PID NAME KB    after SETTLE seconds: VmRSS of the child and every
//                      process below it (its WebKit processes)
// then ends the child's process group.
//   xlaunch SETTLE_SECONDS PROGRAM [ARG...]
// Everything is event-driven (PropertyNotify), no polling of the display.
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static Display* dpy;
static Atom client_list, wm_pid, wm_name, utf8;

static unsigned char* Property(Window w, Atom name, Atom type, unsigned long* count) {
  Atom actual;
  int format;
  unsigned long after;
  unsigned char* data = NULL;
  *count = 0;
  if (XGetWindowProperty(dpy, w, name, 0, 1 << 20, False, type, &actual, &format, count, &after, &data) != Success)
    return NULL;
  return data;
}

static Window FindChildWindow(pid_t child) {
  unsigned long n = 0;
  Window* list = (Window*)Property(DefaultRootWindow(dpy), client_list, XA_WINDOW, &n);
  Window found = 0;
  for (unsigned long i = 0; list && i < n && !found; ++i) {
    unsigned long m = 0;
    unsigned long* pid = (unsigned long*)Property(list[i], wm_pid, XA_CARDINAL, &m);
    if (pid && m == 1 && (pid_t)pid[0] == child) found = list[i];
    if (pid) XFree(pid);
  }
  if (list) XFree(list);
  return found;
}

static void ReportTitle(Window w) {
  unsigned long n = 0;
  unsigned char* title = Property(w, wm_name, utf8, &n);
  printf("title %.6f %s\n", Now(), title ? (char*)title : "");
  if (title) XFree(title);
  fflush(stdout);
}

static int ParentOf(int pid, char* name, size_t size) {
  char path[64], buf[512];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  size_t len = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[len] = 0;
  char* open = strchr(buf, '(');
  char* close = strrchr(buf, ')');
  if (!open || !close) return -1;
  snprintf(name, size, "%.*s", (int)(close - open - 1), open + 1);
  int ppid = -1;
  sscanf(close + 2, "%*c %d", &ppid);
  return ppid;
}

static long RssKb(int pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/status", pid);
  FILE* f = fopen(path, "r");
  long kb = -1;
  if (!f) return -1;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "VmRSS: %ld", &kb) == 1) break;
  fclose(f);
  return kb;
}

// The child and its descendants, by walking /proc until no new one appears.
static void ReportRss(pid_t root) {
  int tree[256], count = 1;
  tree[0] = root;
  for (int grew = 1; grew;) {
    grew = 0;
    DIR* d = opendir("/proc");
    struct dirent* e;
    while (d && (e = readdir(d))) {
      int pid = atoi(e->d_name);
      char name[64];
      if (pid <= 0) continue;
      int ppid = ParentOf(pid, name, sizeof name);
      int known = 0, parent_in = 0;
      for (int i = 0; i < count; ++i) {
        if (tree[i] == pid) known = 1;
        if (tree[i] == ppid) parent_in = 1;
      }
      if (!known && parent_in && count < 256) tree[count++] = pid, grew = 1;
    }
    if (d) closedir(d);
  }
  for (int i = 0; i < count; ++i) {
    char name[64];
    ParentOf(tree[i], name, sizeof name);
    printf("rss %d %s %ld\n", tree[i], name, RssKb(tree[i]));
  }
  fflush(stdout);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: xlaunch SETTLE_SECONDS PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  const double settle = atof(argv[1]);
  dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  client_list = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
  wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
  wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
  utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  XSelectInput(dpy, DefaultRootWindow(dpy), PropertyChangeMask);
  XSync(dpy, False);

  const double start = Now();
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  setpgid(child, child);
  printf("start %.6f\n", start);
  fflush(stdout);

  Window win = 0;
  double mapped = 0;
  const int fd = ConnectionNumber(dpy);
  for (;;) {
    const double now = Now();
    if (mapped && now - mapped > settle) break;
    if (!mapped && now - start > 30) break;
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type != PropertyNotify) continue;
      if (!win && ev.xproperty.atom == client_list && (win = FindChildWindow(child))) {
        mapped = Now();
        printf("mapped %.6f\n", mapped);
        XSelectInput(dpy, win, PropertyChangeMask);
        ReportTitle(win);
      } else if (win && ev.xproperty.window == win && ev.xproperty.atom == wm_name) {
        ReportTitle(win);
      }
    }
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    struct timeval tv = {0, 50000};
    select(fd + 1, &set, NULL, NULL, &tv);
  }
  ReportRss(child);
  kill(-child, SIGTERM);
  for (int i = 0; i < 20 && waitpid(child, NULL, WNOHANG) == 0; ++i) usleep(50000);
  kill(-child, SIGKILL);
  waitpid(child, NULL, 0);
  return mapped ? 0 : 1;
}
