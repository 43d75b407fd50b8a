// Hostile inputs, measured one per process: the time a case takes and the
// process's peak resident memory. Each case builds its input in a fresh
// temporary working directory, runs the viewer's own code through the
// recording toolkit and prints one line:
//   <case> <wall seconds> <CPU seconds> <peak RSS in MiB> <what came out>
// bench/run-hostile.sh runs every case under a time limit; a case that blocks
// is killed there and reported as such.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>


#include "catalogue/series.h"
#include "flood_keys.h"
#include "pages/online_lookup.h"
#include "pages/page_composer.h"
#include "platform/files.h"
#include "platform/jpeg_writer.h"
#include "platform/picture.h"
#include "recording_toolkit.h"
#include "window/objects.h"
#include "window/page_view.h"

namespace {

void Write(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

std::string Read(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Settings(const std::string& listing, const std::string& base) {
  ::mkdir("film", 0755);
  Write("film/online.txt", "[online]\nlisting = " + listing + "\nbase = " + base + "\n");
}

// The identifier in the player page, or "-" when there is no page.
std::string Lookup() {
  ShowOnlinePlayer();
  const std::string page = Read("111.htm");
  const std::string from = "&amp;file=";
  const std::size_t at = page.find(from);
  if (at == std::string::npos) return "no-page";
  const std::size_t end = page.find("/play/pervobitnoe.xml&#13;", at);
  const std::size_t start = at + from.size() + ReadOnlineSettings().VideoSiteBase.size();
  return end == std::string::npos ? "?" : "id=[" + page.substr(start, end - start) + "]";
}

// Nested repeats in the base against lines that almost match: every search
// runs into the matcher's step limit.
void MakeNestedRepeats() {
  std::string listing = "file=ab/first/play/pervobitnoe.xml\n";
  while (listing.size() < 150 * 1024) listing += "file=" + std::string(30, 'a') + "c\n";
  Write("listing.html", listing);
  Settings("listing.html", "(a+)+b/");
}

// A base with a group (so the line is searched in full) and one 1 MB line of
// prefixes without a suffix: each prefix's lazy gap runs to the line's end.
void MakePrefixLine() {
  const std::string base = "http://v.test/(x)?";
  std::string line = "file=http://v.test/first/play/pervobitnoe.xml";
  while (line.size() < (1 << 20)) line += "file=http://v.test/";
  Write("listing.html", line + "\n");
  Settings("listing.html", base);
}

// An ordinary listing of 30 MB: HTML lines, one address of the site in every
// thousandth; the identifier is the last one's.
void MakePlainListing(const std::string& base) {
  std::string listing;
  for (int i = 0; listing.size() < (30u << 20); ++i) {
    if (i % 1000 == 0)
      listing += "<embed flashvars=\"file=http://v.test/ep" + std::to_string(i) + "/play/pervobitnoe.xml\">\r\n";
    else
      listing += "<div class=\"news\"><a href=\"/fantastika/" + std::to_string(i) + ".html\">Series " +
                 std::to_string(i) + "</a> file=http://v.test/ in text</div>\r\n";
  }
  Write("listing.html", listing);
  Settings("listing.html", base);
}

void MakeFifoListingUrl(const std::string& cwd) {
  ::mkfifo("fifo", 0644);
  Settings("file://" + cwd + "/fifo", "http://v.test/");
}

std::string FifoNamed(const std::string& name) {
  ::mkfifo(name.c_str(), 0644);
  Write("listing.html", "file=http://v.test/abc/play/pervobitnoe.xml\n");
  Settings("listing.html", "http://v.test/");
  if (name == "111.htm") {
    ShowPoster("s");
    return "page=" + std::to_string(Read("111.htm").size()) + "B";
  }
  return Lookup();
}

std::string Decode(const std::string& file) {
  const auto pic = DecodePicture(file);
  return pic ? "decoded " + std::to_string(pic->width) + "x" + std::to_string(pic->height) : "refused";
}

std::uint32_t Crc(const std::string& bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

std::string Be32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A tiny PNG whose text chunk claims 2 GiB.
void MakePngTextBomb() {
  const std::string ihdr = "IHDR" + Be32(1) + Be32(1) + std::string("\x08\x02\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1a\n";
  png += Be32(13) + ihdr + Be32(Crc(ihdr));
  png += Be32(0x7FFFFFF0u) + "tEXtComment";
  png += std::string(78 - png.size() > 0 ? 78 - png.size() : 0, 'x');
  Write("bomb.png", png);
}

// A bitmap in RLE8 whose rows all end at once, so the file is tiny and all of
// it is left blank.
void MakeRleBitmap(int width, int height) {
  std::string data;
  for (int y = 0; y < height; ++y) data += std::string("\x00\x00", 2);
  data += std::string("\x00\x01", 2);
  auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto le16 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8)}; };
  const std::uint32_t offset = 14 + 40 + 256 * 4;
  std::string bmp = "BM" + le32(offset + data.size()) + le32(0) + le32(offset);
  bmp += le32(40) + le32(width) + le32(height) + le16(1) + le16(8) + le32(1) + le32(data.size()) + le32(2835) +
         le32(2835) + le32(256) + le32(0);
  for (int i = 0; i < 256; ++i) bmp += le32(i * 0x010101u);
  Write("rle.bmp", bmp + data);
}

// A progressive JPEG of side x side with one scan per coefficient band and
// component (and DC in two passes): 191 scans.
void MakeManyScans(int side) {
  JpegOptions options;
  options.scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 1});
  options.scans.push_back({3, {0, 1, 2, 0}, 0, 0, 1, 0});
  for (int comp = 0; comp < 3; ++comp)
    for (int k = 1; k < 64; ++k) options.scans.push_back({1, {comp, 0, 0, 0}, k, k, 0, 0});
  Write("scans.jpg", EncodeJpeg(side, side, [side](int y, std::uint8_t* row) {
    for (int x = 0; x < side; ++x) {
      row[x * 3] = static_cast<unsigned char>(x ^ y);
      row[x * 3 + 1] = static_cast<unsigned char>(x);
      row[x * 3 + 2] = static_cast<unsigned char>(y);
    }
  }, options));
}

}  // namespace

