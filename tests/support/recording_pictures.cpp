// Pictures of the recording toolkit: decoded for real, recorded by size.
#include "platform/picture.h"
#include "recording_toolkit.h"

namespace tk {

bool LoadPicture(PictureId picture, const std::string& path) {
  rec::R().log.push_back("LoadPicture " + std::to_string(picture) + " " + path);
  rec::R().pictures.erase(picture);
  const auto decoded = DecodePicture(path);
  if (!decoded) return false;
  rec::R().pictures.insert_or_assign(picture, rec::PictureInfo{decoded->width, decoded->height, decoded->has_alpha});
  return true;
}

}  // namespace tk
