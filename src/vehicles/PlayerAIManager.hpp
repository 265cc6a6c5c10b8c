// PlayerAIManager: the roster of AI opponents. Every race reset destroys the
// last race's opponents with their nameplates and puts four new ones side by
// side near the start, as children of its own node; the replacements of
// crashed opponents join the list during the race.
#pragma once

#include <vector>

#include "platform/base/Math.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/ManagerRef.hpp"

namespace swathe {

class AIController;

class PlayerAIManager : public Component {
 public:
  static ManagerRef<PlayerAIManager> Instance;
  static constexpr int AIMaxNums = 4;

  // Every opponent made since the last reset, crashed or not, in creation order.
  std::vector<Ref<AIController>> playerAIs;
  // Since the last reset: opponents the player knocked out, and ones a fence crashed.
  int knockouts = 0;
  int fenceCrashes = 0;

  void Awake() override;

  void InitAIPlayer();
  // Destroys every listed opponent and its nameplate, and empties the list.
  void ResetAICars();
  // Start position of opponent `id`, relative to the roster's node: x -2, -1, 1
  // or 2 and z drawn from 0 to 2 on every call.
  Vec3 AIPos(int id);
};

}  // namespace swathe
