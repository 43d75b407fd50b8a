#include "platform/picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/jpeg_writer.h"
#include "process.h"
#include "recording_toolkit.h"

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(TVSHELF_TEST_DATA) + "/pictures/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  if (s.str().empty()) ADD_FAILURE() << "missing fixture " << name;
  return s.str();
}

std::string Be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string Le16(std::uint32_t v) { return {char(v), char(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v) + Le16(v >> 16); }

// A bitmap of the given size in 8-bit run-length encoding whose rows all end
// at once: a few bytes for any number of (blank) pixels.
std::string RleBitmap(int width, int height) {
  std::string data;
  for (int y = 0; y < height; ++y) data += std::string("\0\0", 2);
  data += std::string("\0\1", 2);
  const std::uint32_t offset = 14 + 40 + 2 * 4;
  return "BM" + Le32(offset + data.size()) + Le32(0) + Le32(offset) + Le32(40) + Le32(width) + Le32(height) +
         Le16(1) + Le16(8) + Le32(1) + Le32(data.size()) + Le32(2835) + Le32(2835) + Le32(2) + Le32(0) +
         Le32(0) + Le32(0xFFFFFF) + data;
}

// A progressive JPEG of the given size with `scans` scans: DC in one, then
// coefficient bands one at a time, component after component (at most 190).
std::string ProgressiveJpeg(int width, int height, int scans) {
  JpegOptions options;
  options.progressive = true;
  if (scans > 0) {
    options.scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int comp = 0; comp < 3; ++comp)
      for (int k = 1; k < 64; ++k) options.scans.push_back({1, {comp, 0, 0, 0}, k, k, 0, 0});
    // Bands left out are simply absent from the file.
    options.scans.resize(static_cast<std::size_t>(scans));
  }
  return EncodeJpeg(width, height, [width](int y, std::uint8_t* row) {
    for (int x = 0; x < width; ++x) {
      row[x * 3] = static_cast<unsigned char>(x);
      row[x * 3 + 1] = static_cast<unsigned char>(y);
      row[x * 3 + 2] = static_cast<unsigned char>(x + y);
    }
  }, options);
}

struct Pixel {
  int x, y;
  int r, g, b, a;
};

