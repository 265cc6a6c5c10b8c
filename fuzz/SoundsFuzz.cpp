// sounds.json: any text either loads (every clip synthesized) or is refused
// with a message naming the file; either way quickly and in bounded memory.
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.hpp"
#include "platform/audio/AudioClip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace swathe;
  AudioClips::Clear();
  std::optional<std::string> err = AudioClips::LoadText(fuzz::Text(data, size), "sounds.json");
  if (err && err->rfind("sounds.json: ", 0) != 0) {
    std::fprintf(stderr, "a refused recipe file's message does not name it: %s\n", err->c_str());
    std::abort();
  }
  for (const std::string& name : AudioClips::Names()) {
    const ClipData* clip = AudioClips::Find(name);
    for (float s : clip->samples) {
      if (!(s >= -1 && s <= 1)) {
        std::fprintf(stderr, "clip \"%s\" holds a sample out of -1..1\n", name.c_str());
        std::abort();
      }
    }
  }
  AudioClips::Clear();
  return 0;
}
