// The cutter record: one skin of the player's cutter, edited in the scene data.
#pragma once

#include <string>

#include "platform/scene/Fields.hpp"

namespace swathe {

class PlayerController;

struct KnifeData {
  std::string id = "001";               // three digits with leading zeros; unique in the list
  std::string price;                    // nothing reads it
  std::string unlockByLevel = "001";    // the level that unlocks it, three digits
  int watchAds = 1;                     // nothing reads it
  bool unlocked = false;                // unlocked from the first launch
  TemplateOf<GameObject> cutterPrefab;  // vehicle template carrying this cutter (may be empty)

  void Fields(FieldVisitor& v) {
    v("id", id);
    v("price", price);
    v("unlockByLevel", unlockByLevel);
    v("watchAds", watchAds);
    v("unlocked", unlocked);
    v("cutterPrefab", cutterPrefab);
  }
};

}  // namespace swathe
