#include "platform/services/EventLog.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace swathe {
namespace {

using namespace std::chrono;

struct Pending {
  system_clock::time_point time;
  std::string service, call, args;
};

std::string IsoTime(system_clock::time_point t) {
  const auto ms = floor<milliseconds>(t);
  const std::time_t secs = system_clock::to_time_t(floor<seconds>(ms));
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>((ms - floor<seconds>(ms)).count()));
  return buf;
}

std::string Line(const Pending& p) {
  // The arguments were written by our own services as a JSON object; a text
  // that is not one is kept as a text rather than breaking the line.
  using Json = nlohmann::ordered_json;  // keeps time, service, call, args in that order
  Json args = Json::parse(p.args, nullptr, false);
  if (args.is_discarded() || !args.is_object()) args = Json{{"text", p.args}};
  Json line = Json::object();
  line["time"] = IsoTime(p.time);
  line["service"] = p.service;
  line["call"] = p.call;
  line["args"] = std::move(args);
  return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

struct EventLog::State {
  mutable std::mutex mutex;
  std::condition_variable wake;     // the writer: lines queued, or stop
  std::condition_variable written;  // Flush: the writer caught up
  std::deque<Pending> queue;
  std::filesystem::path path;
  bool enabled = true;
  bool stop = false;
  uint64_t queuedCount = 0, writtenCount = 0, dropped = 0;
  std::thread writer;

  // Writer thread: owns the file.
  std::FILE* file = nullptr;
  uint64_t fileBytes = 0;

  void OpenFile() {
    file = std::fopen(path.c_str(), "ab");
    std::error_code ec;
    fileBytes = file ? std::filesystem::file_size(path, ec) : 0;
    if (ec) fileBytes = 0;
  }

  // False when the line could not be written.
  bool WriteLine(const std::string& line) {
    if (!file) OpenFile();
    if (file && fileBytes > 0 && fileBytes + line.size() > kRotateBytes) {
      std::fclose(file);
      file = nullptr;
      std::filesystem::path old = path;
      old += ".1";
      std::error_code ec;
      std::filesystem::rename(path, old, ec);
      OpenFile();
    }
    if (!file) return false;
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) return false;
    fileBytes += line.size();
    return true;
  }

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stop || !queue.empty(); });
      if (queue.empty() && stop) break;
      std::deque<Pending> batch;
      batch.swap(queue);
      lock.unlock();
      uint64_t failed = 0;
      for (const Pending& p : batch)
        if (!WriteLine(Line(p))) ++failed;
      if (file) std::fflush(file);
      lock.lock();
      dropped += failed;
      writtenCount += batch.size();
      written.notify_all();
    }
    if (file) std::fclose(file);
    file = nullptr;
  }
};

EventLog::EventLog() : state_(std::make_unique<State>()) {}

EventLog::~EventLog() { Close(); }

EventLog& EventLog::Main() {
  static EventLog log;
  return log;
}

void EventLog::Open(const std::filesystem::path& path) {
  Close();
  std::lock_guard lock(state_->mutex);
  state_->path = path;
  state_->stop = false;
}

void EventLog::Close() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    s.stop = true;
  }
  s.wake.notify_all();
  if (s.writer.joinable()) s.writer.join();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);  // left open by a run without a writer thread
  s.file = nullptr;
  s.path.clear();
  s.queue.clear();
  s.queuedCount = s.writtenCount;
}

void EventLog::SetEnabled(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->enabled = on;
  if (!on) {
    // Off means nothing more reaches the file, also what is still queued.
    state_->queuedCount -= state_->queue.size();
    state_->queue.clear();
  }
}

bool EventLog::enabled() const {
  std::lock_guard lock(state_->mutex);
  return state_->enabled;
}

void EventLog::Append(std::string_view service, std::string_view call, std::string argsJson) {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    if (!s.enabled || s.path.empty() || s.stop) return;
    if (s.queue.size() >= kMaxQueued) {
      ++s.dropped;
      return;
    }
    s.queue.push_back(
        {system_clock::now(), std::string(service), std::string(call), std::move(argsJson)});
    ++s.queuedCount;
#ifdef __EMSCRIPTEN__
    // The browser build runs on one thread: the line goes to the (in-memory)
    // file here and now.
    const bool ok = s.WriteLine(Line(s.queue.front()));
    if (s.file) std::fflush(s.file);
    if (!ok) ++s.dropped;
    s.queue.pop_front();
    ++s.writtenCount;
    return;
#else
    if (!s.writer.joinable()) s.writer = std::thread([&s] { s.Run(); });
#endif
  }
  s.wake.notify_one();
}

void EventLog::Flush() {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  const uint64_t target = s.queuedCount;
  s.written.wait(lock, [&] { return s.writtenCount >= target || !s.writer.joinable(); });
}

uint64_t EventLog::dropped() const {
  std::lock_guard lock(state_->mutex);
  return state_->dropped;
}

const std::filesystem::path& EventLog::path() const { return state_->path; }

}  // namespace swathe
