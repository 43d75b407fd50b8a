// Video files read through GStreamer: recognised by their content with the
// discoverer, and single frames taken with seeking.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A picture in memory: width * height pixels, rows top to bottom, 3 bytes
// each (R, G, B), no padding.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// A subtitle stream inside a video file.
struct StreamSubtitle {
  std::string caps;      // its media type: "text/x-raw", "application/x-ass", "subpicture/x-pgs", ...
  std::string language;  // its language code as the file gives it; empty when none
  bool text = false;     // text the web view can be given as WebVTT; else pictures
};

// The text of a subtitle stream read out of a video file, as a subtitle
// file of its own would hold it: SubRip for plain text, ASS for ASS/SSA.
struct StreamSubtitleText {
  bool ass = false;
  std::string document;  // UTF-8
  std::string language;  // as the file gives it; empty when none
};

struct VideoInfo {
  bool is_video = false;
  std::string why_not;           // Russian, when not a video: "не видео", ...
  int width = 0, height = 0;     // coded size
  double aspect = 16.0 / 9.0;    // display aspect (pixel aspect applied)
  std::int64_t duration_ns = -1; // -1 when unknown
  std::string container;         // media type of the file's outer stream: "video/mpegts", "video/webm", ...
  std::vector<StreamSubtitle> subtitles;  // in the file's order
};

// Holds GStreamer and one discoverer for the run. Construct one before any
// other call; GStreamer is initialised on first use.
class MediaReader {
 public:
  MediaReader();
  ~MediaReader();
  MediaReader(const MediaReader&) = delete;
  MediaReader& operator=(const MediaReader&) = delete;

  // Looks at the file's content: a video is a file with a video stream that
  // is not a single picture. `path` is an absolute file-system path. Never
  // fails: a file that cannot be read is "not a video" with the reason.
  VideoInfo Discover(const std::string& path);

  // The text subtitle streams of a file (plain text, ASS and SSA), read by
  // demultiplexing the whole file without decoding any picture or sound, in
  // the file's order, streams without a cue left out. Empty, with the reason
  // in `why` (Russian), when the file cannot be read to its end that way
  // within two minutes, or `stop` turns true (it is polled while waiting).
  // At most 64 MiB of subtitle text is kept: past that, the cues read by
  // then, with `why` saying so.
  std::vector<StreamSubtitleText> ReadTextSubtitles(const std::string& path, std::string& why,
                                                    const volatile bool* stop = nullptr);

  // One frame at about a third of the video, scaled to width x height
  // (square pixels). Seeks to the key frame nearest to each position in
  // turn (1/3, 1/2, 2/3, 1/5 of the length) and takes the first frame that
  // is not black; when all are black, the brightest. A video of unknown
  // length, or one where no seek yields a frame (a download in progress,
  // zeros after its start), gives its first frame. Empty, with the reason in
  // `why` (Russian), when no frame can be decoded within the time limit;
  // `*cut_short` (when given) is then set when the file ends before its
  // first frame, found as soon as the decoder has read all of it. `stop` is
  // polled while waiting: when it turns true, gives up.
  std::optional<Frame> Grab(const std::string& path, const VideoInfo& info, int width, int height,
                            std::string& why, const volatile bool* stop = nullptr, bool* cut_short = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The width and height a JPEG picture's frame header gives, 0 x 0 when the
// bytes hold none before the image data.
std::pair<int, int> JpegFrameSize(const std::uint8_t* data, std::size_t size);

// True when nearly every pixel is dark: fewer than 2 % of them have a
// channel above 40.
bool IsBlackFrame(const Frame& frame);

// Mean of all channels of all pixels, 0..255.
double MeanBrightness(const Frame& frame);
