// Stills and posters: sizes, scaling, JPEG and PNG bytes.
#pragma once

#include <string>

#include "media.h"
#include "platform/picture.h"

struct Size {
  int width = 0;
  int height = 0;
};

// The still's box in the window: it stands at 344,310, left of the window's
// right edge (570) and above the play link (450), and is shown at its own
// size. 192 wide fills the place beside the episode links' second column with
// a margin; 132 high leaves the play link 8 pixels of air below it.
inline constexpr Size kStillBox{192, 132};
inline constexpr Size kPosterSize{480, 280};

// The largest size of the given display aspect (width / height) that fits in
// `box`, each side at least 1.
Size FitInside(double aspect, Size box);

// The smallest size of the given aspect that covers `box`.
Size Cover(double aspect, Size box);

// The size a video's frame is decoded at: square pixels, its coded height
// and the width its display aspect gives; the poster's cover size when the
// coded size is unknown. At most 3840 wide or 2160 high, aspect kept.
Size FrameSize(const VideoInfo& info);

// The frame scaled to width x height (a good filter when shrinking).
Frame Scaled(const Frame& frame, Size size);

// JPEG bytes of the frame (libjpeg-turbo), quality 85, 4:2:0.
std::string JpegBytes(const Frame& frame);

// A 480 x 280 PNG poster from a frame: scaled to cover and cropped in the
// middle, with the series' name (UTF-8) drawn by Pango in light letters on a
// darkened band along the bottom, shrunk or wrapped to fit.
std::string PosterFromFrame(const Frame& frame, const std::string& name);

// A 480 x 280 PNG poster from a picture: scaled to cover and cropped in the
// middle when that keeps at least three quarters of it, else (a portrait
// poster, a wide banner) scaled to fit whole on the window's background
// colour; transparent parts on that colour too.
std::string PosterFromPicture(const Picture& picture);
