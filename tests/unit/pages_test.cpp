/*
 * Runs the two page commands, ShowPoster and ShowEpisodePage, in a temporary folder and checks
 * both of their effects: the bytes left in "111.htm" and the navigations the recording toolkit
 * noted. The expected pages are spelled out here, so escaping, line endings and lengths are
 * compared exactly. Later tests feed in script addresses, unfit pictures and names that leave
 * "film/", where the page must lose its address or its picture. The last one calls PosterPage
 * directly and decodes its address back to the path PosterPath gives.
 */
#include "pages/page_composer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "catalogue/series.h"
#include "fixture.h"
#include "platform/files.h"
#include "recording_toolkit.h"
#include "window/objects.h"
#include "window/page_view.h"

namespace {

// A copy of its own, so a changed style in the written page fails the comparisons. Its 63 bytes
// are part of the fixed sizes 112 and 130 below.
const std::string kStyle = "<style>body{padding:0px;margin:0px;background:#0A0A0A;}</style>";

// Binary mode and the stream buffer iterators keep every byte, line ends and blanks included. A
// file that cannot be opened gives an empty string, not a failure.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(TVSHELF_TEST_DATA) + "/pictures/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class PagesTest : public CatalogueTest {
 protected:
  // Built from the test folder's path, not asked of PageAddress, so the expected address does not
  // come from the call that navigates.
  std::string Address() const { return FileAddressIn(dir.path(), "111.htm"); }
};

struct PageCase {
  const char* what;
  std::function<void()> show;
  std::string file;  // the whole page file
};

