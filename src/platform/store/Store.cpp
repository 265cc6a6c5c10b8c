#include "platform/store/Store.hpp"

#include <fmt/format.h>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/base/Log.hpp"
#include "platform/store/PersistentFiles.hpp"

namespace swathe {
namespace {

namespace fs = std::filesystem;

// "SWTH" in the database header marks the file as ours; a database without it is
// some other program's and is not touched beyond moving it aside.
constexpr int32_t kApplicationId = 0x53575448;
constexpr int kSchemaVersion = 1;
// Long enough for another copy of the game to finish a save; a save is a few rows.
constexpr int kBusyTimeoutMs = 10000;

constexpr const char* kCreateSchema =
    "CREATE TABLE IF NOT EXISTS swathe_kv ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " value NOT NULL CHECK (typeof(value) IN ('integer', 'text'))"
    ") WITHOUT ROWID";

enum class FileState { Ours, Empty, Damaged, Foreign, Newer, Unreadable };

struct Inspection {
  FileState state;
  std::string detail;
};

// Codes that, on a file SQLite could open, mean the file itself is bad. A plain
// SQLITE_ERROR here comes from the file's own bytes: a schema text that no longer
// parses ("unknown function"), a header of an unknown format ("unsupported file
// format"). Busy, I/O and permission errors are about the machine and stay errors.
bool IsDamageCode(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_ERROR;
}

// A check report line that one row's value alone explains: that row's key is
// dropped when the store loads, the rest of the file is kept.
bool IsOneValueFault(const std::string& line) {
  return line == "CHECK constraint failed in swathe_kv" || line == "NULL value in swathe_kv.value";
}

// Runs a statement that returns one integer row (a pragma or a count).
bool QueryInt(sqlite3* db, const char* sql, int64_t* out, int* rcOut) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      *out = sqlite3_column_int64(stmt, 0);
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(stmt);
  *rcOut = rc;
  return rc == SQLITE_OK;
}

// SQLite's check reports span lines; a log line must not.
std::string OneLine(std::string text) {
  constexpr size_t kMax = 200;
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  if (text.size() > kMax) text = text.substr(0, kMax) + "...";
  return text;
}

Inspection InspectOnce(sqlite3* db) {
  auto failure = [db](int rc, const std::string& what) {
    if ((rc & 0xff) == SQLITE_NOTADB) return Inspection{FileState::Damaged, "it is not a database"};
    const std::string msg = fmt::format("{}: {}", what, OneLine(sqlite3_errmsg(db)));
    return Inspection{IsDamageCode(rc) ? FileState::Damaged : FileState::Unreadable, msg};
  };

  // The full check, not the quick one: only it sees keys out of order, and in a file
  // like that a save lands beside the old row instead of replacing it, so the next
  // launch reads the old value back. The file holds a few dozen rows: it is quick too.
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(100)", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return failure(rc, "it cannot be read");
  std::string verdict = "ok";
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    const std::string line = text ? reinterpret_cast<const char*>(text) : "";
    if (line == "ok" || IsOneValueFault(line)) continue;
    verdict = line;
    break;
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failure(rc, "it cannot be read");
  if (verdict != "ok") return {FileState::Damaged, "it is damaged (" + OneLine(verdict) + ")"};

  int64_t appId = 0;
  int64_t version = 0;
  int64_t objects = 0;
  if (!QueryInt(db, "PRAGMA application_id", &appId, &rc) ||
      !QueryInt(db, "PRAGMA user_version", &version, &rc) ||
      !QueryInt(db, "SELECT count(*) FROM sqlite_schema", &objects, &rc)) {
    return failure(rc, "its header cannot be read");
  }
  if (appId != kApplicationId) {
    if (appId == 0 && objects == 0) return {FileState::Empty, ""};
    return {FileState::Foreign, "it is a database of another program"};
  }
  if (version > kSchemaVersion) {
    return {FileState::Newer,
            fmt::format("it has format {}, this build reads up to {}", version, kSchemaVersion)};
  }
  rc = sqlite3_prepare_v2(db, "SELECT key, value FROM swathe_kv", -1, &stmt, nullptr);
  sqlite3_finalize(stmt);
  if (version != kSchemaVersion || rc != SQLITE_OK) {
    return {FileState::Damaged, "its table of values is missing or malformed"};
  }
  return {FileState::Ours, ""};
}

// Inspects inside one read transaction so a copy of the game creating the file at the
// same moment is seen either before or after, never halfway.
Inspection Inspect(sqlite3* db) {
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return {FileState::Unreadable, sqlite3_errmsg(db)};
  }
  Inspection result = InspectOnce(db);
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return result;
}

