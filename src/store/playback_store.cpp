#include "store/playback_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

std::optional<EpisodeMark> MarkOfPlay(double position, double duration, bool ended, bool earlier_watched) {
  if (!std::isfinite(position)) return std::nullopt;
  EpisodeMark mark;
  position = std::max(position, 0.0);
  mark.duration = std::isfinite(duration) && duration > 0 ? duration : 0;
  const bool to_the_end = ended || (mark.duration > 0 && position >= mark.duration * (1 - kWatchedShare));
  mark.watched = earlier_watched || to_the_end;
  mark.position = to_the_end || position < kShortPlaySeconds ? 0 : position;
  return mark;
}

namespace {

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Resets a prepared statement and its bindings when the scope that runs it
// ends, however it ends, so that it holds no read lock afterwards.
class Running {
 public:
  explicit Running(const Statement& statement) : statement_(statement.get()) {}
  ~Running() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  sqlite3_stmt* statement_;
};

// The episodes, their key first; `turn` orders them by their last record
// (larger is later, unique), which the bound drops from the smallest up.
// `kept` holds how many episodes there are, kept up to date by every write,
// so that the bound is checked without counting.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS episodes("
    " catalogue BLOB NOT NULL, series BLOB NOT NULL, address BLOB NOT NULL,"
    " position REAL NOT NULL, duration REAL NOT NULL, watched INTEGER NOT NULL,"
    " last_played INTEGER NOT NULL, turn INTEGER NOT NULL,"
    " PRIMARY KEY (catalogue, series, address)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS episodes_by_turn ON episodes(turn);"
    "CREATE TABLE IF NOT EXISTS kept(episodes INTEGER NOT NULL);"
    "INSERT INTO kept SELECT count(*) FROM episodes WHERE NOT EXISTS (SELECT 1 FROM kept);"
    "PRAGMA user_version = 2;";
// Version 1 had no `kept`; kSchema, made of IF NOT EXISTS steps, adds it to
// such a file, counting the episodes it holds.
static_assert(PlaybackStore::kSchemaVersion == 2, "kSchema writes version 2");

constexpr const char* kSelectOne =
    "SELECT position, duration, watched, last_played FROM episodes"
    " WHERE catalogue = ?1 AND series = ?2 AND address = ?3";
constexpr const char* kSelectSeries =
    "SELECT address, position, duration, watched, last_played FROM episodes"
    " WHERE catalogue = ?1 AND series = ?2";
constexpr const char* kUpdate =
    "UPDATE episodes SET position = ?4, duration = ?5, watched = ?6, last_played = ?7,"
    " turn = (SELECT coalesce(max(turn), 0) + 1 FROM episodes)"
    " WHERE catalogue = ?1 AND series = ?2 AND address = ?3";
constexpr const char* kInsert =
    "INSERT INTO episodes VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7,"
    " (SELECT coalesce(max(turn), 0) + 1 FROM episodes))";
// Counts a new episode; answers how many there are now.
constexpr const char* kCountUp = "UPDATE kept SET episodes = episodes + 1 RETURNING episodes";
// Keeps the ?1 episodes recorded last (a step through ?1 of them, taken only
// past the limit), then counts them afresh.
constexpr const char* kTrim =
    "DELETE FROM episodes WHERE turn <= (SELECT turn FROM episodes ORDER BY turn DESC LIMIT 1 OFFSET ?1);"
    "UPDATE kept SET episodes = (SELECT count(*) FROM episodes)";

bool IsCorruption(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

// Why SQLite refused, for the user.
std::string Reason(int rc) {
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "файл занят другой программой";
    case SQLITE_FULL: return "нет места на диске";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return "нет доступа на запись";
    case SQLITE_CANTOPEN: return "файл не открывается";
    case SQLITE_IOERR: return "ошибка чтения или записи";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return "файл повреждён";
    default: return sqlite3_errstr(rc);
  }
}

std::string Reason(const std::error_code& error) {
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) return "нет доступа";
  if (error == std::errc::read_only_file_system) return "файловая система только для чтения";
  if (error == std::errc::no_space_on_device) return "нет места на диске";
  if (error == std::errc::not_a_directory || error == std::errc::file_exists) return "на пути стоит не папка";
  return error.message();
}

fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

