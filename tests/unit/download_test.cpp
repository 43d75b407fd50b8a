/*
 * Runs the downloader against a local HTTP server and checks both the returned flag and what
 * remains on disk. One test feeds DownloadToFile a table of addresses; the other goes through
 * ShowOnlinePlayer, which takes its listing address from film/online.txt and writes 111.htm. Both
 * depend on the fixture shortening the shared download limits beforehand and putting them back
 * afterwards.
 */
#include "platform/download.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"
#include "http_server.h"
#include "pages/online_lookup.h"
#include "recording_toolkit.h"
#include "window/objects.h"
#include "window/page_view.h"

namespace {

using testhttp::Route;
using Kind = testhttp::Route::Kind;
using namespace std::string_literals;

// Serves both as the downloader's max_bytes and as the measure for the served bodies, so the cases
// at and just over the limit move with it.
constexpr std::size_t kLimit = 64 * 1024;

class DownloadTest : public CatalogueTest {
 protected:
  void SetUp() override {
    // The limits are shared by the whole program, so they are saved before being overwritten;
    // otherwise later tests would run with these short ones.
    saved_ = CurrentDownloadLimits();
    // Short limits, so that a stalled server fails the download in about a
    // second.
    CurrentDownloadLimits() = {.connect_ms = 5000, .low_speed_seconds = 1, .total_ms = 10000,
                               .max_bytes = kLimit};
  }
  void TearDown() override { CurrentDownloadLimits() = saved_; }

  testhttp::HttpServer server;
  DownloadLimits saved_;
};

TEST_F(DownloadTest, StoresTheBodyOrFailsLeavingNoFile) {
  // The s suffix keeps the zero byte, where a plain literal would end after "<html>". The lone \r
  // and the bytes that are not UTF-8 would expose any text conversion on the way to disk.
  const std::string body = "<html>\0\r\n\xff\xfe\r</html>"s;
  // Really exists, so the two file URL cases cannot fail merely because their target is missing.
  dir.WriteBytes("secret.txt", "local file");
  server.Set("/ok", Route::Page(body));
  server.Set("/empty", Route::Page(""));
  server.Set("/500", Route::Page("error page", 500));
  server.Set("/to-ok", Route::RedirectTo("/ok"));
  server.Set("/to-404", Route::RedirectTo(server.Url("/nowhere")));
  server.Set("/to-file", Route::RedirectTo("file://" + dir.path() + "/secret.txt"));
  server.Set("/silent", Route::Stall(Kind::StallSilent));
  server.Set("/headers-only", Route::Stall(Kind::StallAfterHeaders));
  // The limit is inclusive: 65536 bytes must be stored, while 65537 must fail.
  server.Set("/at-limit", Route::Endless(kLimit));
  server.Set("/over-limit", Route::Endless(kLimit + 1));
  server.Set("/endless", Route::Endless(100 * kLimit));
  server.Set("/announced-too-long", Route::Page(std::string(kLimit + 1, 'y')));

  struct Case {
    const char* what;
    std::string address;
    bool ok;
    std::string file;  // the file's bytes when ok
  };
  const Case cases[] = {
      {"a page", server.Url("/ok"), true, body},
      {"an empty page", server.Url("/empty"), true, ""},
      {"404", server.Url("/missing"), false, ""},
      {"500 with a body", server.Url("/500"), false, ""},
      {"redirect", server.Url("/to-ok"), true, body},
      {"redirect to a 404", server.Url("/to-404"), false, ""},
      {"redirect to a file URL", server.Url("/to-file"), false, ""},
      {"server sends nothing", server.Url("/silent"), false, ""},
      {"server stops after the headers", server.Url("/headers-only"), false, ""},
      {"stream of exactly the limit", server.Url("/at-limit"), true, std::string(kLimit, 'x')},
      {"body one byte over the limit", server.Url("/over-limit"), false, ""},
      {"endless body", server.Url("/endless"), false, ""},
      {"announced length over the limit", server.Url("/announced-too-long"), false, ""},
      {"a file URL is never read by the downloader", "file://" + dir.path() + "/secret.txt", false, ""},
      {"a protocol that is not allowed", "ftp://127.0.0.1:1/x", false, ""},
      {"no address", "", false, ""},
      {"nobody listening", "http://127.0.0.1:1/", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Put back before each case, so a failure has to remove the old file and a success has to
    // replace it, even with an empty body.
    dir.WriteBytes("Text.txt", "left from before");
    EXPECT_EQ(DownloadToFile(c.address, "Text.txt"), c.ok);
    if (c.ok)
      EXPECT_EQ(dir.Read("Text.txt"), c.file);
    else
      EXPECT_FALSE(dir.Exists("Text.txt"));
  }
  // An earlier case requests /ok directly, so finding /ok alone would prove nothing; it must come
  // right after /to-ok.
  const std::vector<std::string> redirected = {"/to-ok", "/ok"};
  const auto requests = server.Requests();
  EXPECT_NE(std::search(requests.begin(), requests.end(), redirected.begin(), redirected.end()), requests.end());
}

TEST_F(DownloadTest, OnlineLookupReadsTheListingFromTheSite) {
  const std::string base = server.Url("/");
  const std::string line = "<embed flashvars='file=" + base + "ep1/play/pervobitnoe.xml'>";
  server.Set("/fantastika/251-pervobytnoe-primeval-123-sezon-onlajn.html",
             Route::Page("<html>\r\n" + line + "\r\n</html>\r\n"));
  // The error page carries the same line with "ep1", so an empty identifier shows that the body of
  // a 404 is not searched.
  server.Set("/down", Route::Page(line, 404));

  struct Case {
    const char* what;
    std::string listing;
    std::string id;
  };
  const Case cases[] = {
      {"listing served", server.Url("/fantastika/251-pervobytnoe-primeval-123-sezon-onlajn.html"), "ep1"},
      {"listing missing", server.Url("/down"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteBytes("film/online.txt", "[online]\nlisting = " + c.listing + "\nbase = " + base + "\n");
    rec::Reset();
    ShowOnlinePlayer();
    EXPECT_FALSE(dir.Exists("Text.txt"));
    EXPECT_EQ(rec::R().navigations.size(), 1u);
    const std::string page = dir.Read("111.htm");
    // Both cases hold base twice, so their pages differ by exactly three bytes, the length of
    // "ep1".
    EXPECT_EQ(page.size(), 422 + 2 * base.size() + c.id.size() + 2);
    EXPECT_NE(page.find("&amp;file=" + base + c.id + "/play/pervobitnoe.xml&#13;"), std::string::npos);
  }
}

}  // namespace
