// Looks at a page's video turned into playback reports: each case is a run of
// looks and the reports (and the move to the start) each one makes.
#include "toolkit/core/video_poll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "toolkit/toolkit.h"

namespace {

using tkcore::VideoSample;

// One look: what it found, then what it should give ("" for nothing,
// "seek 40", "play 12", "pause 12", "end 60", "left 12", joined by "; ").
struct Look {
  VideoSample sample;
  std::string expected;
};

// The second field is true here and false in kLoading, whose looks give neither a seek nor a
// report even while a start of 40 is waiting. The defaults describe a playing video of 60 seconds,
// so a case spells out just what differs from that.
VideoSample Video(std::uintptr_t id, double position, double duration = 60, bool paused = false,
                  bool ended = false, bool seeking = false) {
  return {id, true, position, duration, paused, ended, seeking};
}
const double kNaN = std::nan("");
const VideoSample kNoVideo{};
const VideoSample kLoading{1, false, 0, -1, true, false, false};

std::string Describe(const std::vector<tkcore::VideoReport>& reports, double seek) {
  std::string out;
  auto add = [&out](const std::string& s) { out += (out.empty() ? "" : "; ") + s; };
  // std::to_string writes six decimals, so 2.500000 is cut to 2.5, and 40.000000 loses its
  // decimals first and its point after. The point stops the trimming, which keeps the zero of 40
  // itself.
  auto number = [](double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  };
  // A negative seek means that no move was asked for, while 0 would be printed as a move. Next
  // therefore has to write the seek on each look, because the loop below hands it 0 beforehand.
  if (seek >= 0) add("seek " + number(seek));
  for (const auto& r : reports) {
    const char* name = r.type == tk::PlaybackPlaying  ? "play "
                       : r.type == tk::PlaybackPaused ? "pause "
                       : r.type == tk::PlaybackEnded  ? "end "
                                                      : "left ";
    add(name + number(r.position));
  }
  return out;
}

struct Case {
  const char* name;
  double start;
  std::vector<Look> looks;
};

TEST(VideoPollTest, LooksBecomeTheReportsAPageWouldMake) {
  // Reports are spaced by position: after 2.5 the look at 3.5 is silent and the one at 4.5, two
  // seconds on, reports again. After a seek the spacing counts from the place sought, so with a
  // start of 40 the look at 41 is silent and 42.5 reports. A start of 59.5 in a video of 60 is
  // already dropped.
  const Case cases[] = {
      {"from the beginning: a report every two seconds, then the end",
       0,
       {{kNoVideo, ""}, {kLoading, ""}, {Video(1, 0), ""}, {Video(1, 1), ""}, {Video(1, 2.5), "play 2.5"},
        {Video(1, 3.5), ""}, {Video(1, 4.5), "play 4.5"}, {Video(1, 60, 60, true, true), "end 60"},
        {Video(1, 60, 60, true, true), ""}}},
      {"resumed: moved to the start once its length is known, nothing of the first frames reported",
       40,
       {{kLoading, ""}, {Video(1, 0), "seek 40"}, {Video(1, 40, 60, false, false, true), ""}, {Video(1, 41), ""},
        {Video(1, 42.5), "play 42.5"}}},
      {"a start past the end is not used: the episode plays from the beginning",
       59.5,
       {{Video(1, 0), ""}, {Video(1, 2), "play 2"}}},
      {"a start with the length unknown (a stream) is used",
       40,
       {{Video(1, 0, -1), "seek 40"}, {Video(1, 43, -1), "play 43"}}},
      {"paused once, sought while paused, played on",
       0,
       {{Video(1, 0), ""}, {Video(1, 5), "play 5"}, {Video(1, 6, 60, true), "pause 6"}, {Video(1, 6, 60, true), ""},
        {Video(1, 30, 60, true), "play 30"}, {Video(1, 30.5), ""}, {Video(1, 32), "play 32"}}},
      {"left: the page goes, or another video takes its place",
       0,
       {{Video(1, 0), ""}, {Video(1, 7), "play 7"}, {Video(1, 8), ""}, {kNoVideo, "left 8"}, {kNoVideo, ""},
        {Video(2, 0), ""}, {Video(2, 3), "play 3"}, {Video(3, 0), "left 3"}}},
      {"a video gone before its start was reached was never reported, so it is not left either",
       40,
       {{kLoading, ""}, {kNoVideo, ""}}},
      {"played again after its end",
       0,
       {{Video(1, 0), ""}, {Video(1, 59), "play 59"}, {Video(1, 60, 60, true, true), "end 60"}, {Video(1, 0.5), "play 0.5"}}},
      {"nonsense from the page is not reported",
       0,
       {{Video(1, 0), ""}, {Video(1, -3), ""}, {Video(1, kNaN), ""}, {Video(1, 3, kNaN), "play 3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a poll of its own, since what one look gives depends on the looks before it.
    // The start is set before the first look, as the seek is given once the video is ready.
    tkcore::VideoPoll poll;
    poll.SetStart(c.start);
    int i = 0;
    for (const Look& look : c.looks) {
      double seek = 0;
      const auto reports = poll.Next(look.sample, &seek);
      EXPECT_EQ(Describe(reports, seek), look.expected) << "look " << i++;
    }
  }
}

}  // namespace
