// Log: plain lines, exactly as the game writes them. Every line goes to stdout
// (when enabled), to the log file in the data directory (when one is open) and
// to an in-memory capture that tests read. Error and warning lines are marked
// "error: " and "warning: " on stdout and in the file; the capture keeps the
// text as given plus its level.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace swathe {

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  static void Info(std::string_view line);
  static void Warning(std::string_view line);
  static void Error(std::string_view line);

  // Output sinks. Stdout is on by default; the file sink appends.
  static void SetStdout(bool on);
  static bool OpenFile(const std::filesystem::path& path);
  static void CloseFile();

  // The capture holds every line since the last ClearCapture (bounded, oldest dropped).
  static const std::vector<LogEntry>& Captured();
  static std::vector<std::string> CapturedText();
  static void ClearCapture();
  // True when some captured line equals `text` exactly.
  static bool Contains(std::string_view text);
  static size_t Count(std::string_view text);

  // Text that came from outside the game (a service's answer, a file's contents), made safe to
  // put in a line: control characters and backslashes are written as escapes (\n, \t, \x1b,
  // \\), so such text can never start a line of its own or drive the terminal.
  static std::string Printable(std::string_view text);
};

}  // namespace swathe