void BindText(sqlite3_stmt* statement, int index, const std::string& bytes) {
  sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void BindKey(sqlite3_stmt* statement, const EpisodeKey& key) {
  BindText(statement, 1, key.catalogue);
  BindText(statement, 2, key.series);
  BindText(statement, 3, key.address);
}

// The mark in the columns from `first` on: position, duration, watched,
// last played.
EpisodeMark MarkAt(sqlite3_stmt* statement, int first) {
  EpisodeMark mark;
  mark.position = sqlite3_column_double(statement, first);
  mark.duration = sqlite3_column_double(statement, first + 1);
  mark.watched = sqlite3_column_int(statement, first + 2) != 0;
  mark.last_played = sqlite3_column_int64(statement, first + 3);
  return mark;
}

std::string LocalTimeStamp() {
  const std::time_t now = std::time(nullptr);
  char text[32] = "";
  if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", local);
  return text;
}

constexpr std::string_view kSubject = "tvshelf: файл истории просмотра ";

}  // namespace

struct PlaybackStore::Impl {
  std::string path;
  std::ostream* messages = nullptr;
  std::int64_t limit = kDefaultLimit;
  bool said = false;      // the one message has been given
  bool writable = false;  // writes are tried
  // The statements are declared after the database, so they are finalized
  // before it is closed.
  Database db;
  Statement select_one, select_series, update, insert, count_up, trim, recount;

  // Gives the store's one message; later ones are dropped, unless `always`:
  // a file moved aside is told even after a dropped write was.
  void Say(const std::string& text, bool always = false) {
    if (said && !always) return;
    said = true;
    *messages << text << '\n';
    messages->flush();
  }

  void Close() {
    select_one.reset();
    select_series.reset();
    update.reset();
    insert.reset();
    count_up.reset();
    trim.reset();
    recount.reset();
    db.reset();
    writable = false;
  }

