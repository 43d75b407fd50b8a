// The demo catalogue in demo/, read the way the viewer reads it: through the
// settings-file reader, the catalogue's own paths and the episode number rule,
// with demo/ as the working directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/number_rule.h"
#include "catalogue/preference_file.h"
#include "check.h"
#include "fixture.h"
#include "pages/online_lookup.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/picture.h"
#include "recording_toolkit.h"
#include "window/catalogue.h"
#include "window/objects.h"
#include "window/page_view.h"

namespace {

// The bytes of a file named by a Windows-1251 path; empty when it is missing.
std::string ReadAll(const std::string& cp1251_path) {
  std::ifstream in(NativeFileName(cp1251_path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool IsFile(const std::string& cp1251_path) { return static_cast<bool>(OpenForReading(cp1251_path)); }

// The keys 0, 1, 2, ... (or from 1) of a group up to the first empty value,
// as the catalogue's loops read them.
std::vector<std::string> ReadRun(PreferenceFile& reader, const std::string& key_prefix, int first) {
  std::vector<std::string> values;
  for (int k = first;; ++k) {
    std::string v = reader.ReadValue(key_prefix + std::to_string(k), "");
    if (v.empty()) break;
    values.push_back(std::move(v));
  }
  return values;
}

// The series of the list, read like the list at start-up.
std::vector<std::string> SeriesNames() {
  PreferenceFile reader;
  std::vector<std::string> names = ReadSeriesList(reader);
  EXPECT_FALSE(reader.IsUtf8()) << "the series list must be Windows-1251 without a byte-order mark";
  return names;
}

// A local address: the file part before any "#" or "?", relative to the
// working directory; empty for an address that leaves the machine.
std::string LocalFileOf(const std::string& address) {
  if (address.find("://") != std::string::npos || address.find(':') != std::string::npos) return "";
  return address.substr(0, address.find_first_of("#?"));
}

// Every src="..." of a page, relative to the page's folder.
std::vector<std::string> Sources(const std::string& page_path) {
  const std::string folder = page_path.substr(0, page_path.rfind('/') + 1);
  const std::string page = ReadAll(page_path);
  std::vector<std::string> out;
  for (std::size_t at = page.find("src=\""); at != std::string::npos; at = page.find("src=\"", at + 1)) {
    const std::size_t begin = at + 5, end = page.find('"', begin);
    if (end == std::string::npos) break;
    out.push_back(folder + page.substr(begin, end - begin));
  }
  return out;
}

// Runs each test with demo/ as the working directory, as the viewer runs there.
class DemoCatalogue : public ::testing::Test {
 protected:
  DemoCatalogue() : previous_(std::filesystem::current_path()) {
    std::error_code ec;
    std::filesystem::current_path(Utf8Path(TVSHELF_DEMO_DIR), ec);
    if (ec) ADD_FAILURE() << "no demo directory at " << TVSHELF_DEMO_DIR;
  }
  ~DemoCatalogue() override {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    if (ec) ADD_FAILURE() << "cannot return to " << previous_;
  }

 private:
  std::filesystem::path previous_;
};

TEST_F(DemoCatalogue, ListsTheDefaultSeriesFirstAndTheOnlineSeriesAmongOthers) {
  const auto names = SeriesNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), DefaultSeries);
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), names.size()) << "a series is listed twice";
  EXPECT_EQ(distinct.count(OnlineSeriesName), 1u);
  EXPECT_GE(names.size(), 5u) << "the default series, three more and the online one";
}

