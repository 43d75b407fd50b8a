// Windows bitmaps and icon files through GdkPixbuf's own BMP and ICO loaders,
// fed the bytes (no other loader is ever asked). The size is checked in the
// file's headers before anything is decoded.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/picture_decoders.h"

namespace picture_detail {
namespace {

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

Verdict DecodeBitmap(std::string_view bytes, Picture& out) {
  if (!IsBitmap(bytes)) return Verdict::NotMine;
  if (!BitmapHeadersPass(bytes, FitsPixbufLimits)) return Verdict::Broken;
  Loader loader("bmp");
  // A bitmap is drawn opaque: the fourth byte of 32-bit pixels is not alpha
  // in most files, and would make them invisible.
  return FromPixbuf(loader.Load(bytes), false, out);
}

Verdict DecodeIcon(std::string_view bytes, Picture& out) {
  if (!IsIcon(bytes)) return Verdict::NotMine;
  // GdkPixbuf reads a bitmap header at each image's offset, also where the
  // image is a PNG one.
  if (!IconHeadersPass(bytes, FitsPixbufLimits, false)) return Verdict::Broken;
  Loader loader("ico");
  return FromPixbuf(loader.Load(bytes), true, out);
}

}  // namespace picture_detail