// A store that reads but cannot be written would keep nothing of a whole run, so
// writing is tried at once: one transaction that rewrites the format number. A file
// whose own header forbids writing is damage; a full disk is not (the game plays on
// and saves once there is room).
Inspection TestWrite(sqlite3* db) {
  const std::string sql =
      fmt::format("BEGIN IMMEDIATE; PRAGMA user_version={}; COMMIT", kSchemaVersion);
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return {FileState::Ours, ""};
  const int code = sqlite3_extended_errcode(db);
  const std::string why = OneLine(sqlite3_errmsg(db));
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  switch (code & 0xff) {
    case SQLITE_READONLY:
      return {FileState::Damaged, "it cannot be written (" + why + ")"};
    case SQLITE_FULL:
      Log::Error("the disk is full: progress is kept in memory and saved when there is room");
      return {FileState::Ours, ""};
    default:
      if (IsDamageCode(code)) return {FileState::Damaged, "it cannot be written (" + why + ")"};
      return {FileState::Unreadable, "it cannot be written: " + why};
  }
}

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return buf;
}

fs::path WithSuffix(const fs::path& path, const std::string& suffix) {
  return fs::path(path.string() + suffix);
}

// Renames the file (and the journal files that belong to it, which would otherwise be
// applied to the new store) to a name not yet taken. Returns the new name, or empty
// with `error` set.
fs::path MoveAside(const fs::path& path, std::string* error) {
  const std::string base = path.string() + ".damaged-" + Timestamp();
  std::string target = base;
  std::error_code ec;
  for (int n = 2; fs::exists(target, ec) || fs::exists(target + "-wal", ec); ++n) {
    target = fmt::format("{}-{}", base, n);
  }
  fs::rename(path, target, ec);
  if (ec) {
    *error = ec.message();
    return {};
  }
  for (const char* suffix : {"-wal", "-journal"}) {
    const fs::path side = WithSuffix(path, suffix);
    if (!fs::exists(side, ec)) continue;
    fs::rename(side, target + suffix, ec);
    if (ec) fs::remove(side, ec);
  }
  fs::remove(WithSuffix(path, "-shm"), ec);  // an index of the -wal file, rebuilt on demand
  return target;
}

std::unique_ptr<Store>& MainSlot() {
  static std::unique_ptr<Store> main;
  return main;
}

}  // namespace

