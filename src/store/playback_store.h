// What the user has played, per user: where to resume each episode and which
// ones were watched, kept in an SQLite file of the user's own (store_place.h
// says where) so that it outlives the viewer.
//
// An episode is keyed by the catalogue folder's real path, the series' name
// and the episode's video address, each kept as the exact bytes given (the
// series and the address are Windows-1251 like every string of the viewer).
//
// The store never stops or slows the viewer: a file that is corrupt, locked,
// read-only, on a full disk or written by a newer version makes it a store
// that remembers nothing (or, for a write that fails, drops that write),
// says so once on its message stream and leaves the file for the user. The
// file is opened in WAL mode, so two viewers of one user may share it; a
// write that cannot get the lock within kBusyMilliseconds is dropped. The
// catalogue is never written. A store is used from one thread at a time.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

// One episode of one series of one catalogue.
struct EpisodeKey {
  std::string catalogue;  // the catalogue folder's real path (CatalogueFolderKey)
  std::string series;     // the series' name, as its list names it
  std::string address;    // the episode's video address, as its series file gives it
};

// What is kept of one episode.
struct EpisodeMark {
  double position = 0;        // seconds to resume from; 0 to start over
  double duration = 0;        // seconds; 0 when it was not known
  bool watched = false;       // once played to its end, it stays watched
  std::int64_t last_played = 0;  // seconds since 1970 (UTC) of the last record
};

// The resume and watched rules, apart from any file. Played to within the
// last kWatchedShare of a known duration, or to its end (`ended`, which also
// serves a duration the page could not tell), an episode is watched and
// resumes from 0; played less than kShortPlaySeconds it resumes from 0 too;
// otherwise from `position`. A negative position counts as 0; a duration that
// is not a positive finite number is unknown (kept as 0). `earlier_watched`
// carries a watched mark over: it is never taken back. Nothing for a position
// that is not a number (NaN or infinite).
inline constexpr double kWatchedShare = 0.05;
inline constexpr double kShortPlaySeconds = 30;
std::optional<EpisodeMark> MarkOfPlay(double position, double duration, bool ended, bool earlier_watched);

class PlaybackStore {
 public:
  // At most this many episodes are kept; recording a new one past it drops
  // the episodes played longest ago. About 2 MB of file for ordinary names
  // (bench/README.md, 8: 22 MB for 100,000 episodes).
  static constexpr std::int64_t kDefaultLimit = 10'000;
  // How long a read or a write waits for another viewer's write to end
  // before it is given up (a read answers nothing, a write is dropped).
  static constexpr int kBusyMilliseconds = 100;
  // The layout of the file this version writes (SQLite's user_version). A
  // file of a higher one is left untouched; one of a lower one is brought up
  // to it when opened writable, keeping its episodes.
  static constexpr int kSchemaVersion = 2;

  struct Options {
    std::int64_t limit = kDefaultLimit;  // episodes kept, at least 1
    std::ostream* messages = nullptr;    // where the one message goes; null: standard error
  };

  // A store that remembers nothing: every read answers nothing, every write
  // is dropped, without a message.
  PlaybackStore();
  ~PlaybackStore();
  PlaybackStore(PlaybackStore&&) noexcept;
  PlaybackStore& operator=(PlaybackStore&&) noexcept;
  PlaybackStore(const PlaybackStore&) = delete;
  PlaybackStore& operator=(const PlaybackStore&) = delete;

  // Opens the store at `path` (UTF-8), creating the file and its missing
  // folders when there is none. Never throws and never waits longer than a
  // lock's kBusyMilliseconds. When the file cannot be used the store
  // remembers nothing and one line on the message stream says why:
  // - not a database or corrupt: the file (with its journal) is renamed to
  //   "<path>.corrupt-<YYYYMMDD-HHMMSS>" beside it, so the next start
  //   begins a fresh one; when even that fails it stays where it was;
  // - from a newer version (a higher user_version): left exactly as it is;
  // - read-only (the file or its folder) or locked by another program for
  //   longer than kBusyMilliseconds, or the folder cannot be made: left as it
  //   is. A read-only file that can still be read answers reads and drops
  //   writes.
  // A corruption found later, by a read or a write, is treated the same way
  // at that moment, and said even when a dropped write was said before.
  static PlaybackStore Open(const std::string& path, Options options);
  static PlaybackStore Open(const std::string& path) { return Open(path, Options{}); }

  // Whether this store can remember (it was opened writable and nothing has
  // gone wrong beyond single dropped writes since).
  bool Remembers() const;

  // The episode's mark, or nothing when none is kept or it cannot be read.
  std::optional<EpisodeMark> Mark(const EpisodeKey& key) const;

  // Where to resume the episode: the kept position, 0 when there is none.
  double Position(const EpisodeKey& key) const;

  // Whether the episode was watched; false when that cannot be read.
  bool Watched(const EpisodeKey& key) const;

  // The marks of every kept episode of one series, by address; empty when
  // none or they cannot be read.
  std::map<std::string, EpisodeMark> SeriesMarks(const std::string& catalogue, const std::string& series) const;

  // The addresses of the watched episodes of one series.
  std::set<std::string> WatchedAddresses(const std::string& catalogue, const std::string& series) const;

  // Records a play of the episode that reached `position` of `duration`
  // seconds (`ended`: it played to its end), by MarkOfPlay, as played now.
  // A new episode past the limit drops the ones played longest ago. False
  // when nothing was written: the store remembers nothing, the position is
  // not a number, or the write failed (locked past kBusyMilliseconds, disk
  // full, read-only); the first failure of a store says so on the message
  // stream, later ones are silent.
  bool Record(const EpisodeKey& key, double position, double duration, bool ended = false);

  // Forgets every episode, overwriting their bytes in the file. False, with
  // a message as for Record, when that could not be done.
  bool Forget();

 private:
  struct Impl;
  explicit PlaybackStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
