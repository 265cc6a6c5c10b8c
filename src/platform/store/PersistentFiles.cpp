// IndexedDB mirroring of the data directory through the emscripten file system.
#include "platform/store/PersistentFiles.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

namespace {

// clang-format off
EM_JS(void, swathe_files_mount, (const char* path), {
  const dir = UTF8ToString(path);
  Module.swatheFiles = {ready: false, busy: false, again: false, synced: 0};
  try { FS.mkdirTree(dir); } catch (e) {}
  FS.mount(IDBFS, {}, dir);
  FS.syncfs(true, function(err) {
    if (err) console.error('swathe: stored progress could not be read: ' + err);
    // Set after a failed load too, so a caller polling for readiness is not left waiting forever.
    Module.swatheFiles.ready = true;
  });
});

EM_JS(int, swathe_files_ready, (), {
  return Module.swatheFiles && Module.swatheFiles.ready ? 1 : 0;
});

// A call before the first load has finished is dropped, not queued: this direction makes IndexedDB
// match memory, so a directory not yet filled would erase the stored files.
EM_JS(void, swathe_files_sync, (), {
  const f = Module.swatheFiles;
  if (!f || !f.ready) return;
  if (f.busy) { f.again = true; return; }
  const run = function() {
    f.busy = true;
    FS.syncfs(false, function(err) {
      if (err) console.error('swathe: progress could not be stored: ' + err);
      // Cleared on failure too, or later calls would only set the again flag and never write.
      f.busy = false;
      f.synced++;
      // A flag, not a count: three calls during one run give a single further run, which starts
      // after them and so covers their changes.
      if (f.again) { f.again = false; run(); }
    });
  };
  run();
});
// clang-format on

}  // namespace

namespace swathe::PersistentFiles {

void Mount(const std::string& dir) { swathe_files_mount(dir.c_str()); }

bool Ready() { return swathe_files_ready() != 0; }

void Sync() { swathe_files_sync(); }

}  // namespace swathe::PersistentFiles
#endif
