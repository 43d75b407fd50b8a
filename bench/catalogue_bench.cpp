// Catalogue scale: LoadSeriesList and LoadSeries over catalogues of 100,
// 1,000 and 10,000 series, through the recording toolkit, side by side with
// the same work done by loading each file with GLib's GKeyFile.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "catalogue_data.h"
#include "platform/files.h"
#include "recording_toolkit.h"
#include "window/state.h"
#include "window/catalogue.h"
#include "window/objects.h"

namespace {

// The entries of series are Windows-1251 names in list order, so entry i is the one stored under
// key number i. PrepareCatalogue adds one per pass, which keeps series.size() equal to count.
struct Catalogue {
  int count;
  std::string dir;  // holds film/
  std::vector<std::string> series;
};

// A directory left by an earlier run is accepted through EEXIST, so the tree can be reused. mkdir
// makes one level only, so callers must create parents before children; any other error ends the
// process.
void MakeDir(const std::string& cp1251_path) {
  if (::mkdir(NativeFileName(cp1251_path).c_str(), 0755) != 0 && errno != EEXIST) {
    std::cerr << "cannot create " << cp1251_path << "\n";
    std::exit(1);
  }
}

Catalogue PrepareCatalogue(const std::string& root, int count) {
  Catalogue c{count, root + "/scale-" + std::to_string(count), {}};
  MakeDir(c.dir);
  MakeDir(c.dir + "/film");
  std::string list = "[" + SeriesListGroup + "]\r\n";
  for (int i = 0; i < count; ++i) {
    c.series.push_back(benchdata::SeriesName(static_cast<std::size_t>(i)));
    // Keys are numbered from 0 without gaps, because GKeyFileSeriesList stops at the first number
    // it cannot find.
    list += SeriesNameKey + std::to_string(i) + "=" + c.series.back() + "\r\n";
    MakeDir(c.dir + "/film/" + c.series.back());
    // The position doubles as the seed, so a series gets the same text on each run and an existing
    // file of the right size can stay.
    benchdata::WriteIfMissing(NativeFileName(c.dir + "/" + SeriesFilePath(c.series.back())),
                              benchdata::MakeSeriesFile(c.series.back(), static_cast<unsigned>(i)));
  }
  benchdata::WriteIfMissing(NativeFileName(c.dir + "/" + SeriesListFile), list);
  return c;
}

// ---- the same two operations done with GKeyFile ----

void GKeyFileSeriesList() {
  GKeyFile* kf = g_key_file_new();
  if (g_key_file_load_from_file(kf, NativeFileName(SeriesListFile).c_str(), G_KEY_FILE_NONE, nullptr)) {
    for (long i = 0;; ++i) {
      // g_key_file_get_value returns the raw bytes, which Windows-1251 text needs since it is not
      // valid UTF-8. g_strstrip trims in place and returns the same pointer, so v can still be
      // freed once name holds a copy.
      gchar* v = g_key_file_get_value(kf, SeriesListGroup.c_str(), (SeriesNameKey + std::to_string(i)).c_str(), nullptr);
      const std::string name = v != nullptr ? g_strstrip(v) : "";
      g_free(v);
      // A missing key gives a null pointer and so an empty name; this is the normal way out of the
      // unbounded loop.
      if (name.empty()) break;
      tk::AppendListRow(SeriesList, name);
    }
  }
  g_key_file_free(kf);
}

void GKeyFileSeries(const std::string& series) {
  GKeyFile* kf = g_key_file_new();
  if (g_key_file_load_from_file(kf, NativeFileName(SeriesFilePath(series)).c_str(), G_KEY_FILE_NONE, nullptr)) {
    for (int k = 0; k < EpisodeLinkCount; ++k) {
      gchar* v = g_key_file_get_value(kf, series.c_str(), std::to_string(k).c_str(), nullptr);
      const std::string title = v != nullptr ? g_strstrip(v) : "";
      g_free(v);
      if (title.empty()) break;
      tk::SetControlText(EpisodeLink + k, title);
    }
    // Addresses are stored only up to the first empty one; slots after it keep what they held
    // before the call.
    for (int k = 0; k < static_cast<int>(State.EpisodeAddresses.size()); ++k) {
      gchar* v = g_key_file_get_value(kf, AddressGroup.c_str(), std::to_string(k).c_str(), nullptr);
      std::string address = v != nullptr ? g_strstrip(v) : "";
      g_free(v);
      if (address.empty()) break;
      State.EpisodeAddresses[static_cast<std::size_t>(k)] = std::move(address);
    }
  }
  g_key_file_free(kf);
}

// These wrappers have the exact signatures that Snapshot and the benchmark templates take as
// function pointers.
void OursSeriesList() { LoadSeriesList(); }
void OursSeries(const std::string& series) { LoadSeries(series); }

// The GKeyFile loaders open relative paths, so the working directory decides which catalogue is
// read. This must run before any loading, and c.dir must be absolute, or moving on from one
// catalogue to the next would fail.
void EnterCatalogue(const Catalogue& c) {
  if (::chdir(c.dir.c_str()) != 0) {
    std::cerr << "cannot enter " << c.dir << "\n";
    std::exit(1);
  }
}

// A fresh recording toolkit holding the controls the catalogue fills.
void ResetToolkit() {
  // GKeyFileSeriesList appends rows, so without a fresh list each pass would add to the rows of
  // the last one.
  rec::Reset();
  tk::OpenWindow(MainWindow, 570, 580, "");
  for (int k = 0; k < EpisodeLinkCount; ++k) tk::CreateLink(EpisodeLink + k, 0, 0, 1, 1, "", HoverColour, false);
  tk::CreateList(SeriesList, 0, 0, 1, 1, SeriesColumnTitle, 350);
  tk::CreateText(DescriptionText, 0, 0, 1, 1, "", false);
}

// What the toolkit and the state hold after loading the list and every series.
std::string Snapshot(void (*list)(), void (*series)(const std::string&), const Catalogue& c) {
  // Both the toolkit and the addresses are cleared, so nothing left by the first loader can make
  // the second one's snapshot match.
  ResetToolkit();
  State.EpisodeAddresses = {};
  list();
  std::string out;
  for (const auto& row : tkcore::Rows(SeriesList)) out += row + "\n";
  // Controls and addresses are copied out after each series, since the next load writes to the
  // same ones.
  for (const auto& s : c.series) {
    series(s);
    for (int k = 0; k < EpisodeLinkCount; ++k) out += tk::ControlText(EpisodeLink + k) + "\n";
    for (const auto& a : State.EpisodeAddresses) out += a + "\n";
  }
  return out;
}

// The loader is a template argument, so each instantiation times one fixed function. Rebuilding
// the controls happens with the clock paused and is left out of the result.
template <void (*List)()>
void RunList(benchmark::State& state, const Catalogue* c) {
  EnterCatalogue(*c);
  for (auto _ : state) {
    state.PauseTiming();
    ResetToolkit();
    state.ResumeTiming();
    List();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * c->count));
}

