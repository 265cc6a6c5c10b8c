/*
 * Queues the notched discs with the atlas from the initialiser of a namespace-scope constant, so
 * no test has to call anything.
 */
#include "TestSprites.hpp"

#include <string>

#include "platform/ui/SpriteShapes.hpp"
#include "platform/ui/UiAtlas.hpp"

namespace swathe::test {
namespace {

bool AddTestSprites() {
  using namespace shapes;
  for (int i = 1; i <= kTestDiscs; ++i) {
    UiAtlas::AddSprite({"test_disc_" + std::to_string(i), 48, 48, {}, [i](Vec2 p) {
                          const Vec2 q = p - Vec2(24);
                          const float notch =
                              std::cos(std::atan2(q.y, q.x) * static_cast<float>(i));
                          // The edge swings between 17 and 23 texels from the centre, which keeps
                          // it inside the 48-texel square.
                          const float d = glm::length(q) - (20 + 3 * notch);
                          return Hsv(static_cast<float>(i) / kTestDiscs, 0.6f, 0.9f, Cover(d));
                        }});
  }
  return true;
}

[[maybe_unused]] const bool kAdded = AddTestSprites();

}  // namespace
}  // namespace swathe::test
