// Settings-file reader throughput: open + parse + a viewer-like run of
// lookups on generated catalogue files of 1, 32 and 256 MB, by our reader,
// by inih and by GLib's GKeyFile. Before timing, a differential check holds
// our reader against a plain re-reading of the line rules on random files,
// and all three readers against each other on the generated files.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <ini.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/preference_file.h"
#include "catalogue_data.h"

namespace {

using benchdata::GroupQuery;
using Answers = std::vector<std::string>;

// ---- the three readers doing the same lookups ----

Answers ReadOurs(const std::string& path, const std::vector<GroupQuery>& plan) {
  // One answer is stored per key, in plan order, with an empty string for a missing one. The other
  // two readers keep the same layout, so whole vectors can be compared.
  Answers out;
  PreferenceFile reader;
  // A file that cannot be opened gives no answers at all, which differs in length from a
  // successful run.
  if (!reader.Open(path)) return out;
  for (const auto& q : plan) {
    reader.SelectGroup(q.group);
    for (const auto& k : q.keys) out.push_back(reader.ReadValue(k, ""));
  }
  return out;
}

// inih streams every line through a handler; the handler keeps the first
// value of each key of the groups the plan asks for.
struct InihState {
  // Maps each requested group to its keys and their values. ReadInih creates the groups before
  // parsing, and the handler adds only keys to them.
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> wanted;
  std::string section;
  // Points at the inner map of the present section, or is null when the plan does not ask for it.
  // The outer map gains no entries while parsing, so the pointer stays valid.
  std::unordered_map<std::string, std::string>* current = nullptr;
};

int InihHandler(void* user, const char* section, const char* name, const char* value) {
  auto* s = static_cast<InihState*>(user);
  // The group is looked up only when the section name changes, not for each key in it.
  if (s->section != section) {
    s->section = section;
    const auto it = s->wanted.find(s->section);
    s->current = it == s->wanted.end() ? nullptr : &it->second;
  }
  // emplace leaves an existing key alone, so k=1 followed by k=2 keeps 1.
  if (s->current != nullptr) s->current->emplace(name, value);
  // A nonzero result tells inih that the line was handled; zero would count as an error.
  return 1;
}

Answers ReadInih(const std::string& path, const std::vector<GroupQuery>& plan) {
  InihState s;
  // Indexing creates an empty entry for the group, which is how the handler recognises it as
  // wanted.
  for (const auto& q : plan) s.wanted[q.group];
  Answers out;
  // Only negative results, such as a file that cannot be opened, end the read. A positive one is
  // the number of the first line inih rejected, and the values gathered are still used.
  if (ini_parse(path.c_str(), InihHandler, &s) < 0) return out;
  for (const auto& q : plan) {
    const auto& group = s.wanted[q.group];
    for (const auto& k : q.keys) {
      const auto it = group.find(k);
      out.push_back(it == group.end() ? std::string() : it->second);
    }
  }
  return out;
}

Answers ReadGKeyFile(const std::string& path, const std::vector<GroupQuery>& plan) {
  Answers out;
  GKeyFile* kf = g_key_file_new();
  if (g_key_file_load_from_file(kf, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
    for (const auto& q : plan) {
      for (const auto& k : q.keys) {
        // get_value: the raw bytes, as Windows-1251 text is not UTF-8.
        gchar* v = g_key_file_get_value(kf, q.group.c_str(), k.c_str(), nullptr);
        // A missing group or key comes back as null and becomes an empty string, as in the other
        // readers.
        out.push_back(v != nullptr ? std::string(v) : std::string());
        g_free(v);
      }
    }
  }
  g_key_file_free(kf);
  return out;
}

// ---- differential check against a plain re-reading ----

// The line rules written out plainly: a line ends at CR, LF or NUL; blanks
// open it; ';' makes a comment, '[' a group up to ']', anything else a key up
// to '=' with the value after it.
struct RefLine {
  PreferenceEntry::Kind kind;
  std::string name, value;
  // Position of the first non-blank byte of the line, counted in the parsed text and so without a
  // leading byte order mark.
  std::size_t offset;
};

// Works line by line on simple searches and copies names and values out, sharing no parsing code
// with the reader it is compared against.
std::vector<RefLine> RefParse(std::string_view t) {
  std::vector<RefLine> lines;
  std::size_t i = 0;
  while (i < t.size()) {
    // The length 3 is given because the set contains a NUL, at which a plain C string would end.
    std::size_t e = t.find_first_of(std::string_view("\r\n\0", 3), i);
    if (e == std::string_view::npos) e = t.size();
    const std::string_view line = t.substr(i, e - i);
    const std::size_t s = line.find_first_not_of(" \t");
    // Lines that are empty or all blanks leave no entry. That also covers the empty piece between
    // CR and LF, so a CR LF pair needs no case of its own.
    if (s != std::string_view::npos) {
      const std::string_view body = line.substr(s);
      if (body[0] == ';') {
        lines.push_back({PreferenceEntry::Kind::Comment, "", "", i + s});
      } else if (body[0] == '[') {
        const std::size_t close = body.find(']');
        // The name stops at the first bracket, so "[ab]x" has it at 3 and yields the two bytes
        // "ab". Without a closing bracket the name runs to the end of the line.
        lines.push_back({PreferenceEntry::Kind::Group,
                         std::string(body.substr(1, close == std::string_view::npos ? body.npos : close - 1)), "",
                         i + s});
      } else {
        // With no equals sign the whole body becomes the key and the value stays empty. "b = 2 "
        // gives the key "b" and the value "2 ": the blank at the end is kept here and left to
        // Value.
        const std::size_t eq = body.find('=');
        std::string key(body.substr(0, eq));
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        std::string value;
        if (eq != std::string_view::npos) {
          const std::string_view v = body.substr(eq + 1);
          const std::size_t first = v.find_first_not_of(" \t");
          if (first != std::string_view::npos) value = v.substr(first);
        }
        lines.push_back({PreferenceEntry::Kind::Key, key, value, i + s});
      }
    }
    // Steps over the byte that ended the line. On a last line without one, i becomes t.size() + 1
    // and the loop ends.
    i = e + 1;
  }
  return lines;
}

// Only the letters A to Z are folded, so "kA" equals "Ka" while the bytes 0xC9 and 0xE9 remain
// different.
bool RefSame(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto la = (a[i] >= 'A' && a[i] <= 'Z') ? a[i] + 32 : a[i];
    const auto lb = (b[i] >= 'A' && b[i] <= 'Z') ? b[i] + 32 : b[i];
    if (la != lb) return false;
  }
  return true;
}

// Turns each byte from 0x80 up into the two-byte UTF-8 form of the same number: 0xE9 becomes 0xC3
// 0xA9. Names can then be compared with the text of a file that opens with a UTF-8 mark.
std::string RefWiden(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// What ReadValue should give after SelectGroup(group) on text `t`. The value
// found is handed to the reader's Value for the final trimming (and narrowing).
std::string RefLookup(const PreferenceFile& reader, const std::vector<RefLine>& lines, bool utf8,
                      const std::string& group, const std::string& key, const std::string& fallback) {
  std::size_t i = 0;
  if (!group.empty()) {
    const std::string g = utf8 ? RefWiden(group) : group;
    while (i < lines.size() && !(lines[i].kind == PreferenceEntry::Kind::Group && RefSame(lines[i].name, g))) ++i;
    if (i == lines.size()) return fallback;
    ++i;
  }
  const std::string k = utf8 ? RefWiden(key) : key;
  // The next heading ends the group. Within it the first matching key wins, even if its value is
  // empty.
  for (; i < lines.size() && lines[i].kind != PreferenceEntry::Kind::Group; ++i) {
    if (lines[i].kind == PreferenceEntry::Kind::Key && RefSame(lines[i].name, k))
      return reader.Value({PreferenceEntry::Kind::Key, {}, lines[i].value, 0});
  }
  return fallback;
}

// Ends the process, so after a mismatch no benchmark is run.
void Fail(const std::string& what) {
  std::cerr << "reader check failed: " << what << "\n";
  std::exit(1);
}

// Random small files built from the bytes that matter to the line rules.
void CheckRandomFiles(const std::string& dir, int count) {
  // The order matters: the long-file branch below takes its line ends from positions 2 to 4, which
  // are CR, LF and NUL. The NUL is built by count because a "\0" literal would convert to an empty
  // string.
  const std::vector<std::string> pieces = {" ",  "\t", "\r", "\n", std::string(1, '\0'), "[", "]", "=", ";",
                                           "a",  "A",  "b",  "k",  "\xC3",              "\xA9", "\xE0", "\xC0",
                                           "\r\n", "[a]", "k=", "a=1", "b = 2 "};
  // Chosen to collide or nearly collide: case variants, names with outer blanks or brackets, and
  // 0xE9 next to its widened form 0xC3 0xA9. Each serves both as a group and as a key.
  const std::vector<std::string> names = {"",   "a",  "A",  "b",  "k",      "ab",     " a",  "a ", "\xE9",
                                          "\xE0", "[a", "a]", "aB", "Ab", "\xC3\xA9", "\xC9", "kA", "KA"};
  // The fixed seed repeats the same cases in the same build, so a reported case number can be
  // reached again.
  std::mt19937 rng(7);
  const std::string path = dir + "/random-check.txt";
  for (int n = 0; n < count; ++n) {
    // About one file in four starts with the UTF-8 mark, which switches the lookups below to
    // widened names.
    std::string bytes = (rng() % 4 == 0) ? "\xEF\xBB\xBF" : "";
    // Of 20,000 files, 2,500 take this branch, with up to 299 lines each. The others are strings
    // of up to 39 arbitrary pieces, mostly broken syntax.
    if (n % 8 == 0) {
      // Long groups of short keys in mixed case, with repeats.
      const int lines = static_cast<int>(rng() % 300);
      for (int i = 0; i < lines; ++i) {
        if (rng() % 100 == 0) bytes += "[a]";
        else if (rng() % 10 == 0) bytes += " ;k=c";
        else bytes += names[rng() % names.size()] + (rng() % 2 ? "=" : " = ") + std::to_string(i);
        bytes += pieces[2 + rng() % 3];
      }
    } else {
      const int len = static_cast<int>(rng() % 40);
      for (int i = 0; i < len; ++i) bytes += pieces[rng() % pieces.size()];
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    PreferenceFile reader;
    if (!reader.Open(path)) Fail("cannot open " + path);
    // rfind with position 0 can match only at the start, which makes it a prefix test. The mark is
    // then cut off, because the offsets compared below are counted after it.
    const bool utf8 = bytes.rfind("\xEF\xBB\xBF", 0) == 0;
    const std::string_view text = std::string_view(bytes).substr(utf8 ? 3 : 0);
    const auto ref = RefParse(text);
    const auto& entries = reader.Entries();
    // Sizes are compared first so that the loop can index both lists with i.
    if (entries.size() != ref.size()) Fail("entry count of case " + std::to_string(n));
    for (std::size_t i = 0; i < ref.size(); ++i) {
      const auto& e = entries[i];
      if (e.kind != ref[i].kind || e.name != ref[i].name || e.value != ref[i].value || e.offset != ref[i].offset)
        Fail("entry " + std::to_string(i) + " of case " + std::to_string(n));
    }
    // The 18 names make 324 group and key pairs for each file, including many that are absent.
    for (const auto& g : names) {
      for (const auto& k : names) {
        reader.SelectGroup(g);
        // The fallback is a text no generated value can equal, so a missing key is told apart from
        // one with an empty value.
        if (reader.ReadValue(k, "<none>") != RefLookup(reader, ref, utf8, g, k, "<none>"))
          Fail("lookup [" + g + "] " + k + " in case " + std::to_string(n));
      }
    }
    reader.Close();
  }
  // Reached only if all cases agree. Fail exits earlier and leaves the offending file on disk.
  std::remove(path.c_str());
}

struct DataFile {
  std::string label, path;
  std::size_t bytes;
  std::vector<GroupQuery> plan;
};

std::vector<DataFile> PrepareFiles(const std::string& dir) {
  std::vector<DataFile> files;
  for (const std::size_t mb : {1, 32, 256}) {
    auto text = benchdata::MakeCatalogueText(mb << 20);
    // Eight picks give 25 groups: each series asks for 21 titles, 21 addresses and 2 descriptions,
    // and one more key goes to the absent group. That makes 8 * 44 + 1 = 353 lookups.
    DataFile f{std::to_string(mb) + "MB", dir + "/catalogue-" + std::to_string(mb) + "MB.txt", text.bytes.size(),
               benchdata::LookupPlan(text, 8)};
    benchdata::WriteIfMissing(f.path, text.bytes);
    // Every value our reader gives equals the plain re-reading, here on the
    // smallest file for every key of every group.
    if (mb == 1) {
      const auto ref = RefParse(text.bytes);
      // The keys test both edges of the numbering: "0" is missing from descriptions, "20" from
      // titles and addresses, and "x" from all three groups.
      std::vector<GroupQuery> all;
      for (const auto& s : text.series)
        for (const auto& g : {s.name, s.addresses, s.descriptions}) all.push_back({g, {"0", "1", "19", "20", "x"}});
      std::size_t i = 0;
      const Answers ours = ReadOurs(f.path, all);
      // The loops follow the order in which ReadOurs stored its answers, so i stays in step with
      // them. at() throws if there are too few, for instance when the file did not open.
      for (const auto& q : all)
        for (const auto& k : q.keys)
          if (ours.at(i++) != RefLookup(PreferenceFile{}, ref, false, q.group, k, ""))
            Fail("[" + q.group + "] " + k + " in " + f.path);
    }
    const Answers ours = ReadOurs(f.path, f.plan);
    // Comparing both other readers with ours is enough to show that all three agree.
    if (ours != ReadInih(f.path, f.plan)) Fail("inih reads " + f.path + " differently");
    if (ours != ReadGKeyFile(f.path, f.plan)) Fail("GKeyFile reads " + f.path + " differently");
    std::size_t found = 0;
    // Adds 1 for each non-empty answer. Of the 353 lookups 336 should be found, 42 for each of the
    // eight series.
    for (const auto& v : ours) found += !v.empty();
    std::cerr << f.path << ": " << f.bytes << " bytes, " << text.series.size() << " series, " << ours.size()
              << " lookups (" << found << " found) read alike by all three\n";
    files.push_back(std::move(f));
  }
  return files;
}

// Each pass opens and parses the file anew and also frees the answers, all inside the timed part.
// DoNotOptimize keeps the unused result from being optimised away.
template <Answers (*Read)(const std::string&, const std::vector<GroupQuery>&)>
void RunReader(benchmark::State& state, const DataFile* f) {
  for (auto _ : state) {
    Answers a = Read(f->path, f->plan);
    benchmark::DoNotOptimize(a.data());
  }
  // The full file size is credited per pass, however much of it a reader touches, so the rates
  // share one base.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f->bytes));
  state.counters["file_bytes"] = static_cast<double>(f->bytes);
}

// Open + the whole line index, which only the catalogue checker asks for.
void RunFullIndex(benchmark::State& state, const DataFile* f) {
  for (auto _ : state) {
    // A new reader for each pass keeps an index built earlier from being reused.
    PreferenceFile reader;
    reader.Open(f->path);
    benchmark::DoNotOptimize(reader.Entries().size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f->bytes));
  state.counters["file_bytes"] = static_cast<double>(f->bytes);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* env = std::getenv("TVSHELF_BENCH_DATA");
  const std::string dir = env != nullptr ? env : ".";
  // Both checks come before registration, so timings are printed only for readers that gave equal
  // answers.
  CheckRandomFiles(dir, 20000);
  std::cerr << "random files: our reader agrees with the plain re-reading\n";
  // Filled once and then constant, so the addresses handed to the benchmarks stay valid while they
  // run.
  static const std::vector<DataFile> files = PrepareFiles(dir);
  for (const auto& f : files) {
    // Real time makes the rates follow the wall clock, so waiting for the disk counts as well as
    // processor time.
    benchmark::RegisterBenchmark(("reader/ours/" + f.label).c_str(), RunReader<ReadOurs>, &f)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("reader/inih/" + f.label).c_str(), RunReader<ReadInih>, &f)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("reader/gkeyfile/" + f.label).c_str(), RunReader<ReadGKeyFile>, &f)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("reader/ours-full-index/" + f.label).c_str(), RunFullIndex, &f)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