  // Runs SQL without results; SQLite's result code.
  int Exec(const char* sql) { return sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr); }

  // Prepares the first statement of `sql`; `*rest` (when given) is where the
  // next one begins.
  int Prepare(const char* sql, Statement* statement, const char** rest = nullptr) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, rest);
    statement->reset(raw);
    return rc;
  }

  // Leaves a transaction that a failure may have left open.
  void EndTransaction() {
    if (db && !sqlite3_get_autocommit(db.get())) Exec("ROLLBACK");
  }

  // Closes the file and moves it, with its journal files, aside under a name
  // that tells what happened and when, then says so. The store remembers
  // nothing from here on; the next Open begins a fresh file.
  void SetCorruptAside() {
    Close();
    const std::string stamp = ".corrupt-" + LocalTimeStamp();
    std::string aside = path + stamp;
    std::error_code error;
    for (int n = 2; fs::exists(PathOf(aside), error) && n < 100; ++n) aside = path + stamp + "-" + std::to_string(n);
    fs::rename(PathOf(path), PathOf(aside), error);
    if (error) {
      Say(std::string(kSubject) + path + " повреждён и не переносится (" + Reason(error) +
          "); позиции серий не запоминаются");
      return;
    }
    for (const char* journal : {"-wal", "-shm"}) {
      std::error_code ignored;
      if (fs::exists(PathOf(path + journal), ignored))
        fs::rename(PathOf(path + journal), PathOf(aside + journal), ignored);
    }
    Say(std::string(kSubject) + path + " повреждён; он сохранён как " + aside +
            ", новый будет начат при следующем запуске, а пока позиции серий не запоминаются",
        true);
  }

  // Acts on a failed read or write: a corrupt file is moved aside, anything
  // else is said once and the store goes on.
  void Failed(int rc, const char* what) {
    EndTransaction();
    if (IsCorruption(rc)) {
      SetCorruptAside();
      return;
    }
    Say(std::string(kSubject) + path + ": " + what + " (" + Reason(rc) + ")");
  }

  // Opens the file; false, with the message given and the store closed, when
  // it cannot be used.
  bool OpenFile() {
    if (path.empty()) {
      Say("tvshelf: нет места для файла истории просмотра; позиции серий не запоминаются");
      return false;
    }
    std::error_code error;
    const fs::path folder = PathOf(path).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, error)) {
      fs::create_directories(folder, error);
      if (!error) fs::permissions(folder, fs::perms::owner_all, error);
      std::error_code ignored;
      if (error && !fs::is_directory(folder, ignored)) {
        Say(std::string(kSubject) + path + ": папка не создаётся (" + Reason(error) +
            "); позиции серий не запоминаются");
        return false;
      }
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    db.reset(raw);
    if (rc != SQLITE_OK) return Unusable(rc);
    sqlite3_busy_timeout(db.get(), kBusyMilliseconds);

    // The version is read before anything is written, so that a newer
    // version's file is left exactly as it is.
    int version = 0;
    if (rc = ReadVersion(&version); rc != SQLITE_OK) return Unusable(rc);
    if (version > kSchemaVersion) {
      Say(std::string(kSubject) + path +
          " записан более новой версией tvshelf и оставлен как есть; позиции серий не запоминаются");
      Close();
      return false;
    }
    writable = !sqlite3_db_readonly(db.get(), "main");
    if (writable) {
      // WAL lets two viewers read while one writes; NORMAL syncs at
      // checkpoints only, which can lose the last positions on a power cut
      // but never corrupts the file. Deleted episodes are overwritten.
      if (rc = Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA secure_delete = ON");
          rc != SQLITE_OK)
        return Unusable(rc);
      if (version < kSchemaVersion) {
        // Another viewer may be making the tables at this very moment: the
        // write lock and IF NOT EXISTS make that harmless.
        if (rc = Exec("BEGIN IMMEDIATE"); rc == SQLITE_OK) rc = Exec(kSchema);
        if (rc == SQLITE_OK) rc = Exec("COMMIT");
        if (rc != SQLITE_OK) {
          EndTransaction();
          return Unusable(rc);
        }
      }
    } else if (version == 0) {
      return Unusable(SQLITE_READONLY);
    }
    for (auto [sql, statement] : {std::pair{kSelectOne, &select_one}, {kSelectSeries, &select_series}}) {
      if (rc = Prepare(sql, statement); rc != SQLITE_OK) return Unusable(rc);
    }
    if (!writable) {
      // An older version's file is read as it is.
      Say(std::string(kSubject) + path + " открыт только для чтения; новые позиции серий не запоминаются");
      return true;
    }
    for (auto [sql, statement] : {std::pair{kUpdate, &update}, {kInsert, &insert}, {kCountUp, &count_up}}) {
      if (rc = Prepare(sql, statement); rc != SQLITE_OK) return Unusable(rc);
    }
    const char* second = nullptr;
    if (rc = Prepare(kTrim, &trim, &second); rc != SQLITE_OK) return Unusable(rc);
    if (rc = Prepare(second, &recount); rc != SQLITE_OK) return Unusable(rc);
    return true;
  }

  int ReadVersion(int* version) {
    Statement statement;
    int rc = Prepare("PRAGMA user_version", &statement);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(statement.get());
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
    *version = sqlite3_column_int(statement.get(), 0);
    return SQLITE_OK;
  }

  // The file cannot be used, for reason `rc`: says why and closes it (a
  // corrupt one is moved aside). Always false.
  bool Unusable(int rc) {
    if (db && IsCorruption(rc)) {
      SetCorruptAside();
      return false;
    }
    Say(std::string(kSubject) + path + " недоступен (" + Reason(rc) + "); позиции серий не запоминаются");
    Close();
    return false;
  }

  // Steps a statement to its end, for a write; SQLite's result code.
  static int RunToEnd(const Statement& statement) {
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  // The write of Record inside its transaction; SQLite's result code.
  int Write(const EpisodeKey& key, double position, double duration, bool ended) {
    bool known = false;
    bool earlier_watched = false;
    {
      const Running running(select_one);
      BindKey(select_one.get(), key);
      const int rc = sqlite3_step(select_one.get());
      if (rc == SQLITE_ROW) {
        known = true;
        earlier_watched = MarkAt(select_one.get(), 0).watched;
      } else if (rc != SQLITE_DONE) {
        return rc;
      }
    }
    const std::optional<EpisodeMark> mark = MarkOfPlay(position, duration, ended, earlier_watched);
    const Statement& write = known ? update : insert;
    const Running running(write);
    BindKey(write.get(), key);
    sqlite3_bind_double(write.get(), 4, mark->position);
    sqlite3_bind_double(write.get(), 5, mark->duration);
    sqlite3_bind_int(write.get(), 6, mark->watched ? 1 : 0);
    sqlite3_bind_int64(write.get(), 7, static_cast<std::int64_t>(std::time(nullptr)));
    if (const int rc = RunToEnd(write); rc != SQLITE_OK || known) return rc;
    {
      const Running counting(count_up);
      const int rc = sqlite3_step(count_up.get());
      if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;  // no count row
      if (sqlite3_column_int64(count_up.get(), 0) <= limit) return RunToEnd(count_up);
    }
    const Running trimming(trim);
    sqlite3_bind_int64(trim.get(), 1, limit);
    if (const int rc = RunToEnd(trim); rc != SQLITE_OK) return rc;
    const Running recounting(recount);
    return RunToEnd(recount);
  }
};