// Every file is stored as "1.jpg": the name never decides the format.
TEST(Pictures, DecodedByContentWhateverTheName) {
  const struct {
    const char* file;
    PictureFormat format;
    int width, height;
    bool alpha;
    int tolerance;  // JPEG is lossy
    std::vector<Pixel> pixels;
  } cases[] = {
      {"rgb.jpg", PictureFormat::Jpeg, 16, 8, false, 12, {{1, 1, 254, 0, 0, 255}, {14, 6, 0, 0, 254, 255}}},
      {"progressive.jpg", PictureFormat::Jpeg, 16, 8, false, 12, {{0, 7, 254, 0, 0, 255}, {15, 0, 0, 0, 254, 255}}},
      {"grey.jpg", PictureFormat::Jpeg, 8, 8, false, 2, {{3, 3, 128, 128, 128, 255}}},
      {"cmyk.jpg", PictureFormat::Jpeg, 8, 8, false, 12, {{4, 4, 255, 0, 0, 255}}},
      {"rgb.png", PictureFormat::Png, 3, 2, false, 0,
       {{0, 0, 10, 20, 30, 255}, {2, 0, 70, 80, 90, 255}, {0, 1, 1, 2, 3, 255}, {2, 1, 7, 8, 9, 255}}},
      {"alpha.png", PictureFormat::Png, 2, 1, true, 0, {{0, 0, 200, 100, 50, 0}, {1, 0, 200, 100, 50, 255}}},
      {"deep.png", PictureFormat::Png, 2, 2, false, 0, {{1, 1, 255, 18, 0, 255}}},
      {"palette.png", PictureFormat::Png, 2, 1, false, 0, {{0, 0, 255, 0, 0, 255}, {1, 0, 0, 255, 0, 255}}},
      {"palette-trns.png", PictureFormat::Png, 2, 1, true, 0, {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 255, 0, 255}}},
      {"grey.png", PictureFormat::Png, 4, 1, false, 0,
       {{0, 0, 0, 0, 0, 255}, {1, 0, 85, 85, 85, 255}, {2, 0, 170, 170, 170, 255}, {3, 0, 255, 255, 255, 255}}},
      {"grey-alpha.png", PictureFormat::Png, 1, 1, true, 0, {{0, 0, 77, 77, 77, 0}}},
      {"interlaced.png", PictureFormat::Png, 9, 9, false, 0, {{0, 0, 255, 255, 255, 255}, {8, 8, 0, 0, 255, 255}}},
      {"rgb.bmp", PictureFormat::Bitmap, 2, 2, false, 0,
       {{0, 0, 10, 20, 30, 255}, {1, 0, 40, 50, 60, 255}, {0, 1, 1, 2, 3, 255}, {1, 1, 4, 5, 6, 255}}},
      // A bitmap is drawn opaque even where its pixels carry an alpha byte.
      {"alpha.bmp", PictureFormat::Bitmap, 2, 1, false, 0, {{0, 0, 90, 80, 70, 255}}},
      {"icon.ico", PictureFormat::Icon, 16, 16, true, 0, {{0, 0, 255, 0, 0, 255}, {5, 5, 0, 0, 255, 0}}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    dir.WriteBytes("1.jpg", Fixture(c.file));
    const auto pic = DecodePicture("1.jpg");
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->width, c.width);
    EXPECT_EQ(pic->height, c.height);
    EXPECT_EQ(pic->has_alpha, c.alpha);
    ASSERT_EQ(pic->rgba.size(), std::size_t(c.width) * c.height * 4);
    for (const Pixel& p : c.pixels) {
      const std::uint8_t* at = &pic->rgba[(std::size_t(p.y) * c.width + p.x) * 4];
      EXPECT_NEAR(at[0], p.r, c.tolerance) << "red at " << p.x << "," << p.y;
      EXPECT_NEAR(at[1], p.g, c.tolerance) << "green at " << p.x << "," << p.y;
      EXPECT_NEAR(at[2], p.b, c.tolerance) << "blue at " << p.x << "," << p.y;
      EXPECT_EQ(at[3], p.a) << "alpha at " << p.x << "," << p.y;
    }
    if (!c.alpha) {
      for (std::size_t i = 3; i < pic->rgba.size(); i += 4) ASSERT_EQ(pic->rgba[i], 255) << "opaque throughout";
    }

    const PictureInfo info = ProbePicture("1.jpg");
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_TRUE(info.decodable);
  }
}

TEST(Pictures, BrokenOrEnormousFilesGiveNoPicture) {
  const std::string rgb_jpg = Fixture("rgb.jpg");
  const struct {
    const char* name;
    std::string bytes;
    PictureFormat format;
    int probed_width, probed_height;  // as the headers claim
  } cases[] = {
      {"junk", "This is not a picture at all.\n", PictureFormat::Unknown, 0, 0},
      {"empty", "", PictureFormat::Unknown, 0, 0},
      {"one byte of a JPEG", "\xFF", PictureFormat::Unknown, 0, 0},
      {"JPEG signature only", "\xFF\xD8", PictureFormat::Jpeg, 0, 0},
      {"bitmap mark only", "BM", PictureFormat::Bitmap, 0, 0},
      {"bitmap mark before a JPEG", "BM" + rgb_jpg, PictureFormat::Bitmap, 0, 0},
      {"icon header only", std::string("\0\0\1\0\1\0", 6), PictureFormat::Icon, 0, 0},
      {"PNG signature only", "\x89PNG\r\n\x1A\n", PictureFormat::Png, 0, 0},
      {"truncated JPEG", Fixture("truncated.jpg"), PictureFormat::Jpeg, 64, 64},
      {"truncated progressive JPEG", Fixture("truncated-progressive.jpg"), PictureFormat::Jpeg, 64, 64},
      {"truncated PNG", Fixture("truncated.png"), PictureFormat::Png, 3, 2},
      {"JPEG claiming 65000 x 65000", Fixture("huge.jpg"), PictureFormat::Jpeg, 65000, 65000},
      {"PNG claiming 100000 x 100000", Fixture("huge.png"), PictureFormat::Png, 100000, 100000},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecodePictureBytes(c.bytes));
    dir.WriteBytes("1.jpg", c.bytes);
    EXPECT_FALSE(DecodePicture("1.jpg"));
    const PictureInfo info = ProbePicture("1.jpg");
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.width, c.probed_width);
    EXPECT_EQ(info.height, c.probed_height);
    EXPECT_FALSE(info.decodable);
  }
  const PictureInfo missing = ProbePicture("absent.jpg");
  EXPECT_EQ(missing.format, PictureFormat::Missing);
  EXPECT_FALSE(missing.decodable);
  EXPECT_FALSE(DecodePicture("absent.jpg"));
  dir.WriteBytes("folder.jpg/x", "");
  EXPECT_FALSE(DecodePicture("folder.jpg"));
  EXPECT_EQ(ProbePicture("folder.jpg").format, PictureFormat::Missing);
}

