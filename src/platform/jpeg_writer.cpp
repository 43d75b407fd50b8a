/*
 * Compresses RGB rows, pulled one at a time from the caller through a single reused line buffer,
 * into a JPEG built in memory and returned as a string.
 */
#include "platform/jpeg_writer.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

std::string EncodeJpeg(int width, int height, const JpegRows& row, const JpegOptions& options) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The default error handler exits; nothing here can fail on valid sizes
  // except memory.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  // Must follow jpeg_set_defaults, which would reset the tables; zero or less keeps its quality.
  if (options.quality > 0) jpeg_set_quality(&c, options.quality, TRUE);
  // Declared outside the branch because libjpeg keeps only a pointer to the scans and reads them
  // until jpeg_finish_compress.
  std::vector<jpeg_scan_info> script;
  if (!options.scans.empty()) {
    for (const JpegScan& s : options.scans)
      script.push_back({s.components, {s.component[0], s.component[1], s.component[2], s.component[3]}, s.ss, s.se,
                        s.ah, s.al});
    c.scan_info = script.data();
    c.num_scans = static_cast<int>(script.size());
  } else if (options.progressive) {
    jpeg_simple_progression(&c);
  }
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    row(y, line.data());
    JSAMPROW r = line.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // The buffer outlives the compressor: libjpeg allocates it with malloc, sets its final address
  // and size in jpeg_finish_compress, and leaves freeing to the caller.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}