PlaybackStore::PlaybackStore() = default;
PlaybackStore::PlaybackStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PlaybackStore::~PlaybackStore() = default;
PlaybackStore::PlaybackStore(PlaybackStore&&) noexcept = default;
PlaybackStore& PlaybackStore::operator=(PlaybackStore&&) noexcept = default;

PlaybackStore PlaybackStore::Open(const std::string& path, Options options) {
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->messages = options.messages ? options.messages : &std::cerr;
  impl->limit = std::max<std::int64_t>(options.limit, 1);
  // Nothing here throws on a failure of the file; running out of memory is
  // the one exception left, and then the store is the one that remembers
  // nothing.
  try {
    impl->OpenFile();
  } catch (...) {
    impl->Close();
  }
  return PlaybackStore(std::move(impl));
}

bool PlaybackStore::Remembers() const { return impl_ && impl_->db && impl_->writable; }

std::optional<EpisodeMark> PlaybackStore::Mark(const EpisodeKey& key) const {
  if (!impl_ || !impl_->db) return std::nullopt;
  int rc;
  {
    const Running running(impl_->select_one);
    BindKey(impl_->select_one.get(), key);
    rc = sqlite3_step(impl_->select_one.get());
    if (rc == SQLITE_ROW) return MarkAt(impl_->select_one.get(), 0);
  }
  if (rc != SQLITE_DONE) impl_->Failed(rc, "позиция серии не прочитана");
  return std::nullopt;
}

double PlaybackStore::Position(const EpisodeKey& key) const {
  const std::optional<EpisodeMark> mark = Mark(key);
  return mark ? mark->position : 0;
}

bool PlaybackStore::Watched(const EpisodeKey& key) const {
  const std::optional<EpisodeMark> mark = Mark(key);
  return mark && mark->watched;
}

std::map<std::string, EpisodeMark> PlaybackStore::SeriesMarks(const std::string& catalogue,
                                                              const std::string& series) const {
  std::map<std::string, EpisodeMark> marks;
  if (!impl_ || !impl_->db) return marks;
  int rc;
  {
    sqlite3_stmt* statement = impl_->select_series.get();
    const Running running(impl_->select_series);
    BindText(statement, 1, catalogue);
    BindText(statement, 2, series);
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      const char* address = static_cast<const char*>(sqlite3_column_blob(statement, 0));
      const int size = sqlite3_column_bytes(statement, 0);
      marks[std::string(address ? address : "", static_cast<std::size_t>(size))] = MarkAt(statement, 1);
    }
  }
  if (rc != SQLITE_DONE) {
    impl_->Failed(rc, "отметки серий не прочитаны");
    marks.clear();
  }
  return marks;
}

std::set<std::string> PlaybackStore::WatchedAddresses(const std::string& catalogue, const std::string& series) const {
  std::set<std::string> watched;
  for (const auto& [address, mark] : SeriesMarks(catalogue, series)) {
    if (mark.watched) watched.insert(address);
  }
  return watched;
}

bool PlaybackStore::Record(const EpisodeKey& key, double position, double duration, bool ended) {
  if (!Remembers() || !std::isfinite(position)) return false;
  Impl& impl = *impl_;
  int rc = impl.Exec("BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) rc = impl.Write(key, position, duration, ended);
  if (rc == SQLITE_OK) rc = impl.Exec("COMMIT");
  if (rc == SQLITE_OK) return true;
  impl.Failed(rc, "позиция серии не записана");
  return false;
}

bool PlaybackStore::Forget() {
  if (!Remembers()) return false;
  Impl& impl = *impl_;
  if (const int rc = impl.Exec("BEGIN IMMEDIATE; DELETE FROM episodes; UPDATE kept SET episodes = 0; COMMIT");
      rc != SQLITE_OK) {
    impl.Failed(rc, "история просмотра не очищена");
    return false;
  }
  // The old pages may still stand in the write-ahead log: copy the cleared
  // ones over the file and empty the log, unless another viewer is reading
  // (its next checkpoint does it then).
  impl.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  return true;
}
