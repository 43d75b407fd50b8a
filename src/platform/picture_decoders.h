// The picture decoders behind DecodePicture and ProbePicture, one file per
// format. Each looks at the bytes and answers whether the file is its format
// and, if so, whether it decodes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/picture.h"

namespace picture_detail {

enum class Verdict {
  NotMine,  // not this decoder's format; the next one is asked
  Broken,   // this decoder's format, but it gives no picture
  Decoded,  // a picture
};

// True when a picture of this size may be decoded: each side from 1 to
// kMaxPictureSide and its RGBA pixels within kMaxPictureBytes.
bool FitsLimits(std::uint64_t width, std::uint64_t height);

// Whether the first bytes of a file (as many as the file has, up to 16) are
// this decoder's format.
bool IsBitmap(std::string_view head);
bool IsIcon(std::string_view head);

// Whether a picture of this size may be decoded by a given decoder.
using SizeCheck = bool (*)(std::uint64_t width, std::uint64_t height);

// Whether a whole bitmap file's headers lie inside it and give a size that
// `fits` accepts; false too for a file that is not a bitmap.
bool BitmapHeadersPass(std::string_view bytes, SizeCheck fits);

// Whether every image an icon file lists lies inside it after its directory
// and, if it is a bitmap, has a header the decoders know and a size that
// `fits` accepts. A PNG image passes unchecked when `png_images` is true (the
// decoder then checks it), and fails otherwise. False too for a file that is
// not an icon file.
bool IconHeadersPass(std::string_view bytes, SizeCheck fits, bool png_images);
bool IsJpeg(std::string_view head);
bool IsPng(std::string_view head);

// Full decodes into `out`, which is left untouched unless the verdict is
// Decoded.
Verdict DecodeBitmap(std::string_view bytes, Picture& out);
Verdict DecodeIcon(std::string_view bytes, Picture& out);
Verdict DecodeJpeg(std::string_view bytes, Picture& out);
Verdict DecodePng(std::string_view bytes, Picture& out);

// Header-only reads from the start of an open file: the size, and whether
// the headers allow a decode (within the limits, a supported layout). The
// compressed data itself is not read.
Verdict ProbeJpegHeader(std::FILE* file, PictureInfo& info);
Verdict ProbePngHeader(std::FILE* file, PictureInfo& info);

}  // namespace picture_detail