StoreOpenResult Store::Open(const fs::path& dataDir) {
  StoreOpenResult result;
  if (dataDir.empty()) {
    result.error = "no data directory: set XDG_DATA_HOME or HOME, or pass --data-dir";
    return result;
  }
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec) {
    result.error =
        fmt::format("cannot create data directory {}: {}", dataDir.string(), ec.message());
    return result;
  }
  if (!fs::is_directory(dataDir, ec)) {
    result.error = fmt::format("data directory {} is not a directory", dataDir.string());
    return result;
  }
  if (access(dataDir.c_str(), W_OK | X_OK) != 0) {
    result.error = fmt::format("data directory {} is not writable: {}", dataDir.string(),
                               std::strerror(errno));
    return result;
  }

  const fs::path path = dataDir / kFileName;
  std::unique_ptr<Store> store(new Store());
  store->path_ = path;
  auto fail = [&](const std::string& why) {
    result.error = fmt::format("cannot use progress store {}: {}", path.string(), why);
    return std::move(result);
  };

  FileState state = FileState::Unreadable;
  for (int attempt = 0;; ++attempt) {
    const int rc = sqlite3_open_v2(path.c_str(), &store->db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      const std::string why = store->db_ ? sqlite3_errmsg(store->db_) : sqlite3_errstr(rc);
      return fail(why);
    }
    sqlite3_extended_result_codes(store->db_, 1);
    sqlite3_busy_timeout(store->db_, kBusyTimeoutMs);
    if (sqlite3_db_readonly(store->db_, "main") == 1) return fail("the file is read-only");

    Inspection found = Inspect(store->db_);
    if (found.state == FileState::Ours) found = TestWrite(store->db_);
    state = found.state;
    if (state == FileState::Ours || state == FileState::Empty) break;
    if (state == FileState::Newer) return fail(found.detail);
    if (state == FileState::Unreadable) return fail(found.detail);

    // Damaged or foreign: keep the file for whoever wants it, start over beside it.
    sqlite3_close_v2(store->db_);
    store->db_ = nullptr;
    if (attempt > 0) return fail("a fresh file was damaged again: " + found.detail);
    std::string moveError;
    const fs::path moved = MoveAside(path, &moveError);
    if (moved.empty()) {
      return fail(fmt::format("it is damaged ({}) and could not be moved aside: {}", found.detail,
                              moveError));
    }
    Log::Error(fmt::format(
        "progress store {} could not be used: {}; moved it to {} and started with empty progress",
        path.string(), found.detail, moved.string()));
  }

  // WAL lets a second copy of the game read while this one saves; NORMAL sync keeps
  // every save atomic and survives a killed process (only a power cut may drop the
  // latest saves). Either pragma failing leaves the safe defaults in place.
  sqlite3_exec(store->db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  sqlite3_exec(store->db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);

  if (state == FileState::Empty) {
    const std::string init =
        fmt::format("BEGIN IMMEDIATE; {}; PRAGMA application_id={}; PRAGMA user_version={}; COMMIT",
                    kCreateSchema, kApplicationId, kSchemaVersion);
    if (sqlite3_exec(store->db_, init.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      const std::string why = sqlite3_errmsg(store->db_);
      if (!sqlite3_get_autocommit(store->db_)) {
        sqlite3_exec(store->db_, "ROLLBACK", nullptr, nullptr, nullptr);
      }
      return fail("cannot create its table: " + why);
    }
  }

  sqlite3_stmt* stmt = nullptr;
  if (!store->Prepare(&stmt, "SELECT key, value FROM swathe_kv")) {
    return fail(sqlite3_errmsg(store->db_));
  }
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const char* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    std::string keyText(key ? key : "", sqlite3_column_bytes(stmt, 0));
    switch (sqlite3_column_type(stmt, 1)) {
      case SQLITE_INTEGER:
        store->values_.emplace(std::move(keyText), sqlite3_column_int64(stmt, 1));
        break;
      case SQLITE_TEXT: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        store->values_.emplace(std::move(keyText),
                               std::string(text ? text : "", sqlite3_column_bytes(stmt, 1)));
        break;
      }
      default: {
        // Only a damaged or hand-edited file holds a real number, a blob or a null:
        // that key alone falls back to its default, and the next save removes it.
        static constexpr const char* kTypes[] = {"",     "integer", "real number",
                                                 "text", "blob",    "null"};
        const int type = sqlite3_column_type(stmt, 1);
        Log::Error(
            fmt::format("progress store {}: the value of \"{}\" is a {}, not a number or a "
                        "text; it reads as its default",
                        path.string(), OneLine(keyText), kTypes[type]));
        store->dirty_.insert(std::move(keyText));
        break;
      }
    }
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return fail(fmt::format("cannot read it: {}", sqlite3_errmsg(store->db_)));

  if (!store->Prepare(&store->upsert_,
                      "INSERT INTO swathe_kv (key, value) VALUES (?1, ?2)"
                      " ON CONFLICT (key) DO UPDATE SET value = excluded.value") ||
      !store->Prepare(&store->erase_, "DELETE FROM swathe_kv WHERE key = ?1")) {
    return fail(sqlite3_errmsg(store->db_));
  }
  result.store = std::move(store);
  return result;
}

