#include "frame_pool.h"

#include "images.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

FramePool::FramePool(int workers) {
  for (int i = 0; i < std::max(1, workers); ++i) readers_.push_back(std::make_unique<MediaReader>());
}

// Runs job(reader, i) for i = 0 .. count - 1, on as many threads as there
// are readers (and jobs), each thread with a reader of its own.
void FramePool::RunEach(std::size_t count, const std::function<void(MediaReader&, std::size_t)>& job) {
  std::atomic<std::size_t> next{0};
  auto work = [&](MediaReader& reader) {
    for (std::size_t i = next++; i < count; i = next++) job(reader, i);
  };
  const std::size_t threads = std::min(readers_.size(), count);
  if (threads == 0) return;
  std::vector<std::jthread> running;
  for (std::size_t t = 1; t < threads; ++t) running.emplace_back(work, std::ref(*readers_[t]));
  work(*readers_[0]);
  running.clear();  // joins
}

std::vector<VideoInfo> FramePool::Discover(const std::vector<std::string>& paths) {
  std::vector<VideoInfo> infos(paths.size());
  RunEach(paths.size(), [&](MediaReader& reader, std::size_t i) { infos[i] = reader.Discover(paths[i]); });
  return infos;
}

std::vector<FrameResult> FramePool::Grab(const std::vector<FrameRequest>& requests, const volatile bool* stop) {
  std::vector<FrameResult> results(requests.size());
  RunEach(requests.size(), [&](MediaReader& reader, std::size_t i) {
    const FrameRequest& r = requests[i];
    FrameResult& out = results[i];
    out.frame = reader.Grab(r.path, r.info, r.width, r.height, out.why, stop, &out.cut_short);
    if (out.frame && r.still_width > 0 && r.still_height > 0)
      out.still = JpegBytes(Scaled(*out.frame, Size{r.still_width, r.still_height}));
  });
  return results;
}

int DefaultFrameWorkers() {
  cpu_set_t set;
  int cores = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  if (cores <= 0) cores = int(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, 8);
}

void KeepFreedFrameMemory() {
  // Up to 32 MiB (a 4K frame in RGB is 25 MiB) comes from the heap, and the
  // heap is not trimmed below 256 MiB: a run holds a few frames per worker.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  ::mallopt(M_ARENA_MAX, 1);
}
