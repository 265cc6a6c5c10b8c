// The local record of what the game told its outside services: one JSON line
// per call in events.jsonl in the data directory,
//
//   {"time":"2026-12-24T00:10:02.125Z","service":"social","call":"initialize","args":{}}
//
// Lines are queued on the calling thread and written by a thread of the log's
// own, so no frame waits on the disk. When the file would grow past 1 MB it is
// renamed events.jsonl.1 (replacing the one before) and a new file begins.
// While the log is switched off nothing is queued or written, and lines still
// queued when it is switched off are dropped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace swathe {

class EventLog {
 public:
  static constexpr const char* kFileName = "events.jsonl";
  static constexpr uint64_t kRotateBytes = 1 << 20;
  static constexpr size_t kMaxQueued = 4096;  // beyond this, lines are dropped and counted

  EventLog();
  ~EventLog();  // writes what is queued, then stops the thread
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // The log the services write to; it has no file until Open.
  static EventLog& Main();

  // Writes to `path` from now on (what was queued for an earlier file goes there first).
  void Open(const std::filesystem::path& path);
  // Writes what is queued and stops; later lines are dropped until the next Open.
  void Close();
  void SetEnabled(bool on);
  bool enabled() const;

  // Queues one line; `argsJson` must be a JSON object's text. Stamped with
  // the system clock's UTC time now.
  void Append(std::string_view service, std::string_view call, std::string argsJson);
  // Waits until every line queued so far is written (tests, shutdown).
  void Flush();
  // Lines lost to a full queue or a file that could not be written.
  uint64_t dropped() const;
  const std::filesystem::path& path() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace swathe
