#include <iostream>
#include <string>
#include <vector>

#include "window/command_line.h"
#include "window/event_loop.h"
#include "window/startup.h"

int main(int argc, char** argv) {
  // The command line and the folder are settled before the display is opened.
  if (const int status = ApplyCommandLine({argv + 1, argv + argc}, std::cout, std::cerr); status >= 0)
    return status;
  StartUp();
  EventLoop();
}
