// PNG files through libpng. Errors leave libpng through png_longjmp back into
// the function that called setjmp; the read structures, the pixels and the
// row table belong to the caller, so nothing is leaked on that path.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/picture_decoders.h"

namespace picture_detail {
namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The most libpng may allocate for one chunk's data, and what it may inflate
// a compressed text or profile to: no still needs more of either.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng only warns about a chunk longer than its allocation limit, and then
// allocates and clears that much anyway (up to 2 GiB from a 78-byte file);
// that warning ends the decode instead.
void OnWarning(png_structp png, png_const_charp message) {
  if (message && std::strstr(message, "chunk data is too large")) png_longjmp(png, 1);
}

// No chunk's data can be longer than the file, nor longer than the cap.
void LimitChunks(png_structp png, std::uint64_t file_size) {
  png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(std::min<std::uint64_t>(kMaxChunkBytes, file_size)));
}

// Owns libpng's read and info structures.
class Reader {
 public:
  Reader() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  explicit operator bool() const { return png && info; }

  png_structp png = nullptr;
  png_infop info = nullptr;
};

struct MemorySource {
  const unsigned char* data;
  std::size_t size;
  std::size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* src = static_cast<MemorySource*>(png_get_io_ptr(png));
  if (length > src->size - src->pos) png_error(png, "file ends early");
  std::memcpy(out, src->data + src->pos, length);
  src->pos += length;
}

// Reads the header chunks and checks the size; under the caller's setjmp.
bool ReadHeaders(Reader& r) {
  png_read_info(r.png, r.info);
  return FitsLimits(png_get_image_width(r.png, r.info), png_get_image_height(r.png, r.info));
}

bool RunDecode(Reader& r, MemorySource& src, Picture& pic, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_read_fn(r.png, &src, ReadFromMemory);
  png_set_user_limits(r.png, kMaxPictureSide, kMaxPictureSide);
  LimitChunks(r.png, src.size);
  if (!ReadHeaders(r)) return false;
  const png_uint_32 width = png_get_image_width(r.png, r.info);
  const png_uint_32 height = png_get_image_height(r.png, r.info);
  const int colour = png_get_color_type(r.png, r.info);
  // Palette and grey expanded to colour, transparency entries to an alpha
  // channel, 16-bit samples reduced to 8; pictures without alpha get an
  // opaque one so every row is RGBA.
  pic.has_alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(r.png, r.info, PNG_INFO_tRNS);
  png_set_expand(r.png);
  png_set_scale_16(r.png);
  png_set_gray_to_rgb(r.png);
  if (!pic.has_alpha) png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  if (png_get_rowbytes(r.png, r.info) != std::size_t{width} * 4) return false;
  pic.width = static_cast<int>(width);
  pic.height = static_cast<int>(height);
  pic.rgba.resize(std::size_t{width} * height * 4);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pic.rgba.data() + std::size_t{y} * width * 4;
  png_read_image(r.png, rows.data());
  // The image data is complete; chunks after it are not needed.
  return true;
}

bool RunProbe(Reader& r, std::FILE* file, PictureInfo& info) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_init_io(r.png, file);
  std::uint64_t size = 0;
  if (!StreamFileSize(file, &size)) return false;
  LimitChunks(r.png, size);
  const bool fits = ReadHeaders(r);
  info.width = static_cast<int>(png_get_image_width(r.png, r.info));
  info.height = static_cast<int>(png_get_image_height(r.png, r.info));
  return fits;
}

}  // namespace

bool IsPng(std::string_view head) {
  return head.size() >= sizeof kSignature && std::memcmp(head.data(), kSignature, sizeof kSignature) == 0;
}

Verdict DecodePng(std::string_view bytes, Picture& out) {
  if (!IsPng(bytes)) return Verdict::NotMine;
  Reader r;
  if (!r) return Verdict::Broken;
  MemorySource src{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  Picture pic;
  std::vector<png_bytep> rows;
  if (!RunDecode(r, src, pic, rows)) return Verdict::Broken;
  out = std::move(pic);
  return Verdict::Decoded;
}

Verdict ProbePngHeader(std::FILE* file, PictureInfo& info) {
  Reader r;
  if (!r) return Verdict::Broken;
  return RunProbe(r, file, info) ? Verdict::Decoded : Verdict::Broken;
}

}  // namespace picture_detail
