// Windows bitmaps and icon files through GdkPixbuf's own BMP and ICO loaders,
// fed the bytes (no other loader is ever asked). The size is checked in the
// file's headers before anything is decoded.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <cstring>

#include "platform/picture_decoders.h"

namespace picture_detail {
namespace {

std::uint32_t Le16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t Le32(std::string_view b, std::size_t at) {
  return Le16(b, at) | Le16(b, at + 2) << 16;
}

// GdkPixbuf's picture and our RGBA copy of it are held at the same time, so a
// picture through it may take half the byte limit: the two together stay
// within kMaxPictureBytes, however little of the file describes them (a
// run-length-encoded bitmap of millions of pixels fits in a few bytes).
bool FitsPixbufLimits(std::uint64_t width, std::uint64_t height) {
  return FitsLimits(width, height) && width * height * 4 * 2 <= kMaxPictureBytes;
}

// Owns a loader; closes it before releasing it, as GdkPixbuf asks.
class Loader {
 public:
  explicit Loader(const char* type) : loader_(gdk_pixbuf_loader_new_with_type(type, nullptr)) {}
  ~Loader() {
    if (!loader_) return;
    if (!closed_) gdk_pixbuf_loader_close(loader_, nullptr);
    g_object_unref(loader_);
  }
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  // Feeds all the bytes and finishes. The picture, owned by the loader, or
  // null when the bytes do not decode or its size is refused.
  GdkPixbuf* Load(std::string_view bytes) {
    if (!loader_) return nullptr;
    g_signal_connect(loader_, "size-prepared", G_CALLBACK(OnSizePrepared), &refused_);
    const bool written = gdk_pixbuf_loader_write(
        loader_, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    closed_ = true;
    const bool finished = gdk_pixbuf_loader_close(loader_, nullptr);
    if (!written || !finished || refused_) return nullptr;
    return gdk_pixbuf_loader_get_pixbuf(loader_);
  }

 private:
  static void OnSizePrepared(GdkPixbufLoader*, int width, int height, gpointer refused) {
    if (!FitsPixbufLimits(width > 0 ? width : 0, height > 0 ? height : 0)) *static_cast<bool*>(refused) = true;
  }

  GdkPixbufLoader* loader_;
  bool closed_ = false;
  bool refused_ = false;
};

Verdict FromPixbuf(GdkPixbuf* pixbuf, bool keep_alpha, Picture& out) {
  if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
    return Verdict::Broken;
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (!FitsLimits(width, height) || channels != (alpha ? 4 : 3)) return Verdict::Broken;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  Picture pic;
  pic.width = width;
  pic.height = height;
  pic.has_alpha = alpha && keep_alpha;
  pic.rgba.resize(std::size_t(width) * height * 4);
  std::uint8_t* to = pic.rgba.data();
  for (int y = 0; y < height; ++y) {
    const guchar* from = pixels + std::size_t(y) * stride;
    for (int x = 0; x < width; ++x, from += channels, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = pic.has_alpha ? from[3] : 255;
    }
  }
  out = std::move(pic);
  return Verdict::Decoded;
}

}  // namespace

bool IsBitmap(std::string_view head) { return head.size() >= 2 && head[0] == 'B' && head[1] == 'M'; }

// An icon file's header: reserved 0, type 1 (icon, not cursor), at least one
// image.
bool IsIcon(std::string_view head) {
  return head.size() >= 6 && Le16(head, 0) == 0 && Le16(head, 2) == 1 && Le16(head, 4) > 0;
}

Verdict DecodeBitmap(std::string_view bytes, Picture& out) {
  if (!IsBitmap(bytes)) return Verdict::NotMine;
  // The info header follows the 14-byte file header; its first field is its
  // own size. The old 12-byte form holds 16-bit sides, the others 32-bit ones
  // with a negative height for rows stored top down.
  // GdkPixbuf sizes its buffers by the offset of the pixels and the header
  // size, so both must lie inside the file.
  if (bytes.size() < 26 || Le32(bytes, 10) > bytes.size() || Le32(bytes, 14) > bytes.size() - 14)
    return Verdict::Broken;
  std::int64_t width, height;
  if (Le32(bytes, 14) == 12) {
    width = Le16(bytes, 18);
    height = Le16(bytes, 20);
  } else {
    width = static_cast<std::int32_t>(Le32(bytes, 18));
    height = std::llabs(static_cast<std::int32_t>(Le32(bytes, 22)));
    // The palette length, which GdkPixbuf also allocates by: at most 256.
    if (Le32(bytes, 14) >= 40 && (bytes.size() < 50 || Le32(bytes, 46) > 256)) return Verdict::Broken;
  }
  if (width <= 0 || !FitsPixbufLimits(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
    return Verdict::Broken;
  Loader loader("bmp");
  // A bitmap is drawn opaque: the fourth byte of 32-bit pixels is not alpha
  // in most files, and would make them invisible.
  return FromPixbuf(loader.Load(bytes), false, out);
}

Verdict DecodeIcon(std::string_view bytes, Picture& out) {
  if (!IsIcon(bytes)) return Verdict::NotMine;
  // Every image the directory lists must lie inside the file: GdkPixbuf
  // sizes its buffers by these fields.
  const std::size_t count = Le16(bytes, 4);
  if (bytes.size() < 6 + 16 * count) return Verdict::Broken;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t length = Le32(bytes, 6 + 16 * i + 8), offset = Le32(bytes, 6 + 16 * i + 12);
    if (offset + length > bytes.size()) return Verdict::Broken;
    // Each image lies after the directory and is a bitmap without its file
    // header, whose header GdkPixbuf sizes its buffers by (reading it at the
    // offset whatever length the directory gives, and taking a PNG image for
    // one too): a 40-byte header, one plane, a known depth and a palette of at
    // most 256 entries.
    if (offset < 6 + 16 * count || length < 40) return Verdict::Broken;
    const std::string_view image = bytes.substr(offset);
    const unsigned depth = Le16(image, 14);
    if (Le32(image, 0) != 40 || Le16(image, 12) != 1 || Le32(image, 32) > 256 ||
        (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32))
      return Verdict::Broken;
    // Its size, with the height counting the colour rows and the mask rows.
    const std::int64_t width = static_cast<std::int32_t>(Le32(image, 4));
    const std::int64_t height = std::llabs(static_cast<std::int32_t>(Le32(image, 8))) / 2;
    if (width <= 0 || !FitsPixbufLimits(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
      return Verdict::Broken;
  }
  Loader loader("ico");
  return FromPixbuf(loader.Load(bytes), true, out);
}

}  // namespace picture_detail
