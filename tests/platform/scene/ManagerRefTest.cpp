/*
 * Checks that a static ManagerRef follows the last manager woken and reads as null once that
 * manager is gone, whether it was destroyed at a frame's end or along with its scene. The ref is
 * static, so it outlives both test scenes.
 */
#include <gtest/gtest.h>

#include "platform/scene/ManagerRef.hpp"
#include "platform/scene/Scene.hpp"

namespace swathe {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// A manager as the game writes one: it takes the ref in Awake and never clears it.
class Manager : public Component {
 public:
  static ManagerRef<Manager> Instance;
  void Awake() override { Instance = this; }
};
ManagerRef<Manager> Manager::Instance;

TEST(ManagerRefTest, ReadsAsNoneOnceItsManagerGoesAndAnOlderOneNeverClearsANewer) {
  Scene scene;
  GameObject* first = scene.CreateObject("first");
  Manager* older = first->AddComponent<Manager>();
  ASSERT_EQ(Manager::Instance.Get(), older);
  // The object is active, so Awake has already run when AddComponent returns and the ref has moved
  // on.
  Manager* newer = scene.CreateObject("second")->AddComponent<Manager>();
  ASSERT_EQ(Manager::Instance.Get(), newer) << "the last one woken takes over";

  scene.Destroy(first);
  scene.Frame(kFrame);
  EXPECT_EQ(Manager::Instance.Get(), newer) << "an older manager going leaves the newer one";

  scene.Destroy(newer->gameObject());
  EXPECT_EQ(Manager::Instance.Get(), newer) << "destruction waits for the end of the frame";
  scene.Frame(kFrame);
  EXPECT_EQ(Manager::Instance.Get(), nullptr);
  EXPECT_FALSE(Manager::Instance);
}

TEST(ManagerRefTest, AManagerOfASceneThatIsTornDownReadsAsNone) {
  {
    Scene scene;
    // No frame runs here, so tearing down the scene must by itself make the ref read as none.
    scene.CreateObject("m")->AddComponent<Manager>();
    ASSERT_TRUE(Manager::Instance);
  }
  EXPECT_FALSE(Manager::Instance) << "no pointer into a freed scene";
}

}  // namespace
}  // namespace swathe
