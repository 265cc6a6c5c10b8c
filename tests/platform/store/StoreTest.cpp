/*
 * Checks the key-value store that keeps progress in the SQLite file progress.db. Writes change
 * what the store reads back at once but reach the file at Save(), so tests save, destroy the store
 * and open it again to see what was kept. Damaged or foreign files are planted before opening,
 * which has to move them aside, log the reason and start empty. Child processes are forked and
 * killed to show that a save lands whole or not at all. Log capture is shared by the process, so
 * the fixture clears it before each test.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Log.hpp"
#include "platform/store/Store.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A failed open is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value, and the caller then gets a null pointer.
std::unique_ptr<Store> OpenOrFail(const fs::path& dir) {
  StoreOpenResult opened = Store::Open(dir);
  EXPECT_TRUE(opened.store) << opened.error;
  EXPECT_TRUE(opened.error.empty());
  return std::move(opened.store);
}

// Captured log lines that contain every one of `parts`.
std::vector<std::string> LogLinesWith(std::initializer_list<std::string> parts) {
  std::vector<std::string> found;
  for (const LogEntry& entry : Log::Captured()) {
    bool all = true;
    // The parts may stand in any order, but they have to be in one and the same entry.
    for (const std::string& part : parts) all = all && entry.text.find(part) != std::string::npos;
    if (all) found.push_back(entry.text);
  }
  return found;
}

// Files in `dir` whose name starts with "progress.db.damaged-" (the moved-aside ones).
std::vector<fs::path> MovedAside(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // rfind at position 0 is a prefix test. A -wal file moved along with its database is skipped,
    // so one damaged store counts once.
    if (name.rfind("progress.db.damaged-", 0) == 0 && name.find("-wal") == std::string::npos) {
      out.push_back(entry.path());
    }
  }
  return out;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The stream closes on return, so a store opened next sees the full
// contents.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Checks that a store that just replaced a bad file is empty, usable and persistent.
void ExpectFreshWorkingStore(const fs::path& dir) {
  // This first open is the one that meets the bad file and replaces it.
  auto store = OpenOrFail(dir);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->Size(), 0u);
  store->SetInt("PlayerLevel", 4);
  EXPECT_TRUE(store->Save());
  // Closed before reopening, so the value checked below comes from the file and not from memory.
  store.reset();
  auto again = OpenOrFail(dir);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetInt("PlayerLevel", 1), 4);
}

class StoreTest : public ::testing::Test {
 protected:
  // Tests count captured lines, and lines left by an earlier test would add to them.
  void SetUp() override { Log::ClearCapture(); }
  TempDir tmp_;
};

// Reading a missing key returns the caller's default, or else 0 or an empty text, without adding
// the key or marking anything as unsaved.
TEST_F(StoreTest, AbsentKeysReadAsTheirDefaults) {
  auto store = OpenOrFail(tmp_.path());
  EXPECT_EQ(store->GetInt("PlayerLevel", 1), 1);
  EXPECT_EQ(store->GetInt("PlayerScore"), 0);
  EXPECT_EQ(store->GetInt64("Big", -7), -7);
  EXPECT_EQ(store->GetString("CurrentKnife", "001"), "001");
  EXPECT_EQ(store->GetString("KnivesData"), "");
  EXPECT_FALSE(store->HasKey("PlayerLevel"));
  EXPECT_FALSE(store->HasUnsavedChanges());
  EXPECT_TRUE(fs::exists(tmp_ / "progress.db"));
  EXPECT_TRUE(Log::Captured().empty());
}

TEST_F(StoreTest, SavedValuesSurviveReopening) {
  const std::string tables = "001,True;002,False;003,False";
  // Quotes and SQL in a value would break a statement pasted together from text; here they have to
  // come back unchanged.
  const std::string unicode = "ß→✓ \"quoted\" 'single'; DROP TABLE swathe_kv;";
  // The length is given because the plain constructor would stop at the zero byte and keep just
  // "a".
  const std::string withNul("a\0b", 3);
  {
    auto store = OpenOrFail(tmp_.path());
    store->SetInt("PlayerLevel", 12);
    store->SetInt("PlayerScore", -5);
    store->SetInt64("Big", std::numeric_limits<int64_t>::max());
    store->SetInt64("Small", std::numeric_limits<int64_t>::min());
    store->SetString("KnivesData", tables);
    store->SetString("Unicode", unicode);
    store->SetString("Empty", "");
    store->SetString("Nul", withNul);
    store->SetString("", "empty key");
    EXPECT_TRUE(store->HasUnsavedChanges());
    EXPECT_TRUE(store->Save());
    EXPECT_FALSE(store->HasUnsavedChanges());
  }
  auto store = OpenOrFail(tmp_.path());
  EXPECT_EQ(store->Size(), 9u);
  EXPECT_EQ(store->GetInt("PlayerLevel", 1), 12);
  EXPECT_EQ(store->GetInt("PlayerScore", 0), -5);
  EXPECT_EQ(store->GetInt64("Big"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(store->GetInt64("Small"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(store->GetString("KnivesData"), tables);
  EXPECT_EQ(store->GetString("Unicode"), unicode);
  EXPECT_TRUE(store->HasKey("Empty"));
  // A stored empty text is a value, so the default is not used.
  EXPECT_EQ(store->GetString("Empty", "default"), "");
  EXPECT_EQ(store->GetString("Nul"), withNul);
  EXPECT_EQ(store->GetString(""), "empty key");
}

TEST_F(StoreTest, UnsavedWritesAreReadableButLostOnReopen) {
  {
    auto store = OpenOrFail(tmp_.path());
    store->SetInt("PlayerLevel", 2);
    store->SetString("CurrentKnife", "002");
    ASSERT_TRUE(store->Save());
    store->SetInt("PlayerLevel", 3);
    store->SetString("CurrentKnife", "003");
    store->SetInt("PlayerScore", 99);
    // An unsaved delete is lost like an unsaved write: after reopening, the key is back with its
    // saved "002".
    store->DeleteKey("CurrentKnife");
    EXPECT_EQ(store->GetInt("PlayerLevel", 1), 3);
    EXPECT_EQ(store->GetInt("PlayerScore", 0), 99);
    EXPECT_FALSE(store->HasKey("CurrentKnife"));
    EXPECT_TRUE(store->HasUnsavedChanges());
  }
  auto store = OpenOrFail(tmp_.path());
  EXPECT_EQ(store->GetInt("PlayerLevel", 1), 2);
  EXPECT_EQ(store->GetString("CurrentKnife", "001"), "002");
  EXPECT_FALSE(store->HasKey("PlayerScore"));
}

TEST_F(StoreTest, DeleteAndHas) {
  {
    auto store = OpenOrFail(tmp_.path());
    store->SetInt("a", 1);
    store->SetString("b", "two");
    store->SetInt("c", 3);
    EXPECT_TRUE(store->HasKey("a"));
    EXPECT_TRUE(store->HasKey("b"));
    // Deleted before its first save, so it must not turn up in the file. "c" is saved first, so
    // the second save has to remove its row.
    store->DeleteKey("a");
    store->DeleteKey("never-there");
    EXPECT_FALSE(store->HasKey("a"));
    EXPECT_EQ(store->GetInt("a", 42), 42);
    ASSERT_TRUE(store->Save());
    store->DeleteKey("c");
    ASSERT_TRUE(store->Save());
  }
  {
    auto store = OpenOrFail(tmp_.path());
    EXPECT_FALSE(store->HasKey("a"));
    EXPECT_TRUE(store->HasKey("b"));
    EXPECT_FALSE(store->HasKey("c"));
    EXPECT_FALSE(store->HasKey("never-there"));
    store->DeleteAll();
    EXPECT_FALSE(store->HasKey("b"));
    EXPECT_EQ(store->Size(), 0u);
    store->SetInt("after", 7);  // a write after DeleteAll survives the same save
    ASSERT_TRUE(store->Save());
  }
  auto store = OpenOrFail(tmp_.path());
  EXPECT_EQ(store->Size(), 1u);
  EXPECT_EQ(store->GetInt("after"), 7);
}

TEST_F(StoreTest, AKeyHoldsOneTypeAtATime) {
  auto store = OpenOrFail(tmp_.path());
  store->SetInt("k", 5);
  // Types are not converted. A number asked for as a text, or the text "5" asked for as a number,
  // gives the default as if the key were absent.
  EXPECT_EQ(store->GetString("k", "dflt"), "dflt");
  store->SetString("k", "5");
  EXPECT_EQ(store->GetInt("k", -1), -1);
  EXPECT_EQ(store->GetString("k"), "5");
  ASSERT_TRUE(store->Save());
  // 2^40 has only zeros in its low 32 bits, so a plain cast to int would read 0. Getting -2 below
  // shows that the default is returned instead.
  store->SetInt64("wide", int64_t{1} << 40);
  EXPECT_EQ(store->GetInt("wide", -2), -2);  // does not fit an int
  EXPECT_EQ(store->GetInt64("wide"), int64_t{1} << 40);
  ASSERT_TRUE(store->Save());
  store.reset();
  store = OpenOrFail(tmp_.path());
  EXPECT_EQ(store->GetString("k"), "5");
  EXPECT_EQ(store->GetInt("k", -1), -1);
  EXPECT_EQ(store->GetInt64("wide"), int64_t{1} << 40);
}

TEST_F(StoreTest, CreatesMissingDataDirectories) {
  const fs::path dir = tmp_ / "a" / "b" / "swathe";
  auto store = OpenOrFail(dir);
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(store->FilePath(), dir / "progress.db");
}

TEST_F(StoreTest, UnusableDirectoryIsAClearError) {
  WriteFile(tmp_ / "plain-file", "x");
  // A directory cannot be made below a plain file, so creation fails, and the message has to name
  // the path.
  StoreOpenResult opened = Store::Open(tmp_ / "plain-file" / "swathe");
  EXPECT_FALSE(opened.store);
  EXPECT_NE(opened.error.find("cannot create data directory"), std::string::npos) << opened.error;
  EXPECT_NE(opened.error.find("plain-file"), std::string::npos) << opened.error;

  opened = Store::Open(tmp_ / "plain-file");
  EXPECT_FALSE(opened.store);
  EXPECT_FALSE(opened.error.empty());

  // An empty path leaves nothing to open, so the message points to the option that sets one.
  opened = Store::Open(fs::path());
  EXPECT_FALSE(opened.store);
  EXPECT_NE(opened.error.find("--data-dir"), std::string::npos) << opened.error;

  // The store file's place taken by a directory: an error, not a move.
  fs::create_directories(tmp_ / "d" / "progress.db");
  opened = Store::Open(tmp_ / "d");
  EXPECT_FALSE(opened.store);
  EXPECT_NE(opened.error.find("progress.db"), std::string::npos) << opened.error;
  EXPECT_TRUE(fs::is_directory(tmp_ / "d" / "progress.db"));
}

TEST_F(StoreTest, ReadOnlyDirectoryIsAClearError) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  const fs::path dir = tmp_ / "locked";
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  StoreOpenResult opened = Store::Open(dir);
  // Restored before the checks, so the folder is usable again however they turn out.
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_FALSE(opened.store);
  EXPECT_NE(opened.error.find("not writable"), std::string::npos) << opened.error;
}

TEST_F(StoreTest, RandomBytesAreMovedAsideAndTheStoreStartsEmpty) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(1234);
  std::string junk(20000, '\0');
  for (char& c : junk) c = static_cast<char>(rng());
  WriteFile(tmp_ / "progress.db", junk);

  ExpectFreshWorkingStore(tmp_.path());

  const std::vector<fs::path> moved = MovedAside(tmp_.path());
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(ReadFile(moved[0]), junk);  // kept, byte for byte
  // A single entry has to carry the old path, the reason, the new path and the outcome. The count
  // of captured lines below shows that nothing else was logged.
  const auto lines = LogLinesWith({(tmp_ / "progress.db").string(), "is not a database",
                                   moved[0].string(), "started with empty progress"});
  EXPECT_EQ(lines.size(), 1u);
  ASSERT_EQ(Log::Captured().size(), 1u);
  EXPECT_EQ(Log::Captured()[0].level, LogLevel::Error);
}

TEST_F(StoreTest, ATextFileIsMovedAside) {
  // At 14 bytes, this is shorter than SQLite's 100-byte header.
  WriteFile(tmp_ / "progress.db", "PlayerLevel=3\n");
  ExpectFreshWorkingStore(tmp_.path());
  ASSERT_EQ(MovedAside(tmp_.path()).size(), 1u);
  EXPECT_EQ(LogLinesWith({"moved it to"}).size(), 1u);
}

TEST_F(StoreTest, AnotherProgramsDatabaseIsMovedAside) {
  {
    // A healthy SQLite file that SQLite itself opens without complaint, so the store has to look
    // at its contents to see that it is not its own.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((tmp_ / "progress.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE players (name TEXT, score INTEGER);"
                           "INSERT INTO players VALUES ('ann', 3);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // Read after sqlite3_close, so these are the finished bytes. The store has to inspect the file
  // before it switches the journal mode or creates a table, as either would change them.
  const std::string original = ReadFile(tmp_ / "progress.db");

  ExpectFreshWorkingStore(tmp_.path());

  const std::vector<fs::path> moved = MovedAside(tmp_.path());
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(ReadFile(moved[0]), original);  // not altered before the move
  EXPECT_EQ(LogLinesWith({"another program", moved[0].string()}).size(), 1u);
}

TEST_F(StoreTest, OurMarkerWithoutOurTableIsMovedAside) {
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((tmp_ / "progress.db").c_str(), &db), SQLITE_OK);
    // The application id and the version match the store's own, so the missing table is what gives
    // this file away.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA application_id=1398232136; PRAGMA user_version=1;"
                           "CREATE TABLE other (x);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  ExpectFreshWorkingStore(tmp_.path());
  EXPECT_EQ(MovedAside(tmp_.path()).size(), 1u);
  EXPECT_EQ(LogLinesWith({"table of values is missing"}).size(), 1u);
}

TEST_F(StoreTest, ADatabaseWithDamagedPagesIsMovedAside) {
  {
    auto store = OpenOrFail(tmp_.path());
    // 2000 rows with over 50 bytes each make more than 100,000 bytes, enough for many pages.
    for (int i = 0; i < 2000; ++i)
      store->SetString("key" + std::to_string(i), std::string(50, 'v'));
    ASSERT_TRUE(store->Save());
  }
  // Closing the last connection folded the WAL into the main file.
  ASSERT_FALSE(fs::exists(tmp_ / "progress.db-wal"));
  std::string bytes = ReadFile(tmp_ / "progress.db");
  ASSERT_GT(bytes.size(), 8192u);
  std::mt19937 rng(99);
  // The first 4096 bytes, with the SQLite header, stay whole. The file therefore still passes as a
  // database, and the damage has to be found in what follows.
  for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(rng());
  WriteFile(tmp_ / "progress.db", bytes);

  ExpectFreshWorkingStore(tmp_.path());
  EXPECT_EQ(MovedAside(tmp_.path()).size(), 1u);
  const auto lines = LogLinesWith({"it is damaged", "moved it to"});
  ASSERT_EQ(lines.size(), 1u);
  // SQLite can report many faults, one to a line, but the log entry has to stay on a single line.
  EXPECT_EQ(lines[0].find('\n'), std::string::npos);
}

TEST_F(StoreTest, RepeatedDamageGetsDistinctNames) {
  for (int i = 0; i < 3; ++i) {
    // Overwrites the good file that the previous round left behind; that round's store was closed
    // when its scope ended.
    WriteFile(tmp_ / "progress.db", "garbage " + std::to_string(i));
    auto store = OpenOrFail(tmp_.path());
    ASSERT_TRUE(store);
  }
  const std::vector<fs::path> moved = MovedAside(tmp_.path());
  ASSERT_EQ(moved.size(), 3u);
  // Three different contents show that no moved file was overwritten by a later one, even though
  // the rounds follow each other closely.
  std::set<std::string> contents;
  for (const fs::path& p : moved) contents.insert(ReadFile(p));
  EXPECT_EQ(contents.size(), 3u);
}

TEST_F(StoreTest, AnEmptyFileIsANewStoreNotDamage) {
  // SQLite takes a zero-length file for a new database. It holds no progress to lose, so nothing
  // is moved or logged.
  WriteFile(tmp_ / "progress.db", "");
  ExpectFreshWorkingStore(tmp_.path());
  EXPECT_TRUE(MovedAside(tmp_.path()).empty());
  EXPECT_TRUE(Log::Captured().empty());
}

TEST_F(StoreTest, ANewerFormatIsRefusedAndLeftAlone) {
  { OpenOrFail(tmp_.path()); }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((tmp_ / "progress.db").c_str(), &db), SQLITE_OK);
    // Makes the file claim format 9. Starting empty would hide progress that a newer program
    // saved, so the open has to fail and leave the file in its place.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=9", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  StoreOpenResult opened = Store::Open(tmp_.path());
  EXPECT_FALSE(opened.store);
  EXPECT_NE(opened.error.find("format 9"), std::string::npos) << opened.error;
  EXPECT_TRUE(fs::exists(tmp_ / "progress.db"));
  EXPECT_TRUE(MovedAside(tmp_.path()).empty());
}

TEST_F(StoreTest, TwoStoresOnOneFileKeepEachOthersKeys) {
  // Each store has its own view of the file, so a save may write only the keys changed through
  // that store. Writing out the whole view would undo what the other one saved.
  auto first = OpenOrFail(tmp_.path());
  auto second = OpenOrFail(tmp_.path());
  first->SetInt("PlayerLevel", 5);
  first->SetString("shared", "first");
  second->SetString("CurrentKnife", "004");
  second->SetString("shared", "second");
  ASSERT_TRUE(first->Save());
  ASSERT_TRUE(second->Save());  // does not undo the first one's PlayerLevel
  // "shared" was not set again here, so the next save must leave the second store's value alone.
  first->SetInt("PlayerScore", 10);
  ASSERT_TRUE(first->Save());  // nor does this undo the second one's keys
  first.reset();
  second.reset();

  auto store = OpenOrFail(tmp_.path());
  EXPECT_EQ(store->GetInt("PlayerLevel", 1), 5);
  EXPECT_EQ(store->GetString("CurrentKnife", "001"), "004");
  EXPECT_EQ(store->GetInt("PlayerScore", 0), 10);
  EXPECT_EQ(store->GetString("shared"), "second");  // last saver wins
}

TEST_F(StoreTest, InMemoryStoreWorksWithoutAFile) {
  auto store = Store::InMemory();
  EXPECT_TRUE(store->FilePath().empty());
  store->SetInt("a", 1);
  // With no file to write, Save() still succeeds and clears the unsaved mark, so callers need no
  // special case.
  EXPECT_TRUE(store->Save());
  EXPECT_FALSE(store->HasUnsavedChanges());
  EXPECT_EQ(store->GetInt("a"), 1);
}

TEST_F(StoreTest, MainIsInMemoryUntilSet) {
  Store::SetMain(nullptr);
  // This reference is to the in-memory store and is not used again once SetMain puts another store
  // in its place.
  Store& fallback = Store::Main();
  EXPECT_TRUE(fallback.FilePath().empty());
  fallback.SetInt("x", 1);
  EXPECT_EQ(Store::Main().GetInt("x"), 1);

  Store::SetMain(OpenOrFail(tmp_.path()));
  EXPECT_EQ(Store::Main().FilePath(), tmp_ / "progress.db");
  EXPECT_FALSE(Store::Main().HasKey("x"));
  Store::Main().SetInt("y", 2);
  EXPECT_TRUE(Store::Main().Save());
  Store::SetMain(nullptr);
  // Main is an in-memory store again and has no "y". The saved value is in the file, as the next
  // line shows.
  EXPECT_FALSE(Store::Main().HasKey("y"));
  EXPECT_EQ(OpenOrFail(tmp_.path())->GetInt("y"), 2);
}

// Puts an environment variable back to its earlier state when the scope ends, so what a test sets
// does not reach later tests, even if an assertion ends it early.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : name_(name) {
    // Kept as a copy, because a later setenv may overwrite the text that getenv points to.
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // The text is not copied, so it has to outlive this object; string literals do.
  const char* name_;
  // Has no value when the variable was not set, which is different from being set to an empty
  // text.
  std::optional<std::string> old_;
};

TEST(StoreDataDir, FollowsXdgThenHome) {
  ScopedEnv xdg("XDG_DATA_HOME");
  ScopedEnv home("HOME");
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_DATA_HOME", "/data/xdg", 1);
  EXPECT_EQ(Store::DefaultDataDir(), fs::path("/data/xdg/swathe"));
  // An empty value counts as not set, so HOME decides.
  setenv("XDG_DATA_HOME", "", 1);
  EXPECT_EQ(Store::DefaultDataDir(), fs::path("/home/someone/.local/share/swathe"));
  setenv("XDG_DATA_HOME", "relative/dir", 1);  // ignored, as XDG says
  EXPECT_EQ(Store::DefaultDataDir(), fs::path("/home/someone/.local/share/swathe"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(Store::DefaultDataDir(), fs::path("/home/someone/.local/share/swathe"));
  unsetenv("HOME");
  const fs::path fromPasswd = Store::DefaultDataDir();  // the user database's home, if any
  if (!fromPasswd.empty()) {
    EXPECT_EQ(fromPasswd.filename(), "swathe");
  }
}

// --- Other processes ----------------------------------------------------------------

// Runs `body` in a child process; the child exits 0 when it returns true.
pid_t Spawn(const std::function<bool()>& body) {
  // The child runs on in a copy of the whole test process. The parent gets the child's pid, or -1
  // if fork fails, which callers check.
  const pid_t pid = fork();
  if (pid == 0) {
    Log::SetStdout(false);
    bool ok = false;
    try {
      ok = body();
    } catch (...) {
    }
    // Ends the child here, because returning would make it run the rest of the test a second time.
    // After an exception ok is still false, so the exit code is 1.
    _exit(ok ? 0 : 1);
  }
  return pid;
}

// Death by a signal and a failed wait both give -1, so comparing with 0 accepts just a normal,
// successful exit.
int WaitExitCode(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(StoreTest, AKilledProcessLeavesItsLastSave) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const fs::path dir = tmp_.path();
  const pid_t child = Spawn([&] {
    close(ready[0]);
    StoreOpenResult opened = Store::Open(dir);
    if (!opened.store) return false;
    Store& store = *opened.store;
    store.SetInt("PlayerLevel", 7);
    store.SetString("KnivesData", "001,True;002,True");
    store.SetInt("PlayerScore", 100);
    if (!store.Save()) return false;
    store.SetInt("PlayerLevel", 8);  // written, never saved
    store.SetString("KnivesData", "001,False");
    store.DeleteKey("PlayerScore");
    store.SetInt("Vibrate", 0);
    // Tells the parent that the save is finished and the later changes are made. The kill comes
    // only after this byte, so it cannot hit too early.
    if (write(ready[1], "r", 1) != 1) return false;
    for (;;) pause();  // waits for the kill
  });
  ASSERT_GT(child, 0);
  // Leaves the child as the pipe's only writer. If the child fails and exits, read() returns 0 and
  // the assertion fails, instead of waiting for good.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Makes sure that the child died from the kill and did not get to an orderly exit.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  auto store = OpenOrFail(tmp_.path());
  // The three keys of the one save. "Vibrate" was set after it and must not be there.
  EXPECT_EQ(store->Size(), 3u);
  EXPECT_EQ(store->GetInt("PlayerLevel", 1), 7);
  EXPECT_EQ(store->GetString("KnivesData"), "001,True;002,True");
  EXPECT_EQ(store->GetInt("PlayerScore", 0), 100);
  EXPECT_FALSE(store->HasKey("Vibrate"));
  EXPECT_TRUE(Log::Captured().empty());
}

TEST_F(StoreTest, AProcessKilledDuringSavesNeverLeavesHalfASave) {
  constexpr int kKeys = 200;
  const fs::path dir = tmp_.path();
  std::mt19937 rng(7);
  for (int round = 0; round < 5; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = Spawn([&] {
      close(ready[0]);
      StoreOpenResult opened = Store::Open(dir);
      if (!opened.store) return false;
      Store& store = *opened.store;
      // Goes on from the number that the previous round left in the file. Each save then gives
      // "gen" and the 200 other keys the same new number.
      for (int64_t gen = store.GetInt64("gen") + 1;; ++gen) {
        store.SetInt64("gen", gen);
        for (int k = 0; k < kKeys; ++k) store.SetInt64("k" + std::to_string(k), gen);
        if (!store.Save()) return false;
        // Reports once, after the first save. Setting the descriptor to -1 below keeps later
        // passes from writing to the closed pipe.
        if (gen == store.GetInt64("k0") && ready[1] >= 0) {
          if (write(ready[1], "r", 1) != 1) return false;
          close(ready[1]);
          ready[1] = -1;
        }
      }
    });
    ASSERT_GT(child, 0);
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    // A wait of 0 to 19,999 µs, so that the kills land at different points of the saving loop.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    auto store = OpenOrFail(dir);
    const int64_t gen = store->GetInt64("gen");
    // The byte was sent after a finished save, so the file holds at least generation 1.
    EXPECT_GE(gen, 1);
    for (int k = 0; k < kKeys; ++k) {
      // A save gives one number to the whole set, so a key that differs from "gen" would mean that
      // half a save got through.
      ASSERT_EQ(store->GetInt64("k" + std::to_string(k)), gen) << "round " << round << " key " << k;
    }
  }
  EXPECT_TRUE(Log::Captured().empty());
}

TEST_F(StoreTest, TwoProcessesSavingAtOnceKeepAllTheirKeys) {
  constexpr int kSaves = 150;
  const fs::path dir = tmp_.path();
  auto writer = [&](const std::string& prefix) {
    return Spawn([&dir, prefix] {
      StoreOpenResult opened = Store::Open(dir);
      if (!opened.store) return false;
      for (int i = 0; i < kSaves; ++i) {
        opened.store->SetInt(prefix + std::to_string(i), i);
        opened.store->SetString("last", prefix);
        // Both children write to one file, so a save has to wait its turn rather than fail. A
        // refused save makes the child exit with 1, which the parent checks.
        if (!opened.store->Save()) return false;
      }
      return true;
    });
  };
  const pid_t a = writer("a");
  const pid_t b = writer("b");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(WaitExitCode(a), 0);
  EXPECT_EQ(WaitExitCode(b), 0);

  auto store = OpenOrFail(dir);
  // 150 keys from each child and the shared "last" make 301.
  EXPECT_EQ(store->Size(), 2u * kSaves + 1);
  for (int i = 0; i < kSaves; ++i) {
    EXPECT_EQ(store->GetInt("a" + std::to_string(i), -1), i);
    EXPECT_EQ(store->GetInt("b" + std::to_string(i), -1), i);
  }
  const std::string last = store->GetString("last");
  // Both children wrote this key, so which one wins depends on timing.
  EXPECT_TRUE(last == "a" || last == "b");
}

}  // namespace
}  // namespace swathe

namespace swathe {
namespace {

// A saved store of ours with a few keys, closed (the write-ahead log folded in).
std::string SavedStoreBytes(const fs::path& dir) {
  {
    auto store = OpenOrFail(dir);
    store->SetInt("PlayerLevel", 3);
    store->SetInt("PlayerScore", 900);
    store->SetString("KnivesData", "001,True");
    EXPECT_TRUE(store->Save());
  }
  return ReadFile(dir / "progress.db");
}

// Damage that SQLite opens without complaint but that makes the file unusable:
// each is moved aside and the game starts fresh, never an error exit.
TEST_F(StoreTest, DamageFoundAtOpenIsMovedAside) {
  // damage edits the bytes of a good file in place, and logged is a piece of the line that the
  // store has to log for it.
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* logged;
  };
  // In the second case, byte 47 is the low byte of the header's schema format number. SQLite knows
  // formats up to 4, so it refuses 9.
  const std::vector<Case> cases = {
      // Byte 18 is the read format: 3 makes SQLite open the file for reading only.
      {"read-only header", [](std::string& b) { b[18] = 3; }, "cannot be written"},
      {"unsupported schema format", [](std::string& b) { b[47] = 9; }, "unsupported file format"},
      {"schema text that no longer parses",
       [](std::string& b) {
         const size_t at = b.find("typeof(value)");
         ASSERT_NE(at, std::string::npos);
         // Changes the table's definition, which SQLite keeps as text in the file, without
         // changing its length. The pages stay well formed, and it is the parsing that fails.
         b[at] = 'X';
       },
       "Xypeof"},
      // Two keys of one length traded places: every row reads, but the keys are out of
      // order, so a save would add a second row beside the one it meant to replace.
      {"keys out of order",
       [](std::string& b) {
         // Both places are looked up before either is overwritten, or the second search could find
         // the name just written. Each name has 11 bytes, so nothing else in the page moves.
         const size_t level = b.find("PlayerLevel"), score = b.find("PlayerScore");
         ASSERT_NE(level, std::string::npos);
         ASSERT_NE(score, std::string::npos);
         b.replace(level, 11, "PlayerScore");
         b.replace(score, 11, "PlayerLevel");
       },
       "not in PRIMARY KEY order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string bytes = SavedStoreBytes(dir.path());
    c.damage(bytes);
    WriteFile(dir.path() / "progress.db", bytes);
    // Drops whatever was logged by earlier cases or while the file was built, so the count below
    // is for this case alone.
    Log::ClearCapture();
    ExpectFreshWorkingStore(dir.path());
    ASSERT_EQ(MovedAside(dir.path()).size(), 1u);
    EXPECT_EQ(ReadFile(MovedAside(dir.path())[0]), bytes) << "kept as it was";
    EXPECT_EQ(LogLinesWith({c.logged, "moved it to"}).size(), 1u);
  }
}

// A real number or a blob where the game keeps integers and texts: that key alone
// reads as its default (logged) and the rest of the progress stays.
TEST_F(StoreTest, AnUnusableValueResetsOnlyItsKey) {
  // Called just to leave a saved store in the folder; the returned bytes are not needed.
  SavedStoreBytes(tmp_.path());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((tmp_ / "progress.db").c_str(), &db), SQLITE_OK);
    // The table's own checks would refuse such values, so they are switched off for this
    // connection first.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA ignore_check_constraints=1;"
                           "UPDATE swathe_kv SET value = 2.5 WHERE key = 'PlayerScore';"
                           "INSERT INTO swathe_kv VALUES ('Blobbed', x'0102')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  {
    auto store = OpenOrFail(tmp_.path());
    ASSERT_TRUE(store);
    EXPECT_TRUE(MovedAside(tmp_.path()).empty());
    EXPECT_EQ(store->GetInt("PlayerLevel", 1), 3);
    EXPECT_EQ(store->GetString("KnivesData"), "001,True");
    EXPECT_FALSE(store->HasKey("PlayerScore"));
    EXPECT_EQ(store->GetInt("PlayerScore", 0), 0);
    EXPECT_EQ(LogLinesWith({"\"PlayerScore\" is a real number", "default"}).size(), 1u);
    EXPECT_EQ(LogLinesWith({"\"Blobbed\" is a blob"}).size(), 1u);
    // The next save removes them, so the file passes its check again.
    EXPECT_TRUE(store->HasUnsavedChanges());
    EXPECT_TRUE(store->Save());
  }
  Log::ClearCapture();
  auto store = OpenOrFail(tmp_.path());
  // PlayerLevel and KnivesData are left. As the reopening also logs nothing, the two bad rows are
  // really gone from the file.
  EXPECT_EQ(store->Size(), 2u);
  EXPECT_TRUE(Log::Captured().empty());
}

// The write-ahead log is folded into the file on request, so progress.db copied
// alone (a backup, a sync tool) holds every save.
TEST_F(StoreTest, ACheckpointLeavesTheFileAloneCurrent) {
  auto store = OpenOrFail(tmp_.path());
  store->SetInt("PlayerLevel", 9);
  ASSERT_TRUE(store->Save());
  // The store is still open, so the save sits in the write-ahead log. Without this check, the test
  // could pass with nothing to fold in.
  ASSERT_GT(fs::file_size(tmp_ / "progress.db-wal"), 0u);
  ASSERT_TRUE(store->Checkpoint());
  // The checkpoint has to empty the log as well as copy it, because a log that was only copied
  // would keep its size.
  EXPECT_EQ(fs::file_size(tmp_ / "progress.db-wal"), 0u);
  TempDir copy;
  fs::copy_file(tmp_ / "progress.db", copy / "progress.db");
  auto copied = OpenOrFail(copy.path());
  EXPECT_EQ(copied->GetInt("PlayerLevel", 1), 9);
}

// The race end asks for the copy on a worker thread: it happens without the
// game waiting, saves go on meanwhile, and Checkpoint() waits for it.
TEST_F(StoreTest, ABackgroundCheckpointCopiesTheLogWhileSavesGoOn) {
  auto store = OpenOrFail(tmp_.path());
  store->SetInt("PlayerLevel", 4);
  ASSERT_TRUE(store->Save());
  ASSERT_GT(fs::file_size(tmp_ / "progress.db-wal"), 0u);
  store->CheckpointInBackground();
  // Nothing else touches the file, so the worker empties the log by itself.
  for (int i = 0; i < 500 && fs::file_size(tmp_ / "progress.db-wal") > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop above gives the worker up to about 5 s; if the log is still not empty by then, this
  // line fails.
  EXPECT_EQ(fs::file_size(tmp_ / "progress.db-wal"), 0u);
  {
    TempDir copy;
    fs::copy_file(tmp_ / "progress.db", copy / "progress.db");
    EXPECT_EQ(OpenOrFail(copy.path())->GetInt("PlayerLevel", 1), 4);
  }
  // Requests and saves interleave; the last request is waited for by Checkpoint.
  for (int i = 0; i < 20; ++i) {
    store->SetInt("PlayerScore", i);
    ASSERT_TRUE(store->Save());
    store->CheckpointInBackground();
  }
  ASSERT_TRUE(store->Checkpoint());
  EXPECT_EQ(fs::file_size(tmp_ / "progress.db-wal"), 0u);
  TempDir copy;
  fs::copy_file(tmp_ / "progress.db", copy / "progress.db");
  // 19 is the last of the 20 values, saved just before the last request, so the copy has to
  // include it.
  EXPECT_EQ(OpenOrFail(copy.path())->GetInt("PlayerScore", -1), 19);
  EXPECT_TRUE(Log::Captured().empty());
}

// Saves inside a batch reach the file as one transaction, at the batch's end.
TEST_F(StoreTest, ABatchIsOneTransaction) {
  auto store = OpenOrFail(tmp_.path());
  // Taken as the starting point, so that transactions used while opening the store do not count.
  const uint64_t before = store->transactions();
  {
    Store::Batch batch(*store);
    store->SetInt("PlayerCheckPoint", 1);
    // Inside a batch, Save() reports success although the changes are still held.
    EXPECT_TRUE(store->Save());
    {
      // A nested batch writes nothing at its end, so code that uses a batch can be called from
      // within another one.
      Store::Batch inner(*store);
      store->SetInt("PlayerScore", 5);
      store->Save();
    }
    EXPECT_TRUE(store->HasUnsavedChanges()) << "held until the outer batch ends";
    store->SetInt("PlayerLevel", 2);
    store->Save();
    EXPECT_TRUE(batch.Commit());
  }
  // Four Save() and Commit() calls make one transaction. The count is read after the batch's scope
  // has ended, so its destructor must not add another after Commit().
  EXPECT_EQ(store->transactions(), before + 1);
  EXPECT_FALSE(store->HasUnsavedChanges());
}

}  // namespace
}  // namespace swathe

#include "support/FileSizeLimit.hpp"

namespace swathe {
namespace {

// The disk fills up during play: saves fail (logged) and say so, the writes are
// held, and the first save after room comes back writes all of them.
TEST_F(StoreTest, AFullDiskHoldsTheSavesAndTheNextSaveRetriesThem) {
  auto store = OpenOrFail(tmp_.path());
  store->SetInt("PlayerLevel", 2);
  ASSERT_TRUE(store->Save());
  // Empties the log first, so the limit below is met by the new writes and not by what the setup
  // left behind.
  ASSERT_TRUE(store->Checkpoint());
  {
    // Room for SQLite's shared-memory index (32 KiB), not for a 60 KB value.
    test::FileSizeLimit full(40000);
    store->SetString("KnivesData", std::string(60000, 'k'));
    store->SetInt("PlayerScore", 77);
    EXPECT_FALSE(store->Save());
    EXPECT_TRUE(store->SaveFailing());
    EXPECT_TRUE(store->HasUnsavedChanges());
    store->SetInt("PlayerLevel", 3);
    // This change is small, but the save also carries the 60,000-byte text still held from before,
    // so it fails again.
    EXPECT_FALSE(store->Save());
    // One line for each failed save.
    EXPECT_EQ(LogLinesWith({"could not save progress"}).size(), 2u);
    EXPECT_EQ(store->GetInt("PlayerScore", 0), 77) << "held, and still read back";
  }
  // The limit ended with its scope. No new write is needed, because the changes held since the
  // failed saves go out now.
  EXPECT_TRUE(store->Save());
  EXPECT_FALSE(store->SaveFailing());
  EXPECT_FALSE(store->HasUnsavedChanges());
  store.reset();
  auto again = OpenOrFail(tmp_.path());
  EXPECT_EQ(again->GetInt("PlayerLevel", 1), 3);
  EXPECT_EQ(again->GetInt("PlayerScore", 0), 77);
  EXPECT_EQ(again->GetString("KnivesData").size(), 60000u);
}

}  // namespace
}  // namespace swathe
