// The store's file: the input is the bytes of progress.db as found on disk
// (damaged, foreign, truncated, a database of the right shape with odd rows).
// Opening it either works, or moves the file aside and starts fresh, or fails
// with a message; a store that opened reads, writes and saves, and opens
// again with what was saved.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "FuzzSupport.hpp"
#include "platform/store/Store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace swathe;
  fuzz::InitGame();
  fuzz::ClearScratchDir();
  const std::filesystem::path dir = fuzz::ScratchDir();
  {
    std::ofstream out(dir / Store::kFileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  StoreOpenResult opened = Store::Open(dir);
  if (!opened.store) {
    if (opened.error.empty()) {
      std::fprintf(stderr, "a store that does not open gives no message\n");
      std::abort();
    }
    return 0;
  }
  Store& store = *opened.store;
  for (const char* key : {"PlayerLevel", "PlayerCheckPoint", "PlayerScore", "CurrentKnife",
                          "KnivesData", "KnivesAdsData", "SoundOff", "Vibrate"}) {
    store.GetInt(key, 1);
    store.GetInt64(key, 1);
    store.GetString(key, "x");
  }
  store.SetInt("PlayerLevel", 7);
  store.SetString("KnivesData", "001,True");
  const bool saved = store.Save();
  opened.store.reset();
  if (saved) {
    StoreOpenResult again = Store::Open(dir);
    if (!again.store || again.store->GetInt("PlayerLevel", 0) != 7 ||
        again.store->GetString("KnivesData") != "001,True") {
      std::fprintf(stderr, "a saved store does not open again with what was saved: %s\n",
                   again.error.c_str());
      std::abort();
    }
  }
  return 0;
}
