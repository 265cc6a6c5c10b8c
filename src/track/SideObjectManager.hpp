// SideObjectManager: the roadside scenery. Holds, for each crop kind, the item
// templates that line a race of that kind; lines both sides of every new track
// segment with them and clears them all at every reset. Placed items are
// children of the manager's own node and remove themselves once passed
// (WorldOtherSide).
//
// The draws come from a random source of the manager's own, so the scenery
// never moves a draw of the race. Each race seeds it from its track
// (StartScenery): one track code, the same trees on any machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/GameTypes.hpp"
#include "platform/base/Random.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/ManagerRef.hpp"
#include "track/TrackCode.hpp"

namespace swathe {

class WorldOtherSide;

class SideObjectManager : public Component {
 public:
  static ManagerRef<SideObjectManager> Instance;

  std::vector<TemplateOf<WorldOtherSide>> grassOtherSide;
  std::vector<TemplateOf<WorldOtherSide>> flowerOtherSide;
  std::vector<TemplateOf<WorldOtherSide>> riceOtherSide;
  std::vector<TemplateOf<WorldOtherSide>> blueGrassOtherSide;
  std::vector<TemplateOf<WorldOtherSide>> cactusOtherSide;
  std::vector<TemplateOf<WorldOtherSide>> sunflowerOtherSide;
  // Lateral distance from the centre line, as the (negative) x of the left
  // side: an item stands between -sidePosX.x and -sidePosX.y from the centre.
  Vec2 sidePosX{-5, -8};
  // Distance along the track from one item to the next on the same side.
  Vec2 sideGap{6, 10};

  void Fields(FieldVisitor& v) override;
  std::string CheckData() const override;
  void Awake() override;

  // Destroys every placed item (at the end of the frame) and starts the next
  // race's placement afresh.
  void ResetItems();
  // Starts the scenery of a race on `track`: the same track, the same items in
  // the same places. (Without it, each reset draws from the launch seed.)
  void StartScenery(TrackId track);
  // Lines both sides of the stretch of ground from `from` to `to` (world points
  // on the track's centre line, `to` further down the track) with items of the
  // race's crop kind, each standing on the line between the two.
  void PlaceAlong(const Vec3& from, const Vec3& to);

  // The item list of a crop kind; null for a value outside the six kinds.
  const std::vector<TemplateOf<WorldOtherSide>>* ListFor(GameType kind) const;

 private:
  friend struct SideObjectManagerProbe;  // tests place single items
  // One item of the race's kind at world (x, 0, posZ), x from the left or the
  // right range. Null when the kind has no items.
  WorldOtherSide* SpwanSideItems(float posZ, bool left);

  RandomStream random_;
  uint64_t resets_ = 0;
};

}  // namespace swathe
