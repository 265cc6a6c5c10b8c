/*
 * Each logged line goes through Write, which sends it to stdout and the open file with a level
 * mark, and to the capture without one. The sinks and the capture live in one static state, made
 * on first use. Write does not call Printable, so text from outside must go through it before it
 * is logged.
 */
#include "platform/base/Log.hpp"

#include <cstdio>
#include <fstream>

namespace swathe {
namespace {

constexpr size_t kCaptureLimit = 200000;

struct LogState {
  bool toStdout = true;
  std::ofstream file;
  std::vector<LogEntry> capture;
};

LogState& State() {
  static LogState state;
  return state;
}

void Write(LogLevel level, std::string_view line) {
  LogState& s = State();
  const char* mark = level == LogLevel::Error     ? "error: "
                     : level == LogLevel::Warning ? "warning: "
                                                  : "";
  if (s.toStdout) {
    std::fwrite(mark, 1, std::char_traits<char>::length(mark), stdout);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  // Each line reaches the disk at once: the log of a run that is killed, or
  // still running, is there to read. Lines are few (tens per race).
  if (s.file.is_open()) {
    s.file << mark << line << '\n';
    s.file.flush();
  }
  if (s.capture.size() >= kCaptureLimit) {
    // Drops the oldest 100000 entries in one go, so the costly shift of the rest happens once per
    // 100000 lines and not on each one.
    s.capture.erase(s.capture.begin(), s.capture.begin() + kCaptureLimit / 2);
  }
  s.capture.push_back({level, std::string(line)});
}

}  // namespace

void Log::Info(std::string_view line) { Write(LogLevel::Info, line); }
void Log::Warning(std::string_view line) { Write(LogLevel::Warning, line); }
void Log::Error(std::string_view line) { Write(LogLevel::Error, line); }

void Log::SetStdout(bool on) { State().toStdout = on; }

bool Log::OpenFile(const std::filesystem::path& path) {
  LogState& s = State();
  if (s.file.is_open()) s.file.close();
  s.file.open(path, std::ios::out | std::ios::app);
  return s.file.is_open();
}

void Log::CloseFile() {
  LogState& s = State();
  if (s.file.is_open()) s.file.close();
}

// This is the live list: the next logged line may reallocate it, so references into it must not be
// kept across logging.
const std::vector<LogEntry>& Log::Captured() { return State().capture; }

std::vector<std::string> Log::CapturedText() {
  std::vector<std::string> out;
  for (const LogEntry& e : State().capture) out.push_back(e.text);
  return out;
}

void Log::ClearCapture() { State().capture.clear(); }

std::string Log::Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the < 0x20 test below.
    // Unsigned, they are copied through, which keeps UTF-8 text whole.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\x";
          // High digit first: 0x1b gives 1, then b.
          out += kHex[byte >> 4];
          out += kHex[byte & 0xf];
        } else {
          out += c;
        }
    }
  }
  return out;
}

bool Log::Contains(std::string_view text) { return Count(text) > 0; }

size_t Log::Count(std::string_view text) {
  size_t n = 0;
  // Compares whole texts without the level mark, so an error is found by the text passed to Error.
  for (const LogEntry& e : State().capture) n += e.text == text ? 1 : 0;
  return n;
}

}  // namespace swathe
