// Recognising a picture file by its content and handing it to the decoder of
// its format.
#include "platform/picture.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/files.h"
#include "platform/picture_decoders.h"

using picture_detail::Verdict;

namespace picture_detail {

bool FitsLimits(std::uint64_t width, std::uint64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height * 4 <= kMaxPictureBytes;
}

}  // namespace picture_detail

namespace {

struct Decoder {
  PictureFormat format;
  const char* name;  // as the programs name the format to the user
  bool (*claims)(std::string_view head);
  Verdict (*decode)(std::string_view bytes, Picture& out);
};

// The formats in the order the programs list them to the user. Each claims
// a file by its own signature ("BM", the icon header, JPEG's and PNG's
// marks), so no two claim the same bytes and the order decides nothing else.
// A file its format claims and fails to decode is not offered to the others.
constexpr Decoder kDecoders[] = {
    {PictureFormat::Jpeg, "JPEG", picture_detail::IsJpeg, picture_detail::DecodeJpeg},
    {PictureFormat::Png, "PNG", picture_detail::IsPng, picture_detail::DecodePng},
    {PictureFormat::Bitmap, "BMP", picture_detail::IsBitmap, picture_detail::DecodeBitmap},
    {PictureFormat::Icon, "ICO", picture_detail::IsIcon, picture_detail::DecodeIcon},
};

std::uint64_t SizeOf(const FileHandle& file) {
  std::uint64_t size = 0;
  return FileSize(file, &size) ? size : 0;
}

// The first bytes of the file, enough to tell every format apart.
std::string Head(const FileHandle& file) {
  char buf[16];
  const std::uint64_t size = SizeOf(file);
  const std::size_t length = size < sizeof buf ? size : sizeof buf;
  return ReadAt(file, 0, buf, length) ? std::string(buf, length) : std::string();
}

// Whether the file ends the way a complete file of its format ends: JPEG with
// the end-of-image marker, PNG with its IEND chunk. A file that does may still
// carry damage inside; one that does not may still decode (trailing bytes),
// which only a full decode can tell.
bool EndsComplete(const FileHandle& file, PictureFormat format) {
  static constexpr unsigned char kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  const std::size_t length = format == PictureFormat::Jpeg ? 2 : sizeof kIend;
  const std::uint64_t size = SizeOf(file);
  char tail[sizeof kIend];
  if (size < length || !ReadAt(file, size - length, tail, length)) return false;
  if (format == PictureFormat::Jpeg)
    return static_cast<unsigned char>(tail[0]) == 0xFF && static_cast<unsigned char>(tail[1]) == 0xD9;
  return std::memcmp(tail, kIend, sizeof kIend) == 0;
}

}  // namespace

std::string PictureFormatNames() {
  std::string names;
  for (const Decoder& d : kDecoders) {
    if (!names.empty()) names += ", ";
    names += d.name;
  }
  return names;
}

std::string PictureFormatName(PictureFormat format) {
  for (const Decoder& d : kDecoders)
    if (d.format == format) return d.name;
  return {};
}

std::optional<Picture> DecodePictureBytes(std::string_view bytes) {
  try {
    for (const Decoder& d : kDecoders) {
      Picture pic;
      switch (d.decode(bytes, pic)) {
        case Verdict::NotMine:
          continue;
        case Verdict::Broken:
          return std::nullopt;
        case Verdict::Decoded:
          return pic;
      }
    }
  } catch (const std::bad_alloc&) {
  }
  return std::nullopt;
}

std::optional<Picture> DecodePicture(std::string_view cp1251_path) {
  // A compressed picture is always smaller than the largest it may decode to.
  std::string bytes;
  if (!ReadWholeFile(cp1251_path, kMaxPictureBytes, &bytes)) return std::nullopt;
  return DecodePictureBytes(bytes);
}

PictureInfo ProbePicture(std::string_view cp1251_path) {
  PictureInfo info;
  const FileHandle file = OpenForReading(cp1251_path);
  if (!file) return info;
  const std::string head = Head(file);
  info.format = PictureFormat::Unknown;
  for (const Decoder& d : kDecoders)
    if (d.claims(head)) {
      info.format = d.format;
      break;
    }
  if (info.format == PictureFormat::Unknown) return info;

  if (info.format == PictureFormat::Jpeg || info.format == PictureFormat::Png) {
    // Read the headers through a stream of its own; the descriptor stays
    // open for the look at the end of the file.
    const Stream stream = OpenStream(file);
    if (!stream) return info;
    const Verdict header = info.format == PictureFormat::Jpeg
                               ? picture_detail::ProbeJpegHeader(stream.get(), info)
                               : picture_detail::ProbePngHeader(stream.get(), info);
    if (header != Verdict::Decoded) return info;
    if (EndsComplete(file, info.format)) {
      info.decodable = true;
      return info;
    }
  }
  std::string bytes;
  if (!ReadWholeFile(file, kMaxPictureBytes, &bytes)) return info;
  if (const auto pic = DecodePictureBytes(bytes)) {
    info.width = pic->width;
    info.height = pic->height;
    info.decodable = true;
  }
  return info;
}
