// Episodes looked at and their frames read several at once: one GStreamer
// discoverer or pipeline per worker, each worker with a reader of its own, so
// that a series is read at the speed of every core. The results are those of
// reading the episodes one at a time, in the order asked.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media.h"

struct FrameRequest {
  std::string path;
  VideoInfo info;
  int width = 0;
  int height = 0;
  // When not 0, the frame is also scaled to this size and written as JPEG
  // (the episode's still), on the worker's thread.
  int still_width = 0;
  int still_height = 0;
};

struct FrameResult {
  std::optional<Frame> frame;
  std::string why;  // Russian, when there is no frame
  bool cut_short = false;
  std::string still;  // the still's JPEG, when asked for and there is a frame
};

class FramePool {
 public:
  // `workers` readers; at least one.
  explicit FramePool(int workers);

  int Workers() const { return int(readers_.size()); }

  // Reads each request's frame as MediaReader::Grab does, up to Workers() at
  // once; the results in the order of the requests. At most Workers() whole
  // frames are held at a time beyond the results themselves, so a caller
  // that asks for Workers() at a time bounds the memory.
  std::vector<FrameResult> Grab(const std::vector<FrameRequest>& requests, const volatile bool* stop);

  // Each file looked at as MediaReader::Discover does, up to Workers() at
  // once; the answers in the order of the paths.
  std::vector<VideoInfo> Discover(const std::vector<std::string>& paths);

 private:
  void RunEach(std::size_t count, const std::function<void(MediaReader&, std::size_t)>& job);

  std::vector<std::unique_ptr<MediaReader>> readers_;
};

// Makes the C library keep the memory of freed frames for the next ones
// instead of handing it back to the system. Each frame read builds a
// pipeline whose decoder and converter allocate picture-sized buffers; by
// default each of those is a mapping of its own, zero-filled page by page
// when first touched and unmapped when freed, so most of the time went to
// the kernel. With one heap kept (and one arena, so that a buffer freed by
// one reader serves the next on any thread) a series is read in about half
// the processor time and less memory. Call once, before the first reader.
void KeepFreedFrameMemory();

// The workers a run uses when not told: one per core the process may run
// on, at most 8 (each holds a decoder and a whole frame).
int DefaultFrameWorkers();
