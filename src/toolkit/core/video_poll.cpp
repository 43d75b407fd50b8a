/*
 * Compares each sample with what earlier calls of Next remembered and reports the differences. A
 * change of video reports the old one as left and resets the state. The first usable sample may
 * then ask for a move to the start position; later ones report an end, a pause or enough movement.
 */
#include "toolkit/core/video_poll.h"

#include <cmath>

#include "toolkit/toolkit.h"

namespace tkcore {

void VideoPoll::SetStart(double seconds) { start_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0; }

std::vector<VideoReport> VideoPoll::Next(const VideoSample& sample, double* seek_to) {
  *seek_to = -1;
  std::vector<VideoReport> reports;
  if (sample.video != video_) {
    // The old video can no longer be asked, so its last seen position is reported.
    if (video_ != 0 && ready_) reports.push_back({tk::PlaybackLeft, seen_.position, seen_.duration});
    video_ = sample.video;
    ready_ = false;
    paused_ = false;
    ended_ = false;
    last_ = -1;
  }
  if (video_ == 0 || !sample.known || !std::isfinite(sample.position) || sample.position < 0) return reports;
  const double duration = std::isfinite(sample.duration) && sample.duration > 0 ? sample.duration : -1;
  if (!ready_) {
    ready_ = true;
    // For a 60-second video a start of 58 asks for the move, 59 does not.
    if (start_ > 0 && (duration < 0 || start_ < duration - 1)) {
      // Moved there first; the next look sees it there.
      *seek_to = start_;
      last_ = start_;
      seen_ = sample;
      seen_.position = start_;
      seen_.duration = duration;
      return reports;
    }
    last_ = sample.position;
  }
  seen_ = sample;
  seen_.duration = duration;
  // Leaves paused_ and ended_ alone, so a pause made during a seek is still noticed after it.
  if (sample.seeking) return reports;
  if (sample.ended) {
    if (!ended_) reports.push_back({tk::PlaybackEnded, sample.position, duration});
  } else if (sample.paused && !paused_) {
    last_ = sample.position;
    reports.push_back({tk::PlaybackPaused, sample.position, duration});
  } else if (std::fabs(sample.position - last_) >= 2) {
    // Distance counts from here: after 10, a sample at 11.5 is silent, while 12 or a jump back to
    // 5 reports.
    last_ = sample.position;
    reports.push_back({tk::PlaybackPlaying, sample.position, duration});
  }
  paused_ = sample.paused;
  ended_ = sample.ended;
  return reports;
}

}  // namespace tkcore