// The bitmap and icon decoders size their buffers by header fields: a field
// that claims more than the file holds, or a layout they do not know, gives no
// picture. Each case changes one field of a fixture that decodes.
TEST(Pictures, BitmapAndIconHeadersMustFitTheFile) {
  const std::string bmp = Fixture("rgb.bmp"), ico = Fixture("icon.ico");
  ASSERT_TRUE(DecodePictureBytes(bmp));
  ASSERT_TRUE(DecodePictureBytes(ico));
  const std::size_t image = static_cast<unsigned char>(ico[18]) | static_cast<unsigned char>(ico[19]) << 8;
  auto with = [](std::string bytes, std::size_t at, const std::string& field) {
    return bytes.replace(at, field.size(), field);
  };
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"bitmap pixels past the end", with(bmp, 10, Le32(bmp.size() + 1))},
      {"bitmap info header past the end", with(bmp, 14, Le32(bmp.size()))},
      {"bitmap palette of 257 colours", with(bmp, 46, Le32(257))},
      {"bitmap 0 pixels wide", with(bmp, 18, Le32(0))},
      {"bitmap 100000 pixels wide", with(bmp, 18, Le32(100000))},
      {"icon image past the end", with(ico, 6 + 8, Le32(ico.size()))},
      {"icon image inside the directory", with(ico, 6 + 12, Le32(6))},
      {"icon image with a 12-byte header", with(ico, image, Le32(12))},
      {"icon image of two planes", with(ico, image + 12, Le16(2))},
      {"icon image of depth 3", with(ico, image + 14, Le16(3))},
      {"icon palette of 257 colours", with(ico, image + 32, Le32(257))},
      {"icon image 100000 pixels wide", with(ico, image + 4, Le32(100000))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecodePictureBytes(c.bytes));
  }
}

// Sizes are checked before anything is allocated: within the limits on one
// side only is not enough.
TEST(Pictures, SizeLimitCountsBothSidesAndBytes) {
  std::string tall = Fixture("rgb.jpg");
  const std::size_t sof = tall.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // 16 x 16385: over the side limit.
  tall[sof + 5] = '\x40';
  tall[sof + 6] = '\x01';
  EXPECT_FALSE(DecodePictureBytes(tall));
  // 16384 x 16384 is within each side but 1 GiB of pixels.
  std::string square = Fixture("rgb.jpg");
  square.replace(sof + 5, 4, std::string("\x40\x00\x40\x00", 4));
  EXPECT_FALSE(DecodePictureBytes(square));
}

// What follows a complete picture does not matter; the probe, which reads only
// headers and the last bytes, agrees with the full decode on such files.
TEST(Pictures, CompletePicturesWithOddEndingsStillDecode) {
  const std::string jpg = Fixture("rgb.jpg"), png = Fixture("rgb.png");
  ASSERT_EQ(jpg.substr(jpg.size() - 2), "\xFF\xD9");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"JPEG with bytes after its end", jpg + std::string(100, '\x55')},
      {"JPEG without its end marker", jpg.substr(0, jpg.size() - 2)},
      {"PNG with bytes after its end", png + "trailing"},
      {"PNG without its IEND chunk", png.substr(0, png.size() - 12)},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteBytes("1.jpg", c.bytes);
    EXPECT_TRUE(DecodePicture("1.jpg"));
    EXPECT_TRUE(ProbePicture("1.jpg").decodable);
  }
}

