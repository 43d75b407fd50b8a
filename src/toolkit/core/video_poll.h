// Where a page's video has got to, for a web view that can only look at its
// page now and then (the browser control on Windows): each look gives a
// sample, and VideoPoll turns the samples into the same PlaybackEvents that a
// page reporting by itself queues, and says when the video must first be
// moved to where the user stopped.
#pragma once

#include <cstdint>
#include <vector>

namespace tkcore {

// What one look at the page found.
struct VideoSample {
  // The video element's identity; 0 when the page has none.
  std::uintptr_t video = 0;
  // Its length and position are known (its metadata has loaded).
  bool known = false;
  double position = 0;
  double duration = -1;  // -1 when unknown
  bool paused = false;
  bool ended = false;
  bool seeking = false;
};

struct VideoReport {
  std::int32_t type;  // tk::PlaybackPlaying, ...
  double position;
  double duration;
};

class VideoPoll {
 public:
  // Where the next videos start, in seconds (0: at their beginning).
  void SetStart(double seconds);

  // The reports a look makes: a position every two seconds played or when
  // it was sought, a pause, the end, and the leaving of a video that is
  // gone or replaced. *seek_to is the position the video must be moved to
  // before anything is reported of it, or -1. A video is reported only
  // once it is where it should start, as a report of its first frames would
  // stand for where the user had stopped.
  std::vector<VideoReport> Next(const VideoSample& sample, double* seek_to);

 private:
  double start_ = 0;
  std::uintptr_t video_ = 0;
  bool ready_ = false;
  bool paused_ = false;
  bool ended_ = false;
  double last_ = -1;
  VideoSample seen_;
};

}  // namespace tkcore
