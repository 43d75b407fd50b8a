// The Windows program starts in its working directory, as a shortcut's
// "start in" folder sets it; it takes no command line.
#include "window/event_loop.h"
#include "window/startup.h"

int main() {
  StartUp();
  EventLoop();
}
