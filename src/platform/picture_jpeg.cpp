// JPEG files through libjpeg(-turbo). Errors leave libjpeg through a longjmp
// back into the function that set it; the decompressor and every buffer are
// owned by objects of the caller, so nothing is leaked on that path.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it; jerror.h needs jpeglib.h.
#include <jpeglib.h>
#include <jerror.h>

#include "platform/picture_decoders.h"

namespace picture_detail {
namespace {

// More scans than any real progressive file has; a crafted file with
// thousands of tiny scans would otherwise keep the decoder busy for minutes.
constexpr int kMaxScans = 256;

// Each scan of a progressive file passes over the whole picture, so the work
// grows with scans x pixels: this many pixel-scans at most, 16 scans of the
// largest allowed picture (a progressive file has about 10), so one picture
// takes well under a second.
constexpr std::uint64_t kMaxScanPixels = 16 * (kMaxPictureBytes / 4);

// Memory libjpeg may take for itself: room for the coefficients of the
// largest allowed progressive picture.
constexpr long kMaxLibjpegMemory = static_cast<long>(kMaxPictureBytes * 2);

struct ErrorManager {
  jpeg_error_mgr mgr;  // first, so libjpeg's pointer to it is one to us
  std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Messages are never printed. Picture data that is missing (the file or a
// segment ends before the data does) or garbled is a failure: libjpeg would
// fill the rest with grey, and a cut-off still is a broken file to the person
// looking at it. Other warnings still give the picture, as libjpeg means
// them to: stray bytes between markers, or a file that ends without its
// end-of-image marker once all its data has been read.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  switch (cinfo->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
      OnError(cinfo);
    default:
      break;
  }
}

void OnProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  const std::uint64_t scans = d->input_scan_number > 0 ? static_cast<std::uint64_t>(d->input_scan_number) : 0;
  if (scans > kMaxScans || scans * d->image_width * d->image_height > kMaxScanPixels) OnError(cinfo);
}

// Owns one decompressor. Created and destroyed outside any setjmp region.
class Decompressor {
 public:
  Decompressor() {
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = OnError;
    errors.mgr.emit_message = OnMessage;
    progress.progress_monitor = OnProgress;
  }
  ~Decompressor() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  jpeg_progress_mgr progress{};
  bool created = false;
};

// Creates the decompressor and reads the headers. Must be called under the
// caller's setjmp.
void ReadHeaders(Decompressor& d) {
  jpeg_create_decompress(&d.cinfo);
  d.created = true;
  d.cinfo.progress = &d.progress;
  d.cinfo.mem->max_memory_to_use = kMaxLibjpegMemory;
}

// Chooses the output for the file's colour space: RGBA straight from libjpeg
// for grey, YCbCr and RGB; CMYK (YCCK converted by libjpeg) for us to turn
// into RGB. False for anything else.
bool ChooseOutput(jpeg_decompress_struct& cinfo) {
  if (!FitsLimits(cinfo.image_width, cinfo.image_height)) return false;
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      cinfo.out_color_space = JCS_EXT_RGBA;
      return true;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo.out_color_space = JCS_CMYK;
      return true;
    default:
      return false;
  }
}

// CMYK samples to RGBA in place. Files written by Adobe software store the
// samples inverted (255 = no ink); others store the ink amount.
void CmykToRgba(std::uint8_t* row, std::size_t pixels, bool inverted) {
  for (std::size_t i = 0; i < pixels; ++i, row += 4) {
    unsigned c = row[0], m = row[1], y = row[2], k = row[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    row[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
    row[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    row[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    row[3] = 255;
  }
}

bool RunDecode(Decompressor& d, std::string_view bytes, Picture& pic) {
  if (setjmp(d.errors.jump)) return false;
  ReadHeaders(d);
  jpeg_mem_src(&d.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d.cinfo, TRUE);
  if (!ChooseOutput(d.cinfo)) return false;
  d.cinfo.scale_num = d.cinfo.scale_denom = 1;
  jpeg_start_decompress(&d.cinfo);
  const std::size_t width = d.cinfo.output_width, height = d.cinfo.output_height;
  if (d.cinfo.output_components != 4 || width != d.cinfo.image_width ||
      height != d.cinfo.image_height)
    return false;
  pic.width = static_cast<int>(width);
  pic.height = static_cast<int>(height);
  pic.has_alpha = false;
  pic.rgba.resize(width * height * 4);
  const bool cmyk = d.cinfo.out_color_space == JCS_CMYK;
  while (d.cinfo.output_scanline < height) {
    std::uint8_t* row = pic.rgba.data() + d.cinfo.output_scanline * width * 4;
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&d.cinfo, rows, 1) != 1) return false;
    if (cmyk) CmykToRgba(row, width, d.cinfo.saw_Adobe_marker);
  }
  // The picture is complete; whatever follows the last scan is not read.
  return true;
}

bool RunProbe(Decompressor& d, std::FILE* file, PictureInfo& info) {
  if (setjmp(d.errors.jump)) return false;
  ReadHeaders(d);
  jpeg_stdio_src(&d.cinfo, file);
  jpeg_read_header(&d.cinfo, TRUE);
  info.width = static_cast<int>(std::min<JDIMENSION>(d.cinfo.image_width, 1u << 30));
  info.height = static_cast<int>(std::min<JDIMENSION>(d.cinfo.image_height, 1u << 30));
  return ChooseOutput(d.cinfo);
}

}  // namespace

bool IsJpeg(std::string_view head) {
  return head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
         static_cast<unsigned char>(head[1]) == 0xD8;
}

Verdict DecodeJpeg(std::string_view bytes, Picture& out) {
  if (!IsJpeg(bytes)) return Verdict::NotMine;
  Decompressor d;
  Picture pic;
  if (!RunDecode(d, bytes, pic)) return Verdict::Broken;
  out = std::move(pic);
  return Verdict::Decoded;
}

Verdict ProbeJpegHeader(std::FILE* file, PictureInfo& info) {
  Decompressor d;
  return RunProbe(d, file, info) ? Verdict::Decoded : Verdict::Broken;
}

}  // namespace picture_detail