TEST_F(DemoCatalogue, EverySeriesHasTitlesAddressesDescriptionsPosterAndStills) {
  std::set<std::string> all_addresses;
  bool some_series_has_twenty = false;
  for (const auto& name : SeriesNames()) {
    if (name == OnlineSeriesName) continue;
    SCOPED_TRACE(Cp1251ToUtf8(name));
    ASSERT_TRUE(IsSafeSeriesName(name));
    PreferenceFile reader;
    ASSERT_TRUE(reader.Open(SeriesFilePath(name)));
    EXPECT_FALSE(reader.IsUtf8()) << "settings files must be Windows-1251 without a byte-order mark";

    ASSERT_TRUE(reader.SelectGroup(name)) << "title group named after the series";
    const auto titles = ReadRun(reader, "", 0);
    EXPECT_GE(titles.size(), 5u);
    EXPECT_LE(titles.size(), static_cast<std::size_t>(EpisodeLinkCount));
    some_series_has_twenty |= titles.size() == 20;
    for (std::size_t k = 0; k < titles.size(); ++k)
      EXPECT_EQ(TitleNumber(titles[k]), static_cast<std::int64_t>(k + 1)) << Cp1251ToUtf8(titles[k]);

    ASSERT_TRUE(reader.SelectGroup(AddressGroup));
    const auto addresses = ReadRun(reader, "", 0);
    EXPECT_GE(addresses.size(), titles.size());
    EXPECT_LE(addresses.size(), 31u);
    for (const auto& address : addresses) {
      SCOPED_TRACE(address);
      EXPECT_TRUE(all_addresses.insert(address).second) << "each episode has an address of its own";
      const std::string page = LocalFileOf(address);
      ASSERT_FALSE(page.empty()) << "the demo plays offline";
      ASSERT_TRUE(IsFile(page));
      // The address is a clip itself (the web view plays it), or a page that
      // names its clip.
      if (ReadAll(page).substr(0, 4) == "\x1a\x45\xdf\xa3") continue;
      const auto sources = Sources(page);
      EXPECT_FALSE(sources.empty()) << "the page names its clip";
      // A WebM clip for WebKitGTK and the same clip as MP4 for the Windows
      // web view.
      int webm = 0, mp4 = 0;
      for (const auto& clip : sources) {
        const std::string head = ReadAll(clip).substr(0, 8);
        if (clip.ends_with(".webm") && head.substr(0, 4) == "\x1a\x45\xdf\xa3") ++webm;
        if (clip.ends_with(".mp4") && head.substr(4, 4) == "ftyp") ++mp4;
      }
      EXPECT_EQ(webm, 1) << "one WebM clip";
      EXPECT_EQ(mp4, 1) << "one MP4 clip";
      // The Windows web view takes the newest document mode only when the
      // page asks for it first thing in its head.
      const std::string html = ReadAll(page);
      EXPECT_EQ(html.find("<meta"), html.find("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"));
    }

    ASSERT_TRUE(reader.SelectGroup(DescriptionGroup));
    for (std::size_t k = 1; k <= titles.size(); ++k)
      EXPECT_FALSE(reader.ReadValue(std::to_string(k), "").empty()) << "description " << k;
    reader.Close();

    // Pictures read by the decoders the viewer shows them with.
    const std::string poster_path = "film/" + name + ".png";
    EXPECT_EQ(ProbePicture(poster_path).format, PictureFormat::Png) << "the poster";
    const auto poster = DecodePicture(poster_path);
    ASSERT_TRUE(poster) << "the poster does not decode";
    EXPECT_EQ(poster->width, CatalogueFrame.width) << "the poster fills the view";
    EXPECT_EQ(poster->height, CatalogueFrame.height);
    for (std::size_t k = 1; k <= titles.size(); ++k) {
      // The still stands at 344,310 in the window and must stay clear of its
      // right edge and of the description below it.
      const std::string still_path = StillPath(name, static_cast<int>(k));
      EXPECT_EQ(ProbePicture(still_path).format, PictureFormat::Jpeg) << "still " << k;
      const auto still = DecodePicture(still_path);
      if (!still) {
        ADD_FAILURE() << "still " << k << " does not decode";
        continue;
      }
      EXPECT_GT(still->width, 0) << "still " << k;
      EXPECT_LE(still->width, 216) << "still " << k;
      EXPECT_GT(still->height, 0) << "still " << k;
      EXPECT_LE(still->height, 160) << "still " << k;
    }
  }
  EXPECT_TRUE(some_series_has_twenty) << "one series fills all twenty episode links";
}

TEST_F(DemoCatalogue, OnlineSettingsPointAtALocalListingThatYieldsAnIdentifier) {
  PreferenceFile reader;
  ASSERT_TRUE(reader.Open("film/online.txt"));
  EXPECT_FALSE(reader.IsUtf8());
  ASSERT_TRUE(reader.SelectGroup("online"));
  const std::string listing = reader.ReadValue("listing", "");
  const std::string base = reader.ReadValue("base", "");
  reader.Close();

  ASSERT_FALSE(listing.empty());
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(base.back(), '/');
  EXPECT_EQ(base.find("://"), std::string::npos) << "the online series runs offline";
  ASSERT_TRUE(IsFile(listing));

  // A line holding "file=" + base, an identifier and the playlist's path.
  const std::string text = ReadAll(listing);
  const std::string prefix = "file=" + base, suffix = "/play/pervobitnoe.xml";
  const std::size_t at = text.find(prefix);
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = text.find(suffix, at + prefix.size());
  ASSERT_NE(end, std::string::npos);
  const std::string id = text.substr(at + prefix.size(), end - at - prefix.size());
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(id.find_first_of("\r\n"), std::string::npos) << "prefix and suffix on one line";
}

TEST_F(DemoCatalogue, TheCheckerFindsNothingToReport) {
  for (const Problem& p : CheckCatalogue()) ADD_FAILURE() << FormatProblem(p);
}

TEST_F(DemoCatalogue, TheOnlineSeriesPlaysItsLocalListing) {
  rec::Reset();
  ShowOnlinePlayer();
  const std::string page = ReadAll("111.htm");
  std::remove("111.htm");
  EXPECT_NE(page.find("file=media/demo-pervobytnoe/play/pervobitnoe.xml"), std::string::npos) << page;
  EXPECT_FALSE(IsFile("Text.txt"));
}

}  // namespace