// One iteration loads the whole catalogue, so the reported time is for count files; the item rate
// set below brings it back to single series.
template <void (*Series)(const std::string&)>
void RunEverySeries(benchmark::State& state, const Catalogue* c) {
  EnterCatalogue(*c);
  for (auto _ : state) {
    state.PauseTiming();
    ResetToolkit();
    state.ResumeTiming();
    for (const auto& s : c->series) Series(s);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * c->count));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* env = std::getenv("TVSHELF_BENCH_DATA");
  char* here = ::getcwd(nullptr, 0);
  // The root is made absolute because EnterCatalogue changes directory later. With /w as working
  // directory, "data" becomes /w/data and an unset variable gives "/w/.".
  const std::string root = env != nullptr && env[0] == '/' ? env : std::string(here) + "/" + (env ? env : ".");
  // getcwd with a null buffer allocates the string with malloc; root already holds its own copy.
  std::free(here);
  static std::vector<Catalogue> catalogues;
  for (const int n : {100, 1000, 10000}) catalogues.push_back(PrepareCatalogue(root, n));
  for (const auto& c : catalogues) {
    EnterCatalogue(c);
    const std::string ours = Snapshot(OursSeriesList, OursSeries, c);
    // Agreement alone is not enough: the output must also reach 40 bytes per series, which is
    // 4,000 bytes for 100 series.
    if (ours != Snapshot(GKeyFileSeriesList, GKeyFileSeries, c) ||
        ours.size() < static_cast<std::size_t>(c.count) * 40) {
      std::cerr << "catalogue check failed for " << c.count << " series\n";
      return 1;
    }
    std::cerr << c.dir << ": " << c.count << " series loaded alike by both\n";
  }
  // The benchmarks keep pointers into the vector, so registration starts only after the last
  // push_back; growing it later would leave them dangling.
  for (const auto& c : catalogues) {
    const std::string n = std::to_string(c.count);
    benchmark::RegisterBenchmark(("LoadSeriesList/ours/" + n).c_str(), RunList<OursSeriesList>, &c)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("LoadSeriesList/gkeyfile/" + n).c_str(), RunList<GKeyFileSeriesList>, &c)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("LoadSeries-every/ours/" + n).c_str(), RunEverySeries<OursSeries>, &c)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("LoadSeries-every/gkeyfile/" + n).c_str(), RunEverySeries<GKeyFileSeries>, &c)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
