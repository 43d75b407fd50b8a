// Running a program of our own from a test (process_posix.cpp,
// process_windows.cpp).
#pragma once

#include <string>
#include <vector>

// Runs `program` with the arguments (UTF-8 text, handed over as the system
// passes text to programs), collects what it writes to its standard output
// and waits for it to end. Its standard error is discarded. The exit status,
// or -1 when it could not be run or did not end normally.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* out);
