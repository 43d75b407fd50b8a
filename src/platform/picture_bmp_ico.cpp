// What the bitmap and icon decoders of both systems check before a system
// decoder sees the bytes: the format's signature, and headers that lie inside
// the file and give a size within the limits. A system decoder sizes its
// buffers by these fields (the palette, the pixel offset, every image of an
// icon), so a file may not claim more than it holds, and a run-length-encoded
// bitmap of millions of pixels fits in a few bytes.
#include <cstdlib>

#include "platform/picture_decoders.h"

namespace picture_detail {
namespace {

std::uint32_t Le16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t Le32(std::string_view b, std::size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

bool Fits(SizeCheck fits, std::int64_t width, std::int64_t height) {
  return width > 0 && height >= 0 && fits(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
}

}  // namespace

bool IsBitmap(std::string_view head) { return head.size() >= 2 && head[0] == 'B' && head[1] == 'M'; }

// An icon file's header: reserved 0, type 1 (icon, not cursor), at least one
// image.
bool IsIcon(std::string_view head) {
  return head.size() >= 6 && Le16(head, 0) == 0 && Le16(head, 2) == 1 && Le16(head, 4) > 0;
}

bool BitmapHeadersPass(std::string_view bytes, SizeCheck fits) {
  if (!IsBitmap(bytes)) return false;
  // The info header follows the 14-byte file header; its first field is its
  // own size. The offset of the pixels and the info header lie inside the
  // file.
  if (bytes.size() < 26 || Le32(bytes, 10) > bytes.size() || Le32(bytes, 14) > bytes.size() - 14) return false;
  // The old 12-byte form holds 16-bit sides, the others 32-bit ones with a
  // negative height for rows stored top down, and a palette length of at most
  // 256.
  if (Le32(bytes, 14) == 12) return Fits(fits, Le16(bytes, 18), Le16(bytes, 20));
  if (Le32(bytes, 14) >= 40 && (bytes.size() < 50 || Le32(bytes, 46) > 256)) return false;
  return Fits(fits, static_cast<std::int32_t>(Le32(bytes, 18)),
              std::llabs(static_cast<std::int32_t>(Le32(bytes, 22))));
}

bool IconHeadersPass(std::string_view bytes, SizeCheck fits, bool png_images) {
  if (!IsIcon(bytes)) return false;
  // Every image the directory lists lies inside the file, after the
  // directory.
  const std::size_t count = Le16(bytes, 4);
  if (bytes.size() < 6 + 16 * count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    const std::uint64_t length = Le32(bytes, entry + 8), offset = Le32(bytes, entry + 12);
    if (offset + length > bytes.size() || offset < 6 + 16 * count || length < 40) return false;
    const std::string_view image = bytes.substr(offset);
    if (png_images && image.substr(0, 4) == "\x89PNG") continue;  // its own decoder checks it
    // A bitmap image without its file header: a 40-byte header, one plane, a
    // known depth and a palette of at most 256 entries; its height counts
    // the colour rows and the mask rows.
    const unsigned depth = Le16(image, 14);
    if (Le32(image, 0) != 40 || Le16(image, 12) != 1 || Le32(image, 32) > 256 ||
        (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32))
      return false;
    if (!Fits(fits, static_cast<std::int32_t>(Le32(image, 4)),
              std::llabs(static_cast<std::int32_t>(Le32(image, 8))) / 2))
      return false;
  }
  return true;
}

}  // namespace picture_detail
