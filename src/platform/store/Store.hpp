// Store: the persistent key-value store of integers and texts that the game's
// progress lives in.
//
// Reads name a key and a default returned when the key is absent. Writes are held in
// memory (and read back at once) until Save(), which writes them in one SQLite
// transaction: a crash or a kill keeps either the whole save or none of it. Unsaved
// writes are lost when the store is closed.
//
// A key holds one type at a time: SetInt on a text key replaces the text with the
// integer, and reading a key as the other type returns the default, as if absent.
// GetInt returns the default as well when the stored integer does not fit an int.
//
// The file is <dataDir>/progress.db. Open() reads every entry into memory (the store
// is small); later reads never touch the disk. Save() writes only the keys changed or
// deleted since the last save, so two running copies of the game that change different
// keys both keep their changes; for one key the last save wins. The database runs in
// WAL mode with a busy timeout, so two copies saving at once wait for each other
// instead of failing. Changes another copy saves later are not seen until the next
// Open().
//
// A file at that path that is not a SQLite database, fails SQLite's integrity check, or is
// a database of some other program is moved aside to progress.db.damaged-<time>[-n]
// (never deleted), an error line in the log says where it went, and the store starts
// empty. Use a Store from one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace swathe {

class Store;

struct StoreOpenResult {
  std::unique_ptr<Store> store;  // null when the store could not be opened
  std::string error;             // why not, one line for the user; empty on success
};

class Store {
 public:
  static constexpr const char* kFileName = "progress.db";

  // Opens (creating when missing) the store in `dataDir`, creating the directory too.
  // Fails with a message only when the directory or file cannot be used at all (not
  // writable, not a directory, I/O error, a newer store format); a damaged file is
  // moved aside instead.
  static StoreOpenResult Open(const std::filesystem::path& dataDir);
  // A store without a file: Save() keeps nothing. For tests and tools.
  static std::unique_ptr<Store> InMemory();

  // $XDG_DATA_HOME/swathe when XDG_DATA_HOME is an absolute path, else
  // $HOME/.local/share/swathe (HOME from the user database when unset). Empty when
  // neither is known. Only computes; Open() creates the directory.
  static std::filesystem::path DefaultDataDir();

  // The process-wide store the game reads and writes. Until SetMain is called (or
  // after SetMain(nullptr)) this is an in-memory store.
  static Store& Main();
  static void SetMain(std::unique_ptr<Store> store);

  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  int GetInt(std::string_view key, int defaultValue = 0) const;
  int64_t GetInt64(std::string_view key, int64_t defaultValue = 0) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
  void SetInt(std::string_view key, int value) { SetInt64(key, value); }
  void SetInt64(std::string_view key, int64_t value);
  void SetString(std::string_view key, std::string_view value);
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  // Removes every key, also those other copies of the game saved, once saved.
  void DeleteAll();

  // Makes every write since the last save persistent, in one transaction. Returns false
  // (and logs an error line) when the disk refused; the writes stay pending and a later
  // Save retries them. Always true for an in-memory store. Inside a Batch it only
  // notes that a save is wanted (and returns true): the batch saves once at its end.
  bool Save();

  // Holds the Save() calls of one game event (a race end writes several keys, each
  // setter saving) so that they reach the file as one transaction. Batches nest; the
  // outermost one saves.
  class Batch {
   public:
    explicit Batch(Store& store) : store_(&store) { ++store.batchDepth_; }
    ~Batch() { Commit(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Ends the batch and saves what it held (false when the disk refused, as Save).
    bool Commit();

   private:
    Store* store_;
  };

  // Copies the write-ahead log into the database file and empties it, so the file
  // alone holds every save. False (logged) when that could not be done now; the saves
  // themselves are safe either way.
  bool Checkpoint();
  // The same on a thread of its own (the copy flushes the file to disk, tens of
  // milliseconds on a busy disk): returns at once. A failure is logged by the next
  // call; Checkpoint() and the store's end wait for a copy under way.
  void CheckpointInBackground();
  // Transactions committed by Save since Open.
  uint64_t transactions() const { return transactions_; }
  // True while some write has not been saved.
  bool HasUnsavedChanges() const { return clearAll_ || !dirty_.empty(); }
  // True from a Save the disk refused until a Save succeeds: progress is being held
  // in memory only (the game tells the player so).
  bool SaveFailing() const { return saveFailing_; }

  // The database file; empty for an in-memory store.
  const std::filesystem::path& FilePath() const { return path_; }
  size_t Size() const { return values_.size(); }

 private:
  using Value = std::variant<int64_t, std::string>;

  Store() = default;
  void Touch(std::string_view key);
  bool Exec(const char* sql);
  bool Prepare(sqlite3_stmt** stmt, const char* sql);

  struct Checkpointer;

  std::filesystem::path path_;
  std::unique_ptr<Checkpointer> checkpointer_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* erase_ = nullptr;
  std::map<std::string, Value, std::less<>> values_;
  std::set<std::string, std::less<>> dirty_;  // changed or deleted since the last save
  bool clearAll_ = false;                     // DeleteAll since the last save
  int batchDepth_ = 0;
  bool saveWanted_ = false;  // a Save came inside a batch
  uint64_t transactions_ = 0;
  bool saveFailing_ = false;
};

}  // namespace swathe
