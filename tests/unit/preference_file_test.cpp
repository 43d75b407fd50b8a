/*
 * Runs PreferenceFile against small files written byte by byte and checks which value, default or
 * refusal comes back. A lookup goes through Open, then SelectGroup, then ReadValue, which returns
 * the caller's default when nothing matches. The tables of cases take that path through the
 * fixture's Lookup, while the other tests drive the shared reader or readers of their own to check
 * failed selections, refused files, moves, memory and time. Files are written through dir and
 * opened by the same relative names, so the tests depend on the working directory being dir's
 * folder.
 */
#include "catalogue/preference_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include <filesystem>

#include "fixture.h"
#include "flood_keys.h"
#include "process.h"

namespace {

// No case stores this text as a value, so getting it back proves that the key was not found, as
// distinct from found with an empty value.
const std::string kDefault = "<default>";

class PreferenceFileTest : public CatalogueTest {
 protected:
  // Writes `bytes` to a file, opens it, selects `group` (no selection when
  // group is null) and reads `key`.
  std::string Lookup(const std::string& bytes, const char* group, const std::string& key) {
    // The open file may be read by others but not written (on Windows).
    reader.Close();
    dir.WriteBytes("f.txt", bytes);
    // A fatal ASSERT_TRUE would not compile in a function that returns a string. After a failed
    // open the lookup goes on, and the caller's comparison reports the case as well.
    EXPECT_TRUE(reader.Open("f.txt"));
    // The result is ignored because some cases select a group the file lacks, such as "g" when the
    // header is "[ g ]", and expect the default from ReadValue.
    if (group != nullptr) reader.SelectGroup(group);
    return reader.ReadValue(key, kDefault);
  }
  // Googletest builds a new fixture for each test, so this reader starts with no file open;
  // SelectGroupResultsAndTheMissingFlag relies on that in its first check.
  PreferenceFile reader;
};

struct LookupCase {
  const char* what;
  // A std::string rather than a C string, because one case has NUL bytes in the middle of its
  // content.
  std::string bytes;
  const char* group;  // nullptr: no SelectGroup after opening
  std::string key;
  // kDefault here means the key must not be found; an empty string means it must be found with
  // nothing after it.
  std::string expected;
};

// A key line is split at its first =, and blanks are trimmed on both sides of each half: "k=a=b"
// gives key k with value "a=b". Letter case is folded for ASCII only. The two Cyrillic group cases
// differ in the first byte alone, 0xCE against 0xEE; that gap of 0x20 is the same as between Latin
// cases, so folding by that bit would wrongly match them.
TEST_F(PreferenceFileTest, ReadsValuesByTheLineRules) {
  // The length must be given: built from "\0" alone the string would be empty, and the NUL case
  // would shrink to the single line "[g]a=1b=2".
  const std::string nul("\0", 1);
  const LookupCase cases[] = {
      {"CR LF line ends", "[g]\r\na=1\r\nb=2\r\n", "g", "b", "2"},
      {"LF line ends", "[g]\na=1\nb=2\n", "g", "b", "2"},
      {"CR line ends", "[g]\ra=1\rb=2\r", "g", "b", "2"},
      {"NUL ends a line", "[g]" + nul + "a=1" + nul + "b=2", "g", "b", "2"},
      {"last line without a break", "[g]\nb=2", "g", "b", "2"},
      {"blanks around key, = and value", "[g]\n \t k \t= \t v w \t \n", "g", "k", "v w"},
      {"blank inside a key belongs to it", "[g]\nName 0=x\n", "g", "Name 0", "x"},
      {"blank inside a key must be matched", "[g]\nName 0=x\n", "g", "Name0", kDefault},
      {"second = belongs to the value", "[g]\nk=a=b\n", "g", "k", "a=b"},
      {"; inside a value belongs to it", "[g]\nk = x ; y\n", "g", "k", "x ; y"},
      {"[ and ] inside a value", "[g]\nk=[a]\n", "g", "k", "[a]"},
      {"text after ] is ignored", "[g] tail=1\nk=v\n", "g", "k", "v"},
      {"header without ] takes the rest of the line", "[g h\nk=v\n", "g h", "k", "v"},
      {"blanks inside brackets belong to the name", "[ g ]\nk=v\n", "g", "k", kDefault},
      {"blanks inside brackets found with them", "[ g ]\nk=v\n", " g ", "k", "v"},
      {"key line without =: empty value", "[g]\nk\nm=1\n", "g", "k", ""},
      {"key line without =: next line read alone (CR)", "[g]\rk\rm=1\r", "g", "m", "1"},
      {"key line without =: trailing blanks cut", "[g]\nk  \n", "g", "k", ""},
      {"line beginning with = has an empty key", "[g]\n=v\n", "g", "", "v"},
      {"comment ignored", "[g]\n;k=1\nk=2\n", "g", "k", "2"},
      {"indented comment ignored", "[g]\n  ; k=1\n", "g", "; k", kDefault},
      {"ASCII case ignored in groups", "[Series]\nk=v\n", "sERIES", "k", "v"},
      {"ASCII case ignored in keys", "[g]\nAbC=v\n", "g", "aBc", "v"},
      {"Cyrillic case matters in groups", W("[описание]\nk=v\n"), "\xCE\xEF\xE8\xF1\xE0\xED\xE8\xE5", "k", kDefault},
      {"Cyrillic group found exactly", W("[описание]\nk=v\n"), "\xEE\xEF\xE8\xF1\xE0\xED\xE8\xE5", "k", "v"},
      {"first of two keys wins", "[g]\nk=1\nk=2\n", "g", "k", "1"},
      {"first of two groups wins", "[g]\na=1\n[g]\nb=2\n", "g", "b", kDefault},
      {"key of another group not seen", "[g]\na=1\n[h]\nb=2\n", "g", "b", kDefault},
      {"nameless area without SelectGroup", "a=1\n[g]\nb=2\n", nullptr, "a", "1"},
      {"nameless area stops at the first group", "a=1\n[g]\nb=2\n", nullptr, "b", kDefault},
      {"empty name selects the nameless area", "a=0\n[]\na=1\n", "", "a", "0"},
      {"value of blanks is empty, not the default", "[g]\nk=   \n", "g", "k", ""},
      {"key line at the very end after blanks", "[g]\nk=v\n   ", "g", "k", "v"},
      {"runs of line ends vanish", "[g]\r\n\r\n\n\rk=v\r\r", "g", "k", "v"},
      {"blank lines of blanks only", "[g]\n \t \nk=v", "g", "k", "v"},
      {"bytes above 0x7F pass unchanged", "[g]\nk=\xE0\xFF\x98\n", "g", "k", "\xE0\xFF\x98"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Lookup(c.bytes, c.group, c.key), c.expected);
  }
}

// A leading byte order mark switches the reader to decoding. A code point below 256 becomes the
// byte of that number: C3 A9 is 3 * 64 + 0x29 = 0xE9. A larger one becomes a question mark in a
// value: D0 90 is 0x410. In a group name it stays wide, so it equals no single-byte name asked
// for.
TEST_F(PreferenceFileTest, Utf8ModeWidensNamesAndNarrowsValues) {
  const std::string bom = "\xEF\xBB\xBF";
  // Literals such as "\xC3" "A" are split because a hex escape swallows every hex digit after it.
  // C0 A0 decodes to 0x20, a blank: at the end of a value it is trimmed, at the start it stays, so
  // the two ends are not treated alike.
  const LookupCase cases[] = {
      {"two-byte code point below 256", bom + "[g]\nk=abc\xC3\xA9\n", "g", "k", "abc\xE9"},
      {"Cyrillic letter reads as ?", bom + "[g]\nk=\xD0\x90!\n", "g", "k", "?!"},
      {"lead without continuation: ?, next byte afresh", bom + "[g]\nk=\xC3" "A\n", "g", "k", "?A"},
      {"lead at the end is dropped", bom + "[g]\nk=a\xC3\n", "g", "k", "a"},
      {"three-byte sequence is ?", bom + "[g]\nk=\xE2\x82\xAC" "x\n", "g", "k", "?x"},
      {"three-byte lead eats continuations only", bom + "[g]\nk=\xE2" "ab\n", "g", "k", "?ab"},
      {"three-byte lead too close to the end dropped", bom + "[g]\nk=x\xE2\x82\n", "g", "k", "x"},
      {"four-byte sequence is ?", bom + "[g]\nk=\xF0\x9F\x98\x80" "z\n", "g", "k", "?z"},
      {"stray continuation and F8-FF dropped", bom + "[g]\nk=a\x80\xFF" "b\n", "g", "k", "ab"},
      {"overlong space trimmed after narrowing", bom + "[g]\nk=x\xC0\xA0\n", "g", "k", "x"},
      {"overlong space kept before the text", bom + "[g]\nk=\xC0\xA0x\n", "g", "k", " x"},
      {"group name widened", bom + "[\xC3\xA9]\nk=v\n", "\xE9", "k", "v"},
      {"key widened", bom + "[g]\n\xC3\xA9=v\n", "g", "\xE9", "v"},
      {"Cyrillic group cannot match", bom + "[\xD0\xBE]\nk=v\n", "\xEE", "k", kDefault},
      {"mark only at the start counts", "x" + bom + "\n[g]\nk=\xC3\xA9\n", "g", "k", "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Lookup(c.bytes, c.group, c.key), c.expected);
  }
}

TEST_F(PreferenceFileTest, SelectGroupResultsAndTheMissingFlag) {
  // The k=2 under [] must never come back, since an empty name means the lines ahead of the first
  // header, here only top=0.
  dir.WriteBytes("f.txt", "top=0\n[a]\nk=1\n[]\nk=2\n");
  EXPECT_FALSE(reader.SelectGroup("a")) << "no file open yet";
  ASSERT_TRUE(reader.Open("f.txt"));
  EXPECT_TRUE(reader.SelectGroup("a"));
  EXPECT_EQ(reader.ReadValue("k", kDefault), "1");
  EXPECT_FALSE(reader.SelectGroup("missing"));
  EXPECT_EQ(reader.ReadValue("k", kDefault), kDefault) << "a failed selection hides the previous group";
  // A failed selection does not fall back to the nameless area either.
  EXPECT_EQ(reader.ReadValue("top", kDefault), kDefault);
  EXPECT_TRUE(reader.SelectGroup("")) << "the empty name selects the nameless area";
  EXPECT_EQ(reader.ReadValue("top", kDefault), "0");
  EXPECT_EQ(reader.ReadValue("k", kDefault), kDefault) << "never the group named by []";
  // Trimming applies to values from the file, not to the caller's default.
  EXPECT_EQ(reader.ReadValue("absent", " kept as given "), " kept as given ");
}

TEST_F(PreferenceFileTest, EmptyAndMarkOnlyFilesOpenWithNoGroups) {
  for (const std::string& bytes : {std::string(), std::string("\xEF\xBB\xBF")}) {
    dir.WriteBytes("f.txt", bytes);
    ASSERT_TRUE(reader.Open("f.txt"));
    EXPECT_TRUE(reader.Entries().empty());
    EXPECT_FALSE(reader.SelectGroup("g"));
    // The nameless area exists even in a file without entries, so selecting it succeeds where a
    // named group fails.
    EXPECT_TRUE(reader.SelectGroup(""));
    EXPECT_EQ(reader.ReadValue("k", kDefault), kDefault);
  }
}

TEST_F(PreferenceFileTest, OpeningAnotherFileClosesTheFirst) {
  dir.WriteBytes("one.txt", "[g]\nk=1\n");
  dir.WriteBytes("two.txt", "[g]\nk=2\n");
  ASSERT_TRUE(reader.Open("one.txt"));
  ASSERT_TRUE(reader.Open("two.txt"));
  reader.SelectGroup("g");
  EXPECT_EQ(reader.ReadValue("k", ""), "2");

  // A failed open also lets go of the file that was open before; otherwise two.txt would still
  // answer with 2 below.
  EXPECT_FALSE(reader.Open("absent.txt"));
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_FALSE(reader.SelectGroup("g"));
  EXPECT_EQ(reader.ReadValue("k", kDefault), kDefault);

  reader.Close();
  reader.Close();  // closing twice does nothing
  EXPECT_FALSE(dir.Exists("absent.txt")) << "a file is never created";
}

TEST_F(PreferenceFileTest, RefusesWhatIsNotARegularFile) {
  dir.WriteBytes("folder/x", "");
  EXPECT_FALSE(reader.Open("folder"));
  // A device can be opened and reads as empty, so the refusal has to come from the kind of file,
  // not from a failed open or read.
  EXPECT_FALSE(reader.Open("/dev/null"));
  EXPECT_FALSE(reader.Open(""));
}

TEST_F(PreferenceFileTest, OpensWindows1251PathsAsUtf8Names) {
  // The first name is the UTF-8 one on disk; Open gets the same name in Windows-1251 and has to
  // convert it to find the file.
  dir.WriteBytes("film/список.txt", W("[g]\nk=v\n"));
  ASSERT_TRUE(reader.Open(W("film/список.txt")));
  EXPECT_TRUE(reader.SelectGroup("g"));
}

// Sparse files, so that nothing big is written: one over the cap is refused
// before anything is read, one at the cap is read.
TEST_F(PreferenceFileTest, FilesOverTheSizeCapAreRefusedUnread) {
  const struct {
    const char* what;
    std::uint64_t size;
    bool opens;
  } cases[] = {
      {"at the cap", kMaxSettingsFileBytes, true},
      {"a byte over", kMaxSettingsFileBytes + 1, false},
      {"2 GiB", std::uint64_t{2} << 30, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteBytes("big.txt", "[g]\nk=v\n");
    // Growing the file fills it with zero bytes. NUL ends a line, so the tail is a run of empty
    // lines and k still reads as v at the cap.
    std::filesystem::resize_file("big.txt", c.size);
    // Hides the fixture's reader, so that each case starts without a refusal left by the one
    // before.
    PreferenceFile reader;
    EXPECT_EQ(reader.Open("big.txt"), c.opens);
    EXPECT_EQ(reader.TooLarge(), !c.opens);
    EXPECT_EQ(reader.SelectGroup("g"), c.opens);
    EXPECT_EQ(reader.ReadValue("k", "none"), c.opens ? "v" : "none");
    // Being too large is reported by TooLarge alone and does not count as a failure.
    EXPECT_FALSE(reader.Failed());
    // A file that opens afterwards clears the refusal.
    dir.WriteBytes("small.txt", "[g]\n");
    EXPECT_TRUE(reader.Open("small.txt"));
    EXPECT_FALSE(reader.TooLarge());
  }
}

TEST_F(PreferenceFileTest, EntriesKeepFileOrderAndOffsets) {
  dir.WriteBytes("f.txt", "; c\n[g]\n  k = v \n");
  ASSERT_TRUE(reader.Open("f.txt"));
  const auto& e = reader.Entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].kind, PreferenceEntry::Kind::Comment);
  EXPECT_EQ(e[1].kind, PreferenceEntry::Kind::Group);
  EXPECT_EQ(e[1].name, "g");
  EXPECT_EQ(e[2].kind, PreferenceEntry::Kind::Key);
  EXPECT_EQ(e[2].name, "k");
  // The offset is that of the key's first letter, not of its line: 4 bytes for "; c" and its line
  // end, 4 for "[g]" and its own, then 2 blanks make 10.
  EXPECT_EQ(e[2].offset, 10u);
  EXPECT_EQ(reader.Value(e[2]), "v");
}

TEST_F(PreferenceFileTest, BinaryJunkAndLongLinesAreReadWithoutHarm) {
  std::string junk;
  // 7919 is odd, so each run of 256 steps yields every byte value once, line ends and brackets
  // included. The first byte is 0, so the file does not begin with a byte order mark.
  for (int i = 0; i < 100000; ++i) junk += static_cast<char>((i * 7919) % 256);
  const std::string long_value(3 << 20, 'x');
  // The line end after the junk closes whatever line it left open, so that [g] begins a line of
  // its own.
  dir.WriteBytes("f.txt", junk + "\n[g]\nk=" + long_value + "\n");
  ASSERT_TRUE(reader.Open("f.txt"));
  EXPECT_TRUE(reader.SelectGroup("g"));
  EXPECT_EQ(reader.ReadValue("k", ""), long_value);
}

TEST_F(PreferenceFileTest, ReadersAreIndependentAndCloseWhenDestroyed) {
  dir.WriteBytes("a.txt", "[g]\nk=a\n");
  dir.WriteBytes("b.txt", "[g]\nk=b\n");
  const long before = OpenDescriptors();
  {
    PreferenceFile a, b;
    ASSERT_TRUE(a.Open("a.txt"));
    ASSERT_TRUE(b.Open("b.txt"));
    EXPECT_TRUE(a.SelectGroup("g"));
    EXPECT_FALSE(b.SelectGroup("h"));
    EXPECT_EQ(a.ReadValue("k", ""), "a");
    EXPECT_EQ(b.ReadValue("k", "none"), "none") << "b's failed selection is b's alone";
    // The move carries the selected group along with the file: the new reader answers without
    // another SelectGroup.
    PreferenceFile moved = std::move(a);
    EXPECT_EQ(moved.ReadValue("k", ""), "a");
    // Two, not three: the move hands over the open file instead of duplicating it, and a reader
    // keeps its file open as long as it lives.
    EXPECT_EQ(OpenDescriptors(), before + 2);
  }
  EXPECT_EQ(OpenDescriptors(), before) << "every file closed with its reader";
}

// While a long group is looked up key by key (the series list, say), the
// reader holds the text and a few bytes per key, not a record per line.
TEST_F(PreferenceFileTest, MemoryStaysWithinThreeTimesTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer keeps its own heap";
#endif
  constexpr int kSeries = 400000;
  const std::string key = W("Название "), value = W("Сериал ");
  std::string text = W("[список фильмов]\r\n");
  // A line takes at most 9 + 6 + 1 + 7 + 6 + 2 = 31 bytes in Windows-1251, so 32 for each also
  // leaves room for the header and the text never has to grow.
  text.reserve(std::size_t{kSeries} * 32);
  for (int i = 0; i < kSeries; ++i) {
    const std::string n = std::to_string(i);
    text.append(key).append(n).append("=").append(value).append(n).append("\r\n");
  }
  dir.WriteBytes("list.txt", text);
  const std::size_t file_size = text.size();
  // Swapping with an empty temporary gives the memory back, which clear() need not do. It has to
  // happen before the first measurement: freed between the two, the text would lower the
  // difference or wrap it below zero.
  std::string().swap(text);

  if (!SystemMeasuresHeap()) GTEST_SKIP() << "the heap in use cannot be read here";
  const auto Allocated = [] { return HeapInUse(); };
  const std::size_t before = Allocated();
  PreferenceFile reader;
  ASSERT_TRUE(reader.Open("list.txt"));
  ASSERT_TRUE(reader.SelectGroup(W("список фильмов")));
  // Steps of 997 sample 402 keys spread over the whole list.
  for (int i = 0; i < kSeries; i += 997)
    ASSERT_EQ(reader.ReadValue(key + std::to_string(i), ""), value + std::to_string(i));
  EXPECT_EQ(reader.ReadValue(key + std::to_string(kSeries), "none"), "none");
  // Taken after the lookups and while the reader is alive, so that whatever they made it keep is
  // counted too.
  const std::size_t held = Allocated() - before;
  EXPECT_LE(held, 3 * file_size) << "held " << held << " bytes for a file of " << file_size;
}

// Keys chosen to collide under the reader's former, unkeyed hash must cost
// what random keys of the same count and length cost, and read the same:
// the first of two equal keys wins, and only Latin letters ignore case.
TEST_F(PreferenceFileTest, KeysChosenToCollideCostNoMoreThanRandomKeys) {
  constexpr int kBlocks = 14;  // 16,384 keys of 56 letters, about 1 MB
  const std::vector<std::string> flooded = flood::CollidingKeys(kBlocks);
  const std::vector<std::string> random = flood::RandomKeys(flooded.size(), flooded[0].size());
  // Proves the premise: unless these keys really share one hash, equal times would show nothing.
  for (const std::string& key : flooded)
    ASSERT_EQ(flood::Fnv(14695981039346656037ULL, key), flood::Fnv(14695981039346656037ULL, flooded[0]));

  // Each list is opened, and every key of it read back, three times; the
  // fastest run counts, so that a moment's load on the machine does not.
  const auto Seconds = [this](const std::vector<std::string>& keys, const std::string& name) {
    // After the keys: a key repeated in other Latin case and a Cyrillic key
    // repeated in other Cyrillic case, with other values.
    const std::string tail = "ZZ=first\r\n" + W("Ключ=кириллица\r\n") + "zz=second\r\n" + keys[7] +
                             "=repeat\r\n" + W("КЛЮЧ=other\r\n");
    // The tail repeats the eighth key with another value, so the loop below, which expects v7 for
    // it, also checks that the first of two equal keys wins.
    dir.WriteBytes(name, flood::GroupOf(keys) + tail);
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
      const auto start = std::chrono::steady_clock::now();
      // A new reader for each run, so that the time includes opening the file and any work done on
      // the first lookups.
      PreferenceFile reader;
      EXPECT_TRUE(reader.Open(name));
      EXPECT_TRUE(reader.SelectGroup("G"));
      for (std::size_t i = 0; i < keys.size(); ++i)
        if (reader.ReadValue(keys[i], "") != "v" + std::to_string(i)) {
          ADD_FAILURE() << name << ": key " << i << " read wrong";
          // One wrong key ends the loop, or a broken reader could report thousands of failures.
          break;
        }
      // The clock stops before the checks on letter case, which are no part of the comparison.
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      best = std::min(best, took.count());
      EXPECT_EQ(reader.ReadValue("zz", ""), "first");
      // This spelling differs from both stored ones in Cyrillic case alone, so it must match
      // neither.
      EXPECT_EQ(reader.ReadValue(W("ключ"), "none"), "none");
      EXPECT_EQ(reader.ReadValue(W("Ключ"), ""), W("кириллица"));
      EXPECT_EQ(reader.ReadValue(W("КЛЮЧ"), ""), "other");
    }
    return best;
  };
  const double random_seconds = Seconds(random, "random.txt");
  const double flooded_seconds = Seconds(flooded, "flooded.txt");
  // A bound a broken run misses by far: with the unkeyed hash the flooded
  // list took about 10 s here against 10 ms for the random one (every key
  // compared with every key before it); now both take about the same. Twice
  // the random list's time and a quarter of a second to spare is generous.
  EXPECT_LE(flooded_seconds, 2 * random_seconds + 0.25)
      << "flooded " << flooded_seconds << " s, random " << random_seconds << " s";
}

}  // namespace
