// Random bytes through the picture loader: decoding never crashes, leaks or
// takes a picture of the wrong shape, and the quick look at a file agrees with
// a full decode whenever that gives a picture.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/picture.h"

namespace {

const std::string& ScratchFile() {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz_picture-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto pic = DecodePictureBytes(bytes);
  if (pic && (pic->width < 1 || pic->height < 1 ||
              pic->rgba.size() != std::size_t(pic->width) * std::size_t(pic->height) * 4))
    std::abort();

  // The scratch path is ASCII, so its Windows-1251 and file-system names agree.
  if (!WriteWholeFile(ScratchFile(), bytes)) std::abort();
  const PictureInfo info = ProbePicture(ScratchFile());
  if (pic && (!info.decodable || info.width != pic->width || info.height != pic->height)) std::abort();
  return 0;
}
