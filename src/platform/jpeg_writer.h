// Writes JPEG files: the stills and posters tvshelf-add makes, and the
// pictures the tests and benchmarks build to try the decoder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One scan of a progressive file, as libjpeg's scan script holds it: the
// components in it, the band of coefficients Ss..Se, and the successive
// approximation bits Ah, Al.
struct JpegScan {
  int components = 1;
  int component[4] = {0, 0, 0, 0};
  int ss = 0, se = 0, ah = 0, al = 0;
};

struct JpegOptions {
  int quality = -1;          // 1..100; -1 keeps libjpeg's default (75)
  bool progressive = false;  // libjpeg's usual progressive scans
  std::vector<JpegScan> scans;  // when not empty, exactly these scans
};

// `row(y, out)` fills the width * 3 bytes (R, G, B) of row y; rows are asked
// for once each, top to bottom, so a picture larger than memory can be
// written.
using JpegRows = std::function<void(int y, std::uint8_t* out)>;

// The JPEG file of a width x height picture. Nothing can fail on sizes from
// 1 to 65500 but memory, which ends the program as any allocation does.
std::string EncodeJpeg(int width, int height, const JpegRows& row, const JpegOptions& options = {});
