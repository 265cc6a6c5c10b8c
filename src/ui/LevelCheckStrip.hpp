// The check-mark strip: the marks of one panel laid side by side, one per
// check point of the player's level. The HUD, the main menu and the end panel
// each hold their own marks and lay them out the same way.
#pragma once

#include <functional>
#include <vector>

#include "platform/scene/Handle.hpp"

namespace swathe {

class UILevelCheckTag;

struct LevelCheckStrip {
  // Deactivates every mark.
  static void HideAll(const std::vector<Ref<UILevelCheckTag>>& tags);
  // Lays out the strip for `level`: N marks (the level's check points) of
  // allLength / N units each (integer division, so three marks span 399),
  // the first at x = initPosX. `placed(i, mark)` runs right after mark i is
  // placed. Returns N (0 when the level has no check points: the strip stays
  // empty). N comes from LevelRules::CheckNum.
  static int Layout(const std::vector<Ref<UILevelCheckTag>>& tags, int level, int allLength,
                    int initPosX, const std::function<void(int, UILevelCheckTag&)>& placed = {});
};

}  // namespace swathe
