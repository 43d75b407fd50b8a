/*
 * Follows the lookup from a listing to the player page: the text is split into lines, an
 * identifier is matched in them with the base address used as a pattern, and the page is built
 * around base and identifier. The first tests call these steps directly with literal inputs. The
 * fixture tests write a settings file, run ShowOnlinePlayer on it and read 111.htm back, so files,
 * settings and steps are checked together. Expected pages come from Player, which spells out the
 * markup separately from the function under test.
 */
#include "pages/online_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue/preference_file.h"
#include "fixture.h"
#include "platform/download.h"
#include "process.h"
#include "recording_toolkit.h"
#include "window/objects.h"
#include "window/page_view.h"

namespace {

using namespace std::string_literals;

const std::string kBase = "http://site.test/";
const std::string kSuffix = "/play/pervobitnoe.xml";
const std::string kStyle = "<style>body{padding:0px;margin:0px;background:#0A0A0A;}</style>";

// A line holding one video address of the site with identifier `id`.
std::string Addr(const std::string& id) { return "file=" + kBase + id + kSuffix; }

// Takes the identifier already escaped, so each test states the escaped form it expects. The base
// goes in untouched, which makes the result right only for bases without special characters.
std::string Player(const std::string& base, const std::string& escaped_id) {
  return kStyle + "<EMBED src=" + base +
         "mediaplayerser.swf width=565 height=550 type=application/x-shockwave-flash "
         "flashvars='&amp;displayheight=430&amp;file=" +
         base + escaped_id +
         "/play/pervobitnoe.xml&#13;&#10;&amp;height=550&amp;width=565&amp; overstretch=true&amp;"
         "autostart=false&amp;shuffle&#13;&#10;&amp;backcolor=0xdbdbdb&amp;lightcolor=0xff6f02&=false' "
         "allowscriptaccess='always' allowfullscreen='true'>";
}

TEST(ListingLines, SplitsAtEveryKindOfLineEnd) {
  struct Case {
    const char* what;
    std::string listing;
    std::vector<std::string_view> lines;
  };
  // The "s" suffix builds a std::string with its full length; a plain literal would be cut at the
  // embedded NUL. Text after the last end makes a line only when there is some, so "a\n" is one
  // line and not two.
  const Case cases[] = {
      {"empty listing", "", {}},
      {"one line without end", "a", {"a"}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"lone CR", "a\rb\r", {"a", "b"}},
      {"CR as the very last byte", "a\r", {"a"}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"two breaks make an empty line", "a\n\nb", {"a", "", "b"}},
      {"NUL ends a line and is dropped", "a\0b"s, {"a", "b"}},
      {"NUL at the end", "a\0"s, {"a"}},
      {"NUL alone", "\0"s, {""}},
      {"CR then NUL", "a\r\0b"s, {"a", "", "b"}},
      {"only breaks", "\n\r\n\r", {"", "", ""}},
      {"high bytes stay", "\xff\xe0\n", {"\xff\xe0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ListingLines(c.listing), c.lines);
  }
}

TEST(VideoIdentifier, FollowsTheListingRules) {
  struct Case {
    const char* what;
    std::string listing;
    std::string id;
    std::string base = kBase;
  };
  const Case cases[] = {
      {"one match", "<a flashvars=\"" + Addr("abc") + "\">\n", "abc"},
      {"later line wins", Addr("one") + "\n" + Addr("two") + "\n", "two"},
      {"second match on a line wins", "x" + Addr("one") + " y " + Addr("two") + " z", "two"},
      {"a line without a match keeps the identifier", Addr("one") + "\nnothing here\n", "one"},
      {"empty identifier replaces an earlier one", Addr("one") + "\n" + Addr("") + "\n", ""},
      {"prefix in capitals", "FILE=" + kBase + "abc" + kSuffix, ""},
      {"suffix in capitals", "file=" + kBase + "abc/PLAY/pervobitnoe.xml", ""},
      {"lazy: ends at the first suffix", Addr("a") + "b" + kSuffix, "a"},
      {"CR-only lines", Addr("one") + "\r" + Addr("two") + "\r", "two"},
      {"CR LF lines", Addr("one") + "\r\n" + Addr("two") + "\r\n", "two"},
      {"no match across a line end", "file=" + kBase + "ab\n" + "cd" + kSuffix, ""},
      {"NUL splits a line", "file=" + kBase + "ab\0cd"s + kSuffix, ""},
      {"NUL between two lines", Addr("one") + "\0"s + Addr("two"), "two"},
      {"empty listing", "", ""},
      {"dot in the base matches any byte; removal is exact",
       "file=http://siteXtest/ab/play/pervobitnoeXxml", "file=http://siteXtest/ab/play/pervobitnoeXxml"},
      {"every prefix inside the match is removed", "file=" + kBase + "file=" + kBase + "x" + kSuffix, "x"},
      {"removal makes one pass", "file=" + kBase + "fifile=" + kBase + "le=" + kBase + "x" + kSuffix,
       "file=" + kBase + "x"},
      {"identifier bytes pass unchanged", Addr("\x01\xff'&<>\t"), "\x01\xff'&<>\t"},
      {"pattern characters of the base keep their meaning", "file=http://ab/xyz" + kSuffix, "file=http://ab/xyz",
       "http://a+b?/"},
      {"a base that does not compile", Addr("abc"), "", "http://(site/"},
      {"empty base", "file=id" + kSuffix, "id", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VideoIdentifier(c.listing, c.base), c.id);
    EXPECT_EQ(online_detail::VideoIdentifier(c.listing, c.base, false), c.id);
  }
}

TEST(VideoIdentifier, ALineWhereMatchingFailsContributesNothing) {
  // A base with nested repeats makes one search of a long run of "a" exceed
  // the match limit; the line with it is dropped, including its earlier match.
  const std::string base = "(a+)+b/";
  // A run of n letters can be split among the nested repeats in 2^(n-1) ways: 4 for the run of 3,
  // 2^59 for the run of 60. The closing "c" stands where "b" is needed, so every split fails.
  const auto line = [&](int run) { return "file=aab/bad" + kSuffix + " file=" + std::string(run, 'a') + "c"; };
  EXPECT_EQ(VideoIdentifier("file=ab/good" + kSuffix + "\n" + line(60) + "\n", base), "file=ab/good");
  // The short run fails within the limit, so this line keeps its earlier match and wins as the
  // later line. "file=" stays in the result because the text "(a+)+b/" itself does not occur in
  // the match.
  EXPECT_EQ(VideoIdentifier("file=ab/good" + kSuffix + "\n" + line(3) + "\n", base), "file=aab/bad");
}

TEST(VideoIdentifier, StopsWhereTheLookupsBudgetIsSpent) {
  // The second line makes every search run long; the budget is spent there,
  // so the first line's identifier stands and the third line is not read.
  const std::string base = "(a+)+b/";
  const std::string listing = "file=ab/first" + kSuffix + "\nfile=" + std::string(40, 'a') + "c\nfile=ab/last" + kSuffix;
  // An hour of time leaves the step count as the only limit that can be reached here.
  const LookupBudget small{.time = std::chrono::hours(1), .steps = 100'000};
  EXPECT_EQ(VideoIdentifier(listing, base, small), "file=ab/first");
  // With room for every search the failing line only contributes nothing.
  const LookupBudget ample{.time = std::chrono::hours(1), .steps = 1'000'000'000};
  EXPECT_EQ(VideoIdentifier(listing, base, ample), "file=ab/last");
  // A spent budget also stops a listing of ordinary lines, and time counts
  // as well as steps.
  const std::string lines = Addr("one") + "\n" + Addr("two") + "\n";
  EXPECT_EQ(VideoIdentifier(lines, kBase, {.time = std::chrono::hours(1), .steps = 0}), "");
  EXPECT_EQ(VideoIdentifier(lines, kBase, {.time = std::chrono::milliseconds(0), .steps = 1'000'000}), "");
  EXPECT_EQ(VideoIdentifier(lines, kBase), "two");
}

TEST(VideoIdentifier, PrefixesBehindTheLastSuffixAreNotSearched) {
  // Searched in full, each prefix would be followed to the end of the line.
  std::string line = Addr("first");
  // Each prefix is 22 bytes, so the tail is 440,000 bytes long; following each of the 20,000 to
  // the end would cost about 4.4 billion steps.
  for (int i = 0; i < 20000; ++i) line += "file=" + kBase;
  EXPECT_EQ(VideoIdentifier(line, kBase), "first");
  // Cuts the first address off and puts a suffix in front of the prefixes. Both parts are present,
  // but in the wrong order, so there is no match.
  EXPECT_EQ(VideoIdentifier(kSuffix + line.substr(Addr("first").size()), kBase), "");
}

TEST(PlayerPage, IsExactAndEscapesTheIdentifier) {
  EXPECT_EQ(PlayerPage(kBase, "abc"), Player(kBase, "abc"));
  EXPECT_EQ(PlayerPage(kBase, ""), Player(kBase, ""));
  // With an empty identifier only the base varies, and it stands in the page twice; for the 17
  // bytes of kBase the page has 456.
  EXPECT_EQ(PlayerPage(kBase, "").size(), 422 + 2 * kBase.size());
  // flashvars is quoted with apostrophes, so a raw one in the identifier would end the value
  // early.
  EXPECT_EQ(PlayerPage(kBase, "a'b&c<d>e\"f"), Player(kBase, "a&#39;b&amp;c&lt;d&gt;e&quot;f"));
}

// A character reference at text[*i] ("&"), decoded as a browser decodes the
// few forms a page can hold; a lone "&" stays.
std::string DecodeReference(std::string_view text, std::size_t* i) {
  const std::size_t semi = text.find(';', *i);
  // At most seven characters may stand between "&" and ";", so a distant semicolon is not taken
  // for the end of a reference. This also keeps a number to six digits, which std::stoi can hold.
  if (semi != std::string_view::npos && semi - *i <= 8) {
    const std::string_view name = text.substr(*i + 1, semi - *i - 1);
    std::string out;
    if (name == "amp") out = "&";
    else if (name == "lt") out = "<";
    else if (name == "gt") out = ">";
    else if (name == "quot") out = "\"";
    else if (name.size() > 1 && name[0] == '#' && name.find_first_not_of("0123456789", 1) == std::string_view::npos)
      out = std::string(1, static_cast<char>(std::stoi(std::string(name.substr(1)))));
    if (!out.empty()) {
      *i = semi + 1;
      return out;
    }
  }
  ++*i;
  return "&";
}

// The attributes of the tag that starts at `tag` in `html`, as a browser's
// tokenizer reads them: a quoted value ends at its quote, an unquoted one at a
// blank or ">", references are decoded. *after is what follows the tag.
std::vector<std::pair<std::string, std::string>> TagAttributes(std::string_view html, std::string_view tag,
                                                                std::string* after) {
  std::vector<std::pair<std::string, std::string>> attributes;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  std::size_t i = html.find(tag);
  if (i == std::string_view::npos) return attributes;
  i += tag.size();
  for (;;) {
    while (i < html.size() && (blank(html[i]) || html[i] == '/')) ++i;
    if (i >= html.size() || html[i] == '>') break;
    // html[i] is now no blank, "/" or ">", so each pass moves on, by the name or, for a stray "=",
    // by stepping over it. The loop therefore ends.
    std::string name, value;
    while (i < html.size() && !blank(html[i]) && html[i] != '>' && html[i] != '=' && html[i] != '/') name += html[i++];
    if (i < html.size() && html[i] == '=') {
      ++i;
      if (i < html.size() && (html[i] == '\'' || html[i] == '"')) {
        const char quote = html[i++];
        while (i < html.size() && html[i] != quote) value += html[i] == '&' ? DecodeReference(html, &i) : std::string(1, html[i++]);
        // Steps over the closing quote. Without one, i becomes html.size() + 1, and the later
        // tests with < and >= still hold.
        ++i;
      } else {
        // "/" ends a name but not an unquoted value, so an address in src is read whole.
        while (i < html.size() && !blank(html[i]) && html[i] != '>')
          value += html[i] == '&' ? DecodeReference(html, &i) : std::string(1, html[i++]);
      }
    }
    attributes.emplace_back(name, value);
  }
  *after = i < html.size() ? std::string(html.substr(i + 1)) : std::string("(tag not closed)");
  return attributes;
}

TEST(PlayerPage, AnyBaseReachesThePlayerUnchangedAndAddsNoMarkup) {
  // These bases hold what could end an unquoted value or a quoted one early, and text that already
  // looks like a reference: "&amp;" has to arrive as those five characters, not as "&".
  const std::string bases[] = {
      kBase,
      "media/",
      "",
      "http://v.test/ x=1><script>fetch('file:///etc/hostname')</script>",
      "http://v.test/'><script>alert(1)</script><p a='",
      "http://v.test/\"a b\" onerror=alert(1) /",
      "http://v.test/\t\n\f\r=`/",
      "http://v.test/&amp;&#62;&lt/",
      "http://v.test/(a+)+$?x=1&y=2/",
  };
  for (const auto& base : bases) {
    SCOPED_TRACE(base);
    std::string after;
    const auto attributes = TagAttributes(PlayerPage(base, "id'1"), "<EMBED", &after);
    std::vector<std::string> names;
    for (const auto& a : attributes) names.push_back(a.first);
    EXPECT_EQ(names, (std::vector<std::string>{"src", "width", "height", "type", "flashvars", "allowscriptaccess",
                                               "allowfullscreen"}));
    // A failed EXPECT lets the test go on, so this check has to stop it before the indexes below
    // run past a shorter list.
    ASSERT_EQ(attributes.size(), 7u);
    EXPECT_EQ(attributes[0].second, base + "mediaplayerser.swf");
    // 24 is the length of "&displayheight=430&file="; 27 is 4 for "id'1", 21 for kSuffix and 2 for
    // CR LF. The rest of flashvars is left out of this comparison.
    EXPECT_EQ(attributes[4].second.substr(0, 24 + base.size() + 27),
              "&displayheight=430&file=" + base + "id'1/play/pervobitnoe.xml\r\n");
    EXPECT_EQ(after, "");  // nothing behind the player
  }
  // A base without special characters stands in the page as it is.
  EXPECT_EQ(PlayerPage("media/", "x"), Player("media/", "x"));
}

class OnlineLookupTest : public CatalogueTest {
 protected:
  void SetUp() override {
    saved_ = CurrentDownloadLimits();
    CurrentDownloadLimits().connect_ms = 3000;
  }
  // Runs after a failed assertion too, so limits changed by one test do not reach the next.
  void TearDown() override { CurrentDownloadLimits() = saved_; }

  void Settings(const std::string& listing, const std::string& base = kBase) {
    dir.WriteBytes("film/online.txt", "[online]\nlisting = " + listing + "\nbase = " + base + "\n");
  }
  // The page file after a lookup; checks what every lookup must leave.
  std::string Lookup() {
    rec::Reset();
    const long descriptors = OpenDescriptors();
    ShowOnlinePlayer();
    EXPECT_FALSE(dir.Exists("Text.txt"));
    EXPECT_EQ(OpenDescriptors(), descriptors) << "no file left open";
    const std::vector<std::pair<int, std::string>> navigated = {{WebView, FileAddressIn(dir.path(), "111.htm")}};
    EXPECT_EQ(rec::R().navigations, navigated);
    const std::string page = dir.Read("111.htm");
    EXPECT_GE(page.size(), 2u);
    EXPECT_EQ(page.substr(page.size() - 2), "\r\n");
    // Player leaves out the closing CR LF, so it is cut off here before pages are compared.
    return page.substr(0, page.size() - 2);
  }
  DownloadLimits saved_;
};

TEST_F(OnlineLookupTest, SettingsFallBackToBuiltInAddresses) {
  const OnlineSettings defaults = DefaultOnlineSettings();
  EXPECT_EQ(defaults.ListingPageAddress.rfind("http://", 0), 0u);
  // Names under .invalid are reserved never to resolve, so running on the defaults reaches no real
  // host.
  EXPECT_TRUE(defaults.ListingPageAddress.ends_with(
      ".invalid/fantastika/251-pervobytnoe-primeval-123-sezon-onlajn.html"));
  EXPECT_EQ(defaults.ListingPageAddress.rfind(defaults.VideoSiteBase, 0), 0u);
  EXPECT_TRUE(defaults.VideoSiteBase.ends_with(".invalid/"));

  struct Case {
    const char* what;
    std::string file;  // empty: no settings file
    std::string listing, base;
  };
  // Each key falls back by itself: a file that gives only a base still gets the default listing
  // address.
  const Case cases[] = {
      {"no file", "", defaults.ListingPageAddress, defaults.VideoSiteBase},
      {"both keys", "[online]\nlisting = l.html\nbase = http://b/\n", "l.html", "http://b/"},
      {"group name ignores ASCII case", "[ONLINE]\nbase = http://b/\n", defaults.ListingPageAddress, "http://b/"},
      {"empty value keeps the default", "[online]\nlisting =\nbase = http://b/\n", defaults.ListingPageAddress,
       "http://b/"},
      {"keys of another group", "[other]\nlisting = l\nbase = b\n", defaults.ListingPageAddress,
       defaults.VideoSiteBase},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.file.empty())
      std::remove("film/online.txt");
    else
      dir.WriteBytes("film/online.txt", c.file);
    const long descriptors = OpenDescriptors();
    const OnlineSettings s = ReadOnlineSettings();
    EXPECT_EQ(s.ListingPageAddress, c.listing);
    EXPECT_EQ(s.VideoSiteBase, c.base);
    EXPECT_EQ(OpenDescriptors(), descriptors) << "no file left open";
  }
}

TEST_F(OnlineLookupTest, ShowsThePlayerForTheListingsIdentifier) {
  struct Case {
    const char* what;
    std::string listing;    // the settings value
    std::string id;         // as it stands in the page
  };
  dir.WriteBytes("listing.html", "<html>\r\n" + Addr("one") + "\r\n<p>" + Addr("it's") + "</p>\r\n");
  dir.WriteBytes("empty.html", "");
  ASSERT_TRUE(std::filesystem::create_directory("folder"));
  dir.WriteBytes("list ing.html", Addr("spaced"));
  dir.WriteText("список.html", Addr("cyrillic"));
  // A Windows path ("Z:/...") takes a slash before its drive.
  const std::string path = std::string(dir.path().starts_with("/") ? "" : "/") + dir.path();
  const std::string url = "file://" + path + "/";
  // A lookup that finds nothing still writes a whole player page, with an empty identifier, so the
  // failing cases compare a full page as well.
  const Case cases[] = {
      {"listing file", "listing.html", "it&#39;s"},
      {"listing by file URL", url + "listing.html", "it&#39;s"},
      {"empty listing", "empty.html", ""},
      {"no listing", "missing.html", ""},
      {"a folder is no listing", "folder", ""},
      {"a folder by file URL is no listing", url + "folder", ""},
      {"file URL naming localhost", "file://localhost" + path + "/listing.html", "it&#39;s"},
      {"file URL in capitals, with a fragment", "FILE://" + path + "/listing.html#top", "it&#39;s"},
      {"file URL with an escaped blank", url + "list%20ing.html", "spaced"},
      {"file URL with a Windows-1251 name", url + W("список.html"), "cyrillic"},
      {"file URL with an escaped UTF-8 name", url + "%D1%81%D0%BF%D0%B8%D1%81%D0%BE%D0%BA.html", "cyrillic"},
      {"file URL of another host", "file://example.test" + path + "/listing.html", ""},
      {"the built-in address cannot resolve", "", ""},
      {"a scheme that is not allowed", "ftp://127.0.0.1/listing.html", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.listing.empty())
      std::remove("film/online.txt");
    else
      Settings(c.listing);
    // Without a settings file the page is built on the default base, not kBase.
    const std::string base = c.listing.empty() ? DefaultOnlineSettings().VideoSiteBase : kBase;
    EXPECT_EQ(Lookup(), Player(base, c.id));
  }
}

TEST_F(OnlineLookupTest, AListingFileIsCopiedByteForByte) {
  // A NUL, a lone CR, a byte above 127 and an empty last line are what a copy made as text or line
  // by line could change.
  const std::string bytes = "a\0b\r\nc\rd\xff\n\n"s;
  dir.WriteBytes("l.html", bytes);
  ASSERT_TRUE(FetchListing("l.html"));
  EXPECT_EQ(dir.Read("Text.txt"), bytes);
  EXPECT_EQ(dir.Read("l.html"), bytes);
  EXPECT_FALSE(FetchListing("missing.html"));
  // Text.txt was there from the successful fetch above, so the failed one has removed it.
  EXPECT_FALSE(dir.Exists("Text.txt"));
}

TEST_F(OnlineLookupTest, AListingOverTheSizeLimitIsRefused) {
  dir.WriteBytes("big.html", Addr("x") + std::string(100, ' '));
  Settings("big.html");
  // The limit is inclusive: the file has 44 + 100 = 144 bytes and passes at 144.
  CurrentDownloadLimits().max_bytes = Addr("x").size() + 100;
  EXPECT_EQ(Lookup(), Player(kBase, "x"));
  // At 143 the whole listing is refused, although its first 44 bytes hold the address.
  CurrentDownloadLimits().max_bytes -= 1;
  EXPECT_EQ(Lookup(), Player(kBase, ""));
}

TEST_F(OnlineLookupTest, AnOldListingFileIsNeverUsed) {
  dir.WriteBytes("Text.txt", Addr("stale"));
  Settings("missing.html");
  EXPECT_EQ(Lookup(), Player(kBase, ""));
}

}  // namespace