// A chunk's length is checked against the file and a cap before libpng
// allocates for it: a 78-byte file whose text chunk claims 2 GiB made it
// allocate and clear 2 GiB.
TEST(Pictures, ChunkLengthsAreCheckedBeforeAnythingIsAllocated) {
  if (!SystemMeasuresPeakMemory()) GTEST_SKIP() << "no peak memory of a child process to read here";
  const std::string png = Fixture("rgb.png");
  const std::string head = png.substr(0, 33);  // signature and IHDR
  const std::string rest = png.substr(33);
  const auto text = [](std::uint32_t claimed, const std::string& data) {
    return Be32(claimed) + "tEXtComment" + data;
  };
  TempDir dir;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"claims 2 GiB", head + text(0x7FFFFFF0u, std::string(30, 'x'))},
      {"claims 7 MiB, more than the file", head + text(7u << 20, std::string(30, 'x')) + rest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteBytes("1.png", c.bytes);
    const long growth = PeakGrowthMiB([&] {
      if (DecodePictureBytes(c.bytes) || DecodePicture("1.png") || ProbePicture("1.png").decodable) std::_Exit(3);
    });
    // A few MiB at most go to the decoder's own tables (and a sanitizer's).
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, 4);
    EXPECT_FALSE(DecodePictureBytes(c.bytes));
  }
}

// The work of a progressive JPEG grows with its scans times its pixels; past
// a budget it is refused, while a file of the usual ten scans decodes.
TEST(Pictures, ProgressiveScansAreBoundedByPixels) {
  const std::string usual = ProgressiveJpeg(3000, 2000, 0);
  const auto pic = DecodePictureBytes(usual);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->width, 3000);
  EXPECT_FALSE(DecodePictureBytes(ProgressiveJpeg(3000, 2000, 190)));
  // The same number of scans over a small picture is little work.
  EXPECT_TRUE(DecodePictureBytes(ProgressiveJpeg(64, 64, 190)));
}

// A run-length-encoded bitmap describes millions of pixels in a few bytes;
// decoding one keeps GdkPixbuf's picture and our copy together within the
// byte limit.
TEST(Pictures, RunLengthBitmapsStayWithinTheByteLimit) {
  if (!SystemMeasuresPeakMemory()) GTEST_SKIP() << "no peak memory of a child process to read here";
  const std::string huge = RleBitmap(8192, 8192);
  ASSERT_LT(huge.size(), 20000u);
  const long growth = PeakGrowthMiB([&] {
    if (DecodePictureBytes(huge)) std::_Exit(3);
  });
  EXPECT_GE(growth, 0);
  EXPECT_LT(growth, static_cast<long>(kMaxPictureBytes >> 20));
  EXPECT_FALSE(DecodePictureBytes(huge));
  const auto small = DecodePictureBytes(RleBitmap(300, 200));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 300);
  EXPECT_EQ(small->rgba[3], 255);
}

// Loading into a number that holds a picture releases the old one first, also
// when the new file gives no picture.
TEST_F(CatalogueTest, LoadingReleasesThePreviousPictureEvenOnFailure) {
  dir.WriteBytes("film/a.jpg", Fixture("rgb.png"));
  dir.WriteBytes("film/b.jpg", Fixture("truncated.jpg"));
  dir.WriteBytes("film/c.jpg", Fixture("grey.jpg"));
  ASSERT_TRUE(tk::LoadPicture(tk::PictureId{7}, "film/a.jpg"));
  ASSERT_TRUE(tk::LoadPicture(tk::PictureId{8}, "film/c.jpg"));
  EXPECT_EQ(rec::R().pictures.at(7).width, 3);
  EXPECT_FALSE(tk::LoadPicture(tk::PictureId{7}, "film/b.jpg"));
  EXPECT_FALSE(rec::R().pictures.count(7));
  EXPECT_EQ(rec::R().pictures.at(8).width, 8) << "other numbers keep theirs";
  ASSERT_TRUE(tk::LoadPicture(tk::PictureId{7}, "film/a.jpg"));
  EXPECT_FALSE(tk::LoadPicture(tk::PictureId{7}, "film/none.jpg"));
  EXPECT_FALSE(rec::R().pictures.count(7));
  ASSERT_TRUE(tk::LoadPicture(tk::PictureId{7}, "film/c.jpg"));
  EXPECT_EQ(rec::R().pictures.at(7).width, 8);
}

}  // namespace
