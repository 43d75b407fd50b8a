/*
 * Turns decoded frames and pictures into stills and posters. Pixels are copied into a 32-bit cairo
 * surface, painted scaled onto a target surface, and read back as a Frame or written as PNG; JPEG
 * encoding takes its rows straight from the Frame. The size functions are plain arithmetic on a
 * display aspect and a box, and give the sizes to decode or scale to. Both poster makers share one
 * painting helper, which either crops the source or fits it whole.
 */
#include "images.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/jpeg_writer.h"

namespace {

// These deleters let unique_ptr drop one reference or free the object on every return path. A
// cairo context holds its own reference to its target surface, so the order in which the two are
// released does not matter.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
struct FontDeleter {
  void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;
using FontPtr = std::unique_ptr<PangoFontDescription, FontDeleter>;

// An opaque cairo surface holding the frame.
SurfacePtr SurfaceOf(const Frame& frame) {
  SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, frame.width, frame.height));
  unsigned char* data = cairo_image_surface_get_data(s.get());
  // Cairo chooses the row length in bytes and may pad rows, so rows are found by this stride and
  // not by width * 4.
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < frame.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
    const std::uint8_t* p = &frame.rgb[std::size_t(y) * frame.width * 3];
    // Cairo's pixels are native-endian 32-bit words, so building the value with shifts gives the
    // right channel order on any byte order. The top byte is unused in RGB24.
    for (int x = 0; x < frame.width; ++x, p += 3) row[x] = 0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2];
  }
  // Cairo must be told that pixels were written behind its back, or it may go on using what it had
  // cached.
  cairo_surface_mark_dirty(s.get());
  return s;
}

// A cairo surface holding the picture, premultiplied as cairo wants.
SurfacePtr SurfaceOf(const Picture& picture) {
  SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height));
  unsigned char* data = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < picture.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
    const std::uint8_t* p = &picture.rgba[std::size_t(y) * picture.width * 4];
    for (int x = 0; x < picture.width; ++x, p += 4) {
      const unsigned a = p[3];
      // Scales a channel by alpha, rounded to nearest: 201 at alpha 128 is (25728 + 127) / 255 =
      // 101. A full channel of 255 gives exactly alpha, so no channel exceeds it, as premultiplied
      // data requires.
      auto pre = [a](unsigned v) { return (v * a + 127) / 255; };
      row[x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
    }
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

// Expects a 32-bit image surface and drops the top byte, so the result is right only for opaque
// content such as an RGB24 target. The flush completes pending drawing before the pixels are read
// directly.
Frame FrameOf(cairo_surface_t* s) {
  cairo_surface_flush(s);
  Frame f;
  f.width = cairo_image_surface_get_width(s);
  f.height = cairo_image_surface_get_height(s);
  f.rgb.resize(std::size_t(f.width) * std::size_t(f.height) * 3);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < f.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    std::uint8_t* p = &f.rgb[std::size_t(y) * f.width * 3];
    for (int x = 0; x < f.width; ++x, p += 3) {
      p[0] = (row[x] >> 16) & 0xFF;
      p[1] = (row[x] >> 8) & 0xFF;
      p[2] = row[x] & 0xFF;
    }
  }
  return f;
}

enum class Scaling { Cover, Fit };

// Paints `source` scaled to cover the target surface (Cover: cut at the
// sides) or to fit inside it (Fit: whole, the rest left as it is), centred.
void PaintScaled(cairo_t* cr, cairo_surface_t* source, Size target, Scaling how) {
  const double sw = cairo_image_surface_get_width(source), sh = cairo_image_surface_get_height(source);
  const double across = target.width / sw, down = target.height / sh;
  // For a 1920 x 1080 source and a 480 x 280 target the factors are 0.25 and 0.259. Cover takes
  // 0.259, making it about 498 wide with some 9 pixels cut on each side; Fit takes 0.25, making it
  // 270 high with 5 pixels left above and below.
  const double scale = how == Scaling::Cover ? std::max(across, down) : std::min(across, down);
  cairo_save(cr);
  // Translating before scaling keeps the offset in target pixels; it is negative on the side that
  // Cover crops.
  cairo_translate(cr, (target.width - sw * scale) / 2, (target.height - sh * scale) / 2);
  cairo_scale(cr, scale, scale);
  if (how == Scaling::Fit) {
    // The scale is already in force, so the rectangle is in source pixels and confines painting to
    // the picture itself.
    cairo_rectangle(cr, 0, 0, sw, sh);
    cairo_clip(cr);
  }
  // This creates a new pattern, so the filter and extend mode have to be set after it.
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Covering, the edge pixels stretch over what rounding leaves at the sides.
  if (how == Scaling::Cover) cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  // Undoes the transform and clip, so that callers go on drawing in target pixels.
  cairo_restore(cr);
}

// Cairo hands over the PNG in pieces; the closure is the string that collects them.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string PngBytes(cairo_surface_t* s) {
  std::string out;
  // On an error the partial output is dropped, so an empty string means failure.
  if (cairo_surface_write_to_png_stream(s, AppendBytes, &out) != CAIRO_STATUS_SUCCESS) return {};
  return out;
}

}  // namespace

Size FitInside(double aspect, Size box) {
  // Written as a negation so that NaN, like zero and negative values, falls back to 16:9.
  if (!(aspect > 0)) aspect = 16.0 / 9.0;
  // Full width is tried first, then full height if that is too tall. In a 192 x 132 box, 16:9
  // gives 192 x 108, while 4:3 would need 144 rows and becomes 176 x 132. The clamp lifts a side
  // rounded to 0 up to 1.
  Size s{box.width, int(std::lround(box.width / aspect))};
  if (s.height > box.height) s = {int(std::lround(box.height * aspect)), box.height};
  return {std::clamp(s.width, 1, box.width), std::clamp(s.height, 1, box.height)};
}