TEST_F(PagesTest, WritesEachPageByteForByteAndNavigatesToIt) {
  // Posters and episodes escape differently. Both turn markup characters into references, but only
  // a poster's name also gets percent codes: "#1" becomes "%231" and "%41" becomes "%2541", while
  // the "?" of an episode address stays. W gives Windows-1251 text, as the four bytes of the first
  // case show.
  const PageCase cases[] = {
      {"poster of a Cyrillic name", [] { ShowPoster(W("Тест")); },
       kStyle + "<img src='film/\xD2\xE5\xF1\xF2.png' width='480' height='280'/>\r\n"},
      {"poster of an empty name", [] { ShowPoster(""); },
       kStyle + "<img src='film/.png' width='480' height='280'/>\r\n"},
      {"poster name with every escaped character", [] { ShowPoster("a&b<c>d\"e'f"); },
       kStyle + "<img src='film/a&amp;b&lt;c&gt;d&quot;e&#39;f.png' width='480' height='280'/>\r\n"},
      {"poster name with what an address reads otherwise", [] { ShowPoster(W("Решётка #1 Вопрос?2 Процент %41\t")); },
       kStyle + W("<img src='film/Решётка %231 Вопрос%3F2 Процент %2541%09.png' width='480' height='280'/>\r\n")},
      {"episode address", [] { ShowEpisodePage("http://v.example/e 1.mp4"); },
       kStyle + "<iframe src='http://v.example/e 1.mp4' width='480' frameborder='0' height='280'></iframe>\r\n"},
      {"empty episode address", [] { ShowEpisodePage(""); },
       kStyle + "<iframe src='' width='480' frameborder='0' height='280'></iframe>\r\n"},
      {"episode address with ampersand and apostrophe",
       [] { ShowEpisodePage("http://v.example/p?a=1&b='2'&c=<\">"); },
       kStyle +
           "<iframe src='http://v.example/p?a=1&amp;b=&#39;2&#39;&amp;c=&lt;&quot;&gt;' width='480' "
           "frameborder='0' height='280'></iframe>\r\n"},
      {"Windows-1251 bytes pass unchanged", [] { ShowEpisodePage("film/\xC0\xFF\x98/1.mp4"); },
       kStyle + "<iframe src='film/\xC0\xFF\x98/1.mp4' width='480' frameborder='0' height='280'></iframe>\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the log for each case, so exactly one navigation must be there afterwards.
    rec::Reset();
    c.show();
    EXPECT_EQ(dir.Read("111.htm"), c.file);
    ASSERT_EQ(rec::R().navigations.size(), 1u);
    EXPECT_EQ(rec::R().navigations[0], std::make_pair(static_cast<int>(WebView), Address()));
  }
  ShowPoster(W("Тест"));
  // 112 fixed bytes and four for the name, one per Cyrillic letter; in UTF-8 it would be 120.
  EXPECT_EQ(dir.Read("111.htm").size(), 116u);
}

TEST_F(PagesTest, PagesWithoutSpecialCharactersGrowByFixedAmounts) {
  for (const std::string value : {"", "x", "Star Gate 1", "http://a.b/c.mp4"}) {
    if (value.find('/') == std::string::npos) {  // a name with "/" has no poster
      ShowPoster(value);
      // 63 bytes of style, 47 of image tag and the closing line break make 112. The episode page
      // has 65 bytes of frame tags instead, hence 130 below.
      EXPECT_EQ(dir.Read("111.htm").size(), value.size() + 112) << value;
    }
    ShowEpisodePage(value);
    EXPECT_EQ(dir.Read("111.htm").size(), value.size() + 130) << value;
  }
}

TEST_F(PagesTest, AShorterPageLeavesNothingOfALongerOne) {
  // This page takes 5130 bytes and the next one 113, so a file overwritten without being cut would
  // keep a long tail of "a".
  ShowEpisodePage(std::string(5000, 'a'));
  ShowPoster("b");
  EXPECT_EQ(dir.Read("111.htm"), kStyle + "<img src='film/b.png' width='480' height='280'/>\r\n");
}

TEST_F(PagesTest, ShowingTheSamePageTwiceNavigatesTwice) {
  ShowPoster("s");
  ShowPoster("s");
  const std::vector<std::pair<int, std::string>> expected = {{WebView, Address()}, {WebView, Address()}};
  EXPECT_EQ(rec::R().navigations, expected);
}

TEST_F(PagesTest, UnwritablePageFileStillNavigates) {
  // A folder under the page's name makes writing fail. It is empty, so a delete that also takes
  // empty folders would remove it; the last check rules that out.
  ASSERT_TRUE(std::filesystem::create_directory("111.htm"));
  ShowPoster("s");
  ShowEpisodePage("a");
  EXPECT_EQ(rec::R().navigations.size(), 2u);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/111.htm"));
}

TEST_F(PagesTest, ScriptAddressesPlayAsTheEmptyAddress) {
  const std::string empty = kStyle + "<iframe src='' width='480' frameborder='0' height='280'></iframe>\r\n";
  // The forms differ in case, in leading control characters and blanks, and in tabs or line breaks
  // inside the scheme, which browsers drop when reading an address. The explicit length 20 keeps
  // the leading zero byte; without it the string would end there and be empty.
  const std::string script_addresses[] = {
      "javascript:top.location='http://evil.test/'",
      "JavaScript:alert(1)",
      "JAVASCRIPT:alert(1)",
      "vbscript:msgbox(1)",
      "VbScript:msgbox(1)",
      "  javascript:alert(1)",
      "\x01\x1f\t javascript:alert(1)",
      std::string("\0javascript:alert(1)", 20),
      "java\tscript:alert(1)",
      "jav\na\rscript:alert(1)",
      "vb\r\nscript:x",
  };
  for (const auto& address : script_addresses) {
    SCOPED_TRACE(address);
    ShowEpisodePage(address);
    EXPECT_EQ(dir.Read("111.htm"), empty);
  }
  // Addresses that only look alike play unchanged.
  for (const std::string address : {"javascript.html", "film/javascript:x.html", "java script:x", "myjavascript:x",
                                    "http://v.example/javascript:x", "vbscripts:x", "javascript", ""}) {
    SCOPED_TRACE(address);
    ShowEpisodePage(address);
    EXPECT_EQ(dir.Read("111.htm"),
              kStyle + "<iframe src='" + address + "' width='480' frameborder='0' height='280'></iframe>\r\n");
  }
}

TEST_F(PagesTest, PosterIsNamedOnlyWhenItPassesAsAStill) {
  const std::string poster = kStyle + "<img src='film/p.png' width='480' height='280'/>\r\n";
  const std::string none = kStyle + "\r\n";
  std::filesystem::create_directory("film");
  struct Case {
    const char* what;
    std::function<void()> make;  // makes film/p.png
    std::string page;
  };
  // The lambdas run in the loop below, after the old file is gone. A missing picture is still
  // named, so only a file that is there and fails the check removes the image tag.
  const Case cases[] = {
      {"a PNG", [this] { dir.WriteBytes("film/p.png", Fixture("rgb.png")); }, poster},
      {"a JPEG named .png", [this] { dir.WriteBytes("film/p.png", Fixture("rgb.jpg")); }, poster},
      {"missing: the page names it, the web view finds nothing", [] {}, poster},
      {"a folder", [] { std::filesystem::create_directory("film/p.png"); }, none},
      {"a PNG claiming 100000 x 100000", [this] { dir.WriteBytes("film/p.png", Fixture("huge.png")); }, none},
      {"a JPEG claiming 65000 x 65000", [this] { dir.WriteBytes("film/p.png", Fixture("huge.jpg")); }, none},
      {"a PNG cut short", [this] { dir.WriteBytes("film/p.png", Fixture("truncated.png")); }, none},
      {"not a picture", [this] { dir.WriteBytes("film/p.png", "<svg onload='x'/>"); }, none},
      {"empty", [this] { dir.WriteBytes("film/p.png", ""); }, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the "missing" case would find the JPEG of the case before it, and the folder
    // would block the files that follow.
    std::filesystem::remove_all("film/p.png");
    c.make();
    ShowPoster("p");
    EXPECT_EQ(dir.Read("111.htm"), c.page);
  }
}

TEST_F(PagesTest, APosterNameReachingOutsideTheCatalogueShowsNoPicture) {
  // Each of these would name a picture that exists outside "film/".
  std::filesystem::create_directory("film");
  std::filesystem::create_directory("film/sub");
  dir.WriteBytes("outside.png", Fixture("rgb.png"));
  dir.WriteBytes("film/sub/in.png", Fixture("rgb.png"));
  // With ".png" added, the name ".." leads to this file and "." to the next. Both hold a good
  // picture, so only the name can be the reason for leaving it out.
  dir.WriteBytes("film/...png", Fixture("rgb.png"));
  dir.WriteBytes("film/..png", Fixture("rgb.png"));
  for (const std::string name : {"../outside", "../../outside", "..\\outside", "sub/in", "..", "."}) {
    SCOPED_TRACE(name);
    ShowPoster(name);
    EXPECT_EQ(dir.Read("111.htm"), kStyle + "\r\n");
  }
}

// Whatever byte a name holds, the poster's address leads the web view to the
// file of that very name: the attribute read back as a browser reads it (its
// character references decoded), then as an address (the path ends at "#" or
// "?", tabs are dropped, %XX decoded).
TEST_F(PagesTest, ThePosterAddressNamesThePostersFile) {
  // Undoes the two escapings in reverse order, references first, then percent codes. For "a&41
  // %2F" the attribute holds "a&amp;41 %252F", which becomes "a&41 %252F" and then "a&41 %2F". The
  // page must contain a src attribute in single quotes.
  const auto PathOf = [](const std::string& page) {
    const std::size_t from = page.find("src='") + 5;
    std::string attribute = page.substr(from, page.find('\'', from) - from), text;
    for (std::size_t i = 0; i < attribute.size(); ++i) {
      // An "&" with no ";" after it stays as it is. An unknown reference adds nothing, so the path
      // comes out short and the comparison fails.
      const std::size_t end = attribute[i] == '&' ? attribute.find(';', i) : std::string::npos;
      if (end == std::string::npos) {
        text += attribute[i];
        continue;
      }
      const std::string ref = attribute.substr(i + 1, end - i - 1);
      if (ref == "amp") text += '&';
      else if (ref == "lt") text += '<';
      else if (ref == "gt") text += '>';
      else if (ref == "quot") text += '"';
      else if (ref.starts_with("#")) text += static_cast<char>(std::stoi(ref.substr(1)));
      i = end;
    }
    std::string path;
    for (std::size_t i = 0; i < text.size() && text[i] != '#' && text[i] != '?'; ++i) {
      if (text[i] == '\t' || text[i] == '\n' || text[i] == '\r') continue;
      // The casts matter for bytes above 127, which may be negative as char and are then not valid
      // for isxdigit. A "%" without two hex digits is kept.
      if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        path += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        // Skips both digits, and the decoded character is not looked at again: "%252F" ends as
        // "%2F", not as "/".
        i += 2;
      } else {
        path += text[i];
      }
    }
    return path;
  };
  for (int b = 1; b < 256; ++b) {
    if (b == '/' || b == '\\' || b == '\n' || b == '\r') continue;
    // The tail catches a missing escape: with "%" as the byte, an unescaped "%41" would be read as
    // "A", and a bare "%2F" as a slash.
    const std::string name = std::string("a") + static_cast<char>(b) + "41 %2F";
    SCOPED_TRACE(b);
    EXPECT_EQ(PathOf(PosterPage(name)), PosterPath(name));
  }
  // PosterPage's text has no closing line break; the file that ShowPoster writes does.
  EXPECT_EQ(PosterPage(W("Тест")), kStyle + W("<img src='film/Тест.png' width='480' height='280'/>"))
      << "a plain name's page is as it always was";
}

}  // namespace