std::unique_ptr<Store> Store::InMemory() { return std::unique_ptr<Store>(new Store()); }

fs::path Store::DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // The XDG rules say a relative value is to be ignored.
  if (xdg != nullptr && *xdg != '\0' && fs::path(xdg).is_absolute()) {
    return fs::path(xdg) / "swathe";
  }
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr) home = env;
  if (home.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
      home = pw->pw_dir;
    }
  }
  if (home.empty()) return {};
  return fs::path(home) / ".local" / "share" / "swathe";
}

Store& Store::Main() {
  std::unique_ptr<Store>& main = MainSlot();
  if (!main) main = InMemory();
  return *main;
}

void Store::SetMain(std::unique_ptr<Store> store) { MainSlot() = std::move(store); }

// One connection of its own on a worker thread: SQLite lets the two
// connections share the file, and the busy timeout makes a save and a copy
// wait for each other instead of failing.
struct Store::Checkpointer {
  explicit Checkpointer(const std::filesystem::path& path) : path(path) {
    worker = std::thread([this] { Run(); });
  }
  ~Checkpointer() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
    worker.join();
  }
  void Request() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      wanted = true;
    }
    wake.notify_all();
  }
  // Blocks until no copy is asked for or under way.
  void Drain() {
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [this] { return !wanted && !busy; });
  }
  std::string TakeError() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(error, {});
  }
  void Run() {
    sqlite3* db = nullptr;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stop || wanted; });
      if (!wanted) break;
      wanted = false;
      busy = true;
      lock.unlock();
      std::string why;
      if (db == nullptr) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
          sqlite3_busy_timeout(db, kBusyTimeoutMs);
          // A connection reads the file (and finds its log) only once it is used.
          sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
        } else {
          why = db ? sqlite3_errmsg(db) : "could not open the file";
          sqlite3_close_v2(db);
          db = nullptr;
        }
      }
      if (db != nullptr && sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                                     nullptr, nullptr) != SQLITE_OK)
        why = sqlite3_errmsg(db);
      lock.lock();
      busy = false;
      if (!why.empty()) error = why;
      idle.notify_all();
    }
    lock.unlock();
    if (db != nullptr) sqlite3_close_v2(db);
    idle.notify_all();
  }

  std::filesystem::path path;
  std::mutex mutex;
  std::condition_variable wake, idle;
  bool wanted = false, busy = false, stop = false;
  std::string error;
  std::thread worker;
};

Store::~Store() {
  checkpointer_.reset();
  sqlite3_finalize(upsert_);
  sqlite3_finalize(erase_);
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

int64_t Store::GetInt64(std::string_view key, int64_t defaultValue) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const int64_t* value = std::get_if<int64_t>(&it->second);
  return value ? *value : defaultValue;
}

int Store::GetInt(std::string_view key, int defaultValue) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const int64_t* value = std::get_if<int64_t>(&it->second);
  if (value == nullptr || *value < std::numeric_limits<int>::min() ||
      *value > std::numeric_limits<int>::max()) {
    return defaultValue;
  }
  return static_cast<int>(*value);
}

std::string Store::GetString(std::string_view key, std::string_view defaultValue) const {
  const auto it = values_.find(key);
  if (it != values_.end()) {
    if (const std::string* value = std::get_if<std::string>(&it->second)) return *value;
  }
  return std::string(defaultValue);
}

bool Store::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void Store::SetInt64(std::string_view key, int64_t value) {
  if (auto it = values_.find(key); it != values_.end()) {
    it->second = value;
  } else {
    values_.emplace(std::string(key), value);
  }
  Touch(key);
}