Size Cover(double aspect, Size box) {
  if (!(aspect > 0)) aspect = 16.0 / 9.0;
  // Rounds up, since rounding down could leave a strip of the box uncovered: 16:9 over 480 x 280
  // falls short at full width and becomes 498 x 280.
  Size s{box.width, int(std::ceil(box.width / aspect))};
  if (s.height < box.height) s = {int(std::ceil(box.height * aspect)), box.height};
  return {std::max(s.width, box.width), std::max(s.height, box.height)};
}

Size FrameSize(const VideoInfo& info) {
  if (info.width <= 0 || info.height <= 0) return Cover(info.aspect, kPosterSize);
  // The height bound is the coded one, so the aspect alone sets the width: a 720 x 576 video shown
  // at 16:9 gives 1024 x 576. Very wide video reaches the 3840 bound first and loses height
  // instead.
  const int height = std::min(info.height, 2160);
  return FitInside(info.aspect, {3840, height});
}

Frame Scaled(const Frame& frame, Size size) {
  const SurfacePtr source = SurfaceOf(frame);
  const SurfacePtr target(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
  const ContextPtr cr(cairo_create(target.get()));
  // The axes scale separately, so the target is always filled and a size of another aspect
  // stretches the frame. Callers keep the shape by passing a size made from the same aspect.
  cairo_scale(cr.get(), double(size.width) / frame.width, double(size.height) / frame.height);
  cairo_set_source_surface(cr.get(), source.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
  // Repeats edge pixels where the filter samples past the frame, which would otherwise darken the
  // borders.
  cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
  cairo_paint(cr.get());
  return FrameOf(target.get());
}

std::string JpegBytes(const Frame& frame) {
  const std::size_t stride = std::size_t(frame.width) * 3;
  JpegOptions options;
  options.quality = 85;
  // The encoder asks for rows by number; rows in the Frame are packed, with no padding, so one
  // copy of width * 3 bytes serves each.
  return EncodeJpeg(
      frame.width, frame.height,
      [&frame, stride](int y, std::uint8_t* out) { std::memcpy(out, &frame.rgb[std::size_t(y) * stride], stride); },
      options);
}

std::string PosterFromFrame(const Frame& frame, const std::string& name) {
  const Size size = kPosterSize;
  const SurfacePtr target(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
  const ContextPtr cr(cairo_create(target.get()));
  const SurfacePtr source = SurfaceOf(frame);
  PaintScaled(cr.get(), source.get(), size, Scaling::Cover);

  // The name, at most two lines, in the largest size from 24 down to 13
  // pixels that fits 440 pixels wide.
  const int margin = 20, band_padding = 9;
  const LayoutPtr layout(pango_cairo_create_layout(cr.get()));
  pango_layout_set_text(layout.get(), name.c_str(), -1);
  pango_layout_set_width(layout.get(), (size.width - 2 * margin) * PANGO_SCALE);
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
  // A negative height is a limit in lines per paragraph, not in pixels; text beyond it ends in an
  // ellipsis.
  pango_layout_set_height(layout.get(), -2);
  pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
  const FontPtr font(pango_font_description_from_string("DejaVu Sans Bold"));
  // Stops at the first size that needs a single line. Wrapping onto a second line is accepted only
  // at 13 pixels, the last size tried.
  for (int px = 24; px >= 13; --px) {
    pango_font_description_set_absolute_size(font.get(), px * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    if (pango_layout_get_line_count(layout.get()) == 1 || px == 13) break;
  }
  int text_w = 0, text_h = 0;
  pango_layout_get_pixel_size(layout.get(), &text_w, &text_h);
  // The band follows the measured text: 28 pixels of text give a band of 46, which starts at row
  // 234 with the text at row 243.
  const int band = text_h + 2 * band_padding;

  // The band darkens the frame towards the window's background colour.
  cairo_set_source_rgba(cr.get(), 10 / 255.0, 10 / 255.0, 10 / 255.0, 0.7);
  cairo_rectangle(cr.get(), 0, size.height - band, size.width, band);
  cairo_fill(cr.get());
  cairo_set_source_rgb(cr.get(), 243 / 255.0, 234 / 255.0, 210 / 255.0);
  cairo_move_to(cr.get(), margin, size.height - band + band_padding);
  pango_cairo_show_layout(cr.get(), layout.get());
  return PngBytes(target.get());
}

std::string PosterFromPicture(const Picture& picture) {
  const Size size = kPosterSize;
  const SurfacePtr target(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
  const ContextPtr cr(cairo_create(target.get()));
  // Painted first, because both transparent pixels and the margins left by Fit show what is
  // already on the target.
  cairo_set_source_rgb(cr.get(), 10 / 255.0, 10 / 255.0, 10 / 255.0);
  cairo_paint(cr.get());
  const SurfacePtr source = SurfaceOf(picture);
  // Covering crops what sticks out. A picture of a shape far from the
  // poster's (a portrait poster, a banner) would lose more than a quarter of
  // itself: it is fitted whole instead, on the background.
  const double aspect = double(picture.width) / picture.height, poster = double(size.width) / size.height;
  // The smaller quotient is the share of the picture that Cover would keep. The poster's aspect is
  // about 1.714, so 4:3 keeps 0.78 and is cropped, while a 2:3 portrait would keep 0.39 and is
  // fitted whole.
  if (std::min(aspect / poster, poster / aspect) < 0.75)
    PaintScaled(cr.get(), source.get(), size, Scaling::Fit);
  else
    PaintScaled(cr.get(), source.get(), size, Scaling::Cover);
  return PngBytes(target.get());
}
