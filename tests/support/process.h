// Running a program of our own from a test (process_posix.cpp,
// process_windows.cpp).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Runs `program` with the arguments (UTF-8 text, handed over as the system
// passes text to programs), collects what it writes to its standard output
// and waits for it to end. Its standard error is discarded. The exit status,
// or -1 when it could not be run or did not end normally.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* out);

// Whether the system has FIFOs (and links to devices) that a test can make.
bool SystemHasFifos();

// Makes a FIFO under the UTF-8 path; false when it cannot (or where the
// system has none).
bool MakeFifo(const std::string& path);

// Whether PeakGrowthMiB can tell anything here (Linux: yes; Windows: no).
bool SystemMeasuresPeakMemory();

// How far the peak resident memory of a child process running `work` rose
// above what it was when the work began, in MiB; -1 when that cannot be told.
long PeakGrowthMiB(const std::function<void()>& work);

// How many files (descriptors on Linux, handles on Windows) the process holds
// open.
long OpenDescriptors();

// Whether HeapInUse can tell anything here (Linux: yes; Windows: no).
bool SystemMeasuresHeap();

// The bytes of the C heap in use now; 0 where that cannot be told.
std::size_t HeapInUse();