void Store::SetString(std::string_view key, std::string_view value) {
  if (auto it = values_.find(key); it != values_.end()) {
    it->second = std::string(value);
  } else {
    values_.emplace(std::string(key), std::string(value));
  }
  Touch(key);
}

void Store::DeleteKey(std::string_view key) {
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
  // Marked even when absent here: another copy may have saved it since our Open.
  Touch(key);
}

void Store::DeleteAll() {
  values_.clear();
  dirty_.clear();
  clearAll_ = true;
}

void Store::Touch(std::string_view key) {
  if (dirty_.find(key) == dirty_.end()) dirty_.emplace(key);
}

bool Store::Exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool Store::Prepare(sqlite3_stmt** stmt, const char* sql) {
  return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) == SQLITE_OK;
}

bool Store::Batch::Commit() {
  if (store_ == nullptr) return true;
  Store& store = *store_;
  store_ = nullptr;
  if (--store.batchDepth_ > 0 || !store.saveWanted_) return true;
  store.saveWanted_ = false;
  return store.Save();
}

void Store::CheckpointInBackground() {
  if (db_ == nullptr) return;
#ifdef __EMSCRIPTEN__
  // The page has no threads, and no write-ahead log to copy: the file is current
  // already, and the copy to IndexedDB runs beside the page's frames anyway.
  Checkpoint();
#else
  if (!checkpointer_) checkpointer_ = std::make_unique<Checkpointer>(path_);
  const std::string why = checkpointer_->TakeError();
  if (!why.empty())
    Log::Error(fmt::format("could not copy the saves of {} into the file itself: {}",
                           path_.string(), why));
  checkpointer_->Request();
#endif
}

bool Store::Checkpoint() {
  if (db_ == nullptr) return true;
  if (checkpointer_) checkpointer_->Drain();
  int logFrames = 0;
  int copied = 0;
  const int rc =
      sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &copied);
  PersistentFiles::Sync();  // the browser's copy of the directory follows the file
  if (rc == SQLITE_OK) return true;
  Log::Error(fmt::format("could not copy the saves of {} into the file itself: {}", path_.string(),
                         sqlite3_errmsg(db_)));
  return false;
}

bool Store::Save() {
  // Every save retries whatever an earlier refused one held back.
  if (batchDepth_ > 0) {
    saveWanted_ = true;
    return true;
  }
  if (!HasUnsavedChanges()) return true;
  if (db_ == nullptr) {
    dirty_.clear();
    clearAll_ = false;
    return true;
  }

  // IMMEDIATE takes the write lock up front, so a second copy saving at the same time
  // waits (busy timeout) here rather than failing halfway.
  bool ok = Exec("BEGIN IMMEDIATE");
  if (ok && clearAll_) ok = Exec("DELETE FROM swathe_kv");
  for (auto key = dirty_.begin(); ok && key != dirty_.end(); ++key) {
    const auto it = values_.find(*key);
    sqlite3_stmt* stmt = it != values_.end() ? upsert_ : erase_;
    sqlite3_bind_text(stmt, 1, key->data(), static_cast<int>(key->size()), SQLITE_STATIC);
    if (it != values_.end()) {
      if (const int64_t* number = std::get_if<int64_t>(&it->second)) {
        sqlite3_bind_int64(stmt, 2, *number);
      } else {
        const std::string& text = std::get<std::string>(it->second);
        sqlite3_bind_text(stmt, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      }
    }
    ok = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
  if (ok) ok = Exec("COMMIT");
  if (!ok) {
    Log::Error(
        fmt::format("could not save progress to {}: {}", path_.string(), sqlite3_errmsg(db_)));
    if (!sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
    saveFailing_ = true;
    return false;
  }
  dirty_.clear();
  clearAll_ = false;
  ++transactions_;
  if (saveFailing_) {
    saveFailing_ = false;
    Log::Info(fmt::format("progress saved to {} again", path_.string()));
  }
  return true;
}

}  // namespace swathe
