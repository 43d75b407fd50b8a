// Blocking download of one address into a file.
#pragma once

#include <cstddef>
#include <string>

// The limits every download runs under, so that a stalled or endless transfer
// cannot hold the caller forever.
struct DownloadLimits {
  long connect_ms = 15'000;          // to establish the connection
  long low_speed_seconds = 30;       // time allowed below 1 byte/s
  long total_ms = 120'000;           // for the whole transfer
  std::size_t max_bytes = 32u << 20; // body size; more fails the download
};

// The limits in force. Tests may shorten them; the program never changes them.
DownloadLimits& CurrentDownloadLimits();

// Fetches `address` (UTF-8; http or https, never a local file) and stores the
// body's bytes unchanged in a new file that then replaces whatever stood at
// `cp1251_path` (a link or FIFO there is replaced, not written through).
// Redirects are followed to http and https only; an HTTP status of 400 or
// above, a limit exceeded or any other failure returns false and leaves no
// file at the path. Returns only when the transfer has ended.
bool DownloadToFile(const std::string& address, const std::string& cp1251_path);
