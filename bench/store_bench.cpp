// The playback store's share of the viewer's start: opening the store and
// reading one series' marks, with a store of 100,000 episodes side by side
// with an empty one, in the same run. Each iteration opens and closes the
// file, as a start of the viewer does.
//
// The stores are made once in $TVSHELF_BENCH_DATA (store-empty/,
// store-100000/), through the store's own Record, 5,000 series of 20
// episodes; before any timing both are checked to answer what was recorded.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "catalogue_data.h"
#include "store/playback_store.h"

namespace {

constexpr int kSeries = 5000;
constexpr int kEpisodes = 20;
const std::string kCatalogue = "/home/user/Видео/Сериалы/film";

std::string Address(int series, int episode) {
  return "media/" + std::to_string(series) + "/episode-" + std::to_string(episode) + ".mkv";
}

// The series whose marks the start reads: one in the middle of the file.
const int kAsked = kSeries / 2;

struct Store {
  std::string path;
  std::size_t marks;  // how many the asked series has
};

void Fail(const std::string& why) {
  std::cerr << "store_bench: " << why << "\n";
  std::exit(1);
}

// Makes the store in `folder` with `series` series of kEpisodes each, unless
// a complete one is there from an earlier run (its "done" file says so).
Store Prepare(const std::string& folder, int series) {
  const Store store{folder + "/state.sqlite", series > kAsked ? std::size_t{kEpisodes} : 0};
  if (std::filesystem::exists(folder + "/done")) return store;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::ostringstream messages;
  PlaybackStore writer = PlaybackStore::Open(store.path, {.limit = kSeries * kEpisodes, .messages = &messages});
  if (!writer.Remembers()) Fail("cannot make " + store.path + ": " + messages.str());
  for (int s = 0; s < series; ++s) {
    for (int e = 0; e < kEpisodes; ++e) {
      // Some watched, some part way, some short.
      const double position = e % 3 == 0 ? 2400 : e % 3 == 1 ? 1200 : 10;
      if (!writer.Record({kCatalogue, benchdata::SeriesName(static_cast<std::size_t>(s)), Address(s, e)}, position,
                         2400))
        Fail("cannot record into " + store.path + ": " + messages.str());
    }
  }
  benchdata::WriteIfMissing(folder + "/done", "");
  return store;
}

// What a start reads: the asked series' marks.
std::size_t Start(const Store& store) {
  std::ostringstream messages;
  const PlaybackStore opened = PlaybackStore::Open(store.path, {.limit = kSeries * kEpisodes, .messages = &messages});
  return opened.SeriesMarks(kCatalogue, benchdata::SeriesName(kAsked)).size();
}

// Before timing: both stores answer what was recorded.
void Check(const Store& store) {
  std::ostringstream messages;
  const PlaybackStore opened = PlaybackStore::Open(store.path, {.limit = kSeries * kEpisodes, .messages = &messages});
  const auto marks = opened.SeriesMarks(kCatalogue, benchdata::SeriesName(kAsked));
  if (marks.size() != store.marks) Fail(store.path + ": the asked series has the wrong number of marks");
  for (int e = 0; e < static_cast<int>(store.marks); ++e) {
    const auto it = marks.find(Address(kAsked, e));
    const bool watched = e % 3 == 0;
    const double resume = e % 3 == 1 ? 1200 : 0;
    if (it == marks.end() || it->second.watched != watched || it->second.position != resume)
      Fail(store.path + ": episode " + std::to_string(e) + " reads back wrong");
  }
  if (store.marks != 0 &&
      opened.SeriesMarks(kCatalogue, benchdata::SeriesName(kSeries - 1)).size() != std::size_t{kEpisodes})
    Fail(store.path + ": the last series is incomplete");
  if (!messages.str().empty()) Fail(messages.str());
}

void RunStart(benchmark::State& state, const Store* store) {
  for (auto _ : state) benchmark::DoNotOptimize(Start(*store));
  std::error_code error;
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(store->path, error));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* env = std::getenv("TVSHELF_BENCH_DATA");
  const std::string root = env && *env ? env : ".";
  static const Store empty = Prepare(root + "/store-empty", 0);
  static const Store full = Prepare(root + "/store-100000", kSeries);
  Check(empty);
  Check(full);
  benchmark::RegisterBenchmark("store-start/empty", RunStart, &empty)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("store-start/100000", RunStart, &full)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
