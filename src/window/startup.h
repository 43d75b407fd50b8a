// Starting and ending the viewer.
#pragma once

#include <string>

// The built-in synopsis of the default series shown until an episode is chosen.
extern const std::string DefaultSynopsis;

// Builds the window, its controls, the tray icon and menu, shows the default
// series and makes the window visible. Without a display it prints one line on
// standard error and ends the process with status 1.
void StartUp();

// Deletes the page file, removes the tray icon, releases everything and ends
// the process with exit code 0.
[[noreturn]] void ShutDown();
