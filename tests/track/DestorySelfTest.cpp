// DestorySelf: the object goes its lifeTime of game time after its first frame
// (slow motion stretches it), and a lifeTime no clock can reach is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Time.hpp"
#include "track/DestorySelf.hpp"

namespace swathe {
namespace {

TEST(DestorySelfTest, GoesItsLifeTimeOfGameTimeAfterItsFirstFrame) {
  for (float scale : {1.0f, 0.5f}) {
    Scene scene;
    Time::SetTimeScale(scale);
    GameObject* g = scene.CreateObject("Burst");
    g->AddComponent<DestorySelf>()->lifeTime = 0.5f;
    Ref<GameObject> burst(g);
    // 0.5 s of game time is 30 frames at full speed and 60 at half speed.
    const int frames = static_cast<int>(std::lround(0.5f / scale * 60));
    for (int i = 0; i < frames - 2; ++i) scene.Frame(1.0 / 60);
    EXPECT_TRUE(burst) << "gone early at time scale " << scale;
    for (int i = 0; i < 4; ++i) scene.Frame(1.0 / 60);
    EXPECT_FALSE(burst) << "still there at time scale " << scale;
  }
  Time::SetTimeScale(1);
}

TEST(DestorySelfTest, RefusesALifeTimeNoClockReaches) {
  const struct {
    float lifeTime;
    bool ok;
  } cases[] = {{0, true},
               {1.5f, true},
               {-0.1f, false},
               {std::numeric_limits<float>::quiet_NaN(), false},
               {std::numeric_limits<float>::infinity(), false}};
  for (const auto& c : cases) {
    DestorySelf d;
    d.lifeTime = c.lifeTime;
    EXPECT_EQ(d.CheckData().empty(), c.ok) << c.lifeTime;
  }
}

}  // namespace
}  // namespace swathe
