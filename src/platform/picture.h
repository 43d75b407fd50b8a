// Pictures decoded from files, recognised by their content, not their name:
// "BM" is a Windows bitmap, then a Windows icon file is tried, then the
// decoders in order: JPEG (libjpeg), PNG (libpng).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Picture {
  int width = 0;
  int height = 0;
  bool has_alpha = false;  // drawn with its transparency
  // width * height pixels, rows top to bottom, 4 bytes each: R, G, B, A
  // (straight, not premultiplied alpha; 255 throughout without alpha).
  std::vector<std::uint8_t> rgba;
};

enum class PictureFormat { Missing, Bitmap, Icon, Jpeg, Png, Unknown };

// Decoding refuses pictures larger than this on a side or in bytes, as no
// still needs more.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPictureBytes = 256ull << 20;

// The formats pictures are read in, as the programs name them to the user:
// "JPEG, PNG, BMP, ICO".
std::string PictureFormatNames();

// One format's name ("PNG"); empty for Missing and Unknown.
std::string PictureFormatName(PictureFormat format);

// Decodes the file at a Windows-1251 path. Empty when the file cannot be
// opened, nothing accepts it, or decoding fails.
std::optional<Picture> DecodePicture(std::string_view cp1251_path);

// Decodes a picture held in memory, by the same rules.
std::optional<Picture> DecodePictureBytes(std::string_view bytes);

struct PictureInfo {
  PictureFormat format = PictureFormat::Missing;
  int width = 0;   // 0 when unknown
  int height = 0;
  bool decodable = false;  // a full decode would give a picture
};

// Tells the format of a file and whether it decodes, reading as little of it
// as the format allows: for JPEG and PNG the headers and the last bytes (a
// file cut short is read in full to be sure), so damage inside the
// compressed data of an otherwise complete file is not seen; bitmaps and
// icons are decoded. The size is the one the headers claim, also when it is
// refused.
PictureInfo ProbePicture(std::string_view cp1251_path);