// A series list of two real names followed by 2^16 keys of 84 letters (5.8
// MB): keys that all share the low 32 bits of the reader's former unkeyed
// hash, or random ones of the same count and length.
void MakeKeyList(bool flooded) {
  const std::vector<std::string> keys =
      flooded ? flood::CollidingKeys(16) : flood::RandomKeys(std::size_t{1} << 16, 16 * flood::kBlock);
  std::string text = "[" + SeriesListGroup + "]\r\n";
  text += SeriesNameKey + "0=A\r\n" + SeriesNameKey + "1=B\r\n";
  for (const std::string& key : keys) text += key + "=x\r\n";
  ::mkdir("film", 0755);
  Write(NativeFileName(SeriesListFile), text);
}

// A series list of two names, made a 2 GiB sparse file (4 KB on disk).
void MakeSparseList() {
  ::mkdir("film", 0755);
  const std::string name = NativeFileName(SeriesListFile);
  Write(name, "[" + SeriesListGroup + "]\r\n" + SeriesNameKey + "0=A\r\n" + SeriesNameKey + "1=B\r\n");
  if (::truncate(name.c_str(), off_t{2} << 30) != 0) std::_Exit(2);
}

// The series list read as the viewer reads it at start-up.
std::string ReadList() { return std::to_string(ReadSeriesList().size()) + " names"; }

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/tvshelf-hostile-XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (!dir || ::chdir(dir) != 0) return 2;
  const std::string cwd = dir;
  struct Case {
    std::function<void()> make;  // run in a child process, so its memory is not counted
    std::function<std::string()> run;
  };
  const std::map<std::string, Case> cases = {
      {"lookup-nested-repeats-150k", {MakeNestedRepeats, Lookup}},
      {"lookup-prefix-line-1m", {MakePrefixLine, Lookup}},
      {"lookup-plain-30m", {[] { MakePlainListing("http://v.test/"); }, Lookup}},
      {"lookup-plain-30m-group-base", {[] { MakePlainListing("http://v.test/(e)?"); }, Lookup}},
      {"lookup-file-url-fifo", {[&] { MakeFifoListingUrl(cwd); }, Lookup}},
      {"page-file-fifo", {[] {}, [] { return FifoNamed("111.htm"); }}},
      {"listing-file-fifo", {[] {}, [] { return FifoNamed("Text.txt"); }}},
      {"png-text-chunk-2g", {MakePngTextBomb, [] { return Decode("bomb.png"); }}},
      {"bmp-rle-8192", {[] { MakeRleBitmap(8192, 8192); }, [] { return Decode("rle.bmp"); }}},
      {"bmp-rle-8192x4096", {[] { MakeRleBitmap(8192, 4096); }, [] { return Decode("rle.bmp"); }}},
      {"jpeg-191-scans-8192", {[] { MakeManyScans(8192); }, [] { return Decode("scans.jpg"); }}},
      {"list-keys-flooded-64k", {[] { MakeKeyList(true); }, ReadList}},
      {"list-keys-random-64k", {[] { MakeKeyList(false); }, ReadList}},
      {"list-sparse-2g", {MakeSparseList, ReadList}},
  };
  if (argc != 2 || !cases.count(argv[1])) {
    for (const auto& [name, c] : cases) std::printf("%s\n", name.c_str());
    return argc == 1 ? 0 : 2;
  }
  const Case& c = cases.at(argv[1]);
  const pid_t child = ::fork();
  if (child == 0) {
    c.make();
    std::_Exit(0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || status != 0) return 2;
  const auto start = std::chrono::steady_clock::now();
  const std::string result = c.run();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("%s %.2f %.2f %.0f %s\n", argv[1], seconds, cpu, usage.ru_maxrss / 1024.0, result.c_str());
  std::system(("rm -rf '" + cwd + "'").c_str());
  return 0;
}
