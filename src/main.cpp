#include "window/event_loop.h"
#include "window/startup.h"

int main() {
  StartUp();
  EventLoop();
}
