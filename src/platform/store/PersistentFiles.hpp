// The browser keeps files in memory; the data directory is mirrored into the
// page's IndexedDB so progress survives a reload and a closed tab. Mount loads
// what an earlier visit stored (asynchronously: wait for Ready before opening
// the store); Sync writes the directory back after a save. On the desktop the
// files are on disk already and these do nothing.
#pragma once

#include <string>

namespace swathe::PersistentFiles {

#ifdef __EMSCRIPTEN__
void Mount(const std::string& dir);
bool Ready();
// Writes the directory to IndexedDB. Returns at once; syncs asked for while
// one runs are folded into one more after it.
void Sync();
#else
inline void Mount(const std::string&) {}
inline bool Ready() { return true; }
inline void Sync() {}
#endif

}  // namespace swathe::PersistentFiles
