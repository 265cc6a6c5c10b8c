// ManagerRef<T>: how everything else finds a manager, the one component of its
// kind in the running scene. A manager keeps one as a static and takes it in
// Awake:
//
//   class PlaneManager : public Component {
//    public:
//     static ManagerRef<PlaneManager> Instance;
//     void Awake() override { Instance = this; }
//   };
//
// It is a Ref: once the manager is destroyed it reads as none by itself, so
// nothing clears it in OnDestroy and nothing dangles across frames; an older
// manager going never clears a newer one. The pointer Get() returns is good
// for the current call only: keep the ManagerRef, never the pointer.
//
// No manager, do nothing. Callers test and skip, without a word:
//
//   if (PlaneManager* planes = PlaneManager::Instance.Get()) planes->ResetPlane();
//
// Silence is right there: a test scene, a screen without a race, or a scene
// being torn down has no such manager, and what the call would do (a sound, a
// count, a reset) has nothing to act on; that is not a fault to report.
#pragma once

#include "platform/scene/Handle.hpp"

namespace swathe {

template <class T>
using ManagerRef = Ref<T>;

}  // namespace swathe
