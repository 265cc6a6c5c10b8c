// QuietStderr: while alive, whatever is written to the process's stderr (file
// descriptor 2) is dropped. Wraps library calls that print their own
// diagnostics there (ALSA without a sound card, display libraries without a
// runtime directory), so the user sees the game's own one-line message and
// not the libraries' chatter. Not thread-safe: the descriptor is the
// process's, so keep it to short calls on the main thread at start-up.
#pragma once

namespace swathe {

class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace swathe
