/*
 * Hides every mark, then shows, sizes and places one for each check point of the level, handing
 * each to the caller's callback once it is in place.
 */
#include "ui/LevelCheckStrip.hpp"

#include "core/LevelRules.hpp"
#include "platform/scene/GameObject.hpp"
#include "ui/UILevelCheckTag.hpp"

namespace swathe {

void LevelCheckStrip::HideAll(const std::vector<Ref<UILevelCheckTag>>& tags) {
  for (const Ref<UILevelCheckTag>& ref : tags)
    if (UILevelCheckTag* t = ref.Get()) t->gameObject()->SetActive(false);
}

int LevelCheckStrip::Layout(const std::vector<Ref<UILevelCheckTag>>& tags, int level, int allLength,
                            int initPosX,
                            const std::function<void(int, UILevelCheckTag&)>& placed) {
  // Marks left from a level with more check points would otherwise stay visible behind the new
  // strip.
  HideAll(tags);
  const int n = LevelRules::CheckNum(level);
  if (n < 1) return 0;
  // For 400 units and three marks this is 133, which puts them at -200, -67 and 66.
  const int length = allLength / n;
  // Data with fewer marks than the level shows the marks it has.
  for (int i = 0; i < n && i < static_cast<int>(tags.size()); ++i) {
    UILevelCheckTag* tag = tags[static_cast<size_t>(i)].Get();
    // An empty reference leaves its slot blank; later marks do not move up.
    if (!tag) continue;
    tag->gameObject()->SetActive(true);
    tag->InitCheckPoint(length);
    tag->transform().SetLocalPosition(Vec3(static_cast<float>(initPosX + i * length), 0, 0));
    if (placed) placed(i, *tag);
  }
  // This is the level's count, even when fewer marks were shown.
  return n;
}

}  // namespace swathe
