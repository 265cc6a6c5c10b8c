// The whole game, booted from the real assets: the menu after a race must
// look like the menu at launch, with the track, the vehicle and its driver in
// view. The race runs without drawing (fast); the renderer joins for the
// picture at the end.
#include <gtest/gtest.h>

#include <cmath>

#include "app/App.hpp"
#include "app/Bot.hpp"
#include "app/Components.hpp"
#include "core/GameManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/base/Screen.hpp"
#include "platform/input/Input.hpp"
#include "platform/render/Camera.hpp"
#include "platform/render/RenderContext.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/render/Screenshot.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UiSystem.hpp"
#include "support/TempDir.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe::test {
namespace {

constexpr int kWidth = 640, kHeight = 360;

// One hidden window for the whole process (see ScreenShapesTest for why).
RenderContext* Context() {
  static RenderContext* ctx = [] {
    ContextOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.visible = false;
    o.resizable = false;
    o.samples = 0;
    std::string error;
    RenderContext* c = RenderContext::Create(o, error).release();
    EXPECT_TRUE(c) << error;
    return c;
  }();
  return ctx;
}

struct View {
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
  float fov = 0;
  Vec2 vehicle{0}, driver{0};  // viewport points, 0..1 from the bottom left
  float vehicleDepth = 0, driverDepth = 0;
  bool driverShown = false;
  Image image;
};

enum class Ending { Won, Lost };

class MenuAfterRace : public ::testing::TestWithParam<Ending> {
 protected:
  void SetUp() override {
    Audio::PreferSilentDevice();
    ctx = Context();
    ASSERT_TRUE(ctx);
    ctx->MakeCurrent();
    ctx->UpdateScreen();
    RegisterRenderComponents();
  }
  void TearDown() override {
    game.reset();
    Store::SetMain(nullptr);
  }

  void Boot(const TempDir& data) {
    Options o;
    o.mode = RunMode::Screenshot;
    o.dataDir = data.path();
    o.assetsDir = SWATHE_TEST_ASSETS;
    std::string error;
    game = Game::Boot(o, error);
    ASSERT_TRUE(game) << error;
  }
  GameManager& gm() { return *GameManager::Instance; }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) game->Frame(1.0 / 60);
  }
  void RunUntilLoaded() {
    for (int i = 0; i < 600 && !(GameManager::Instance && gm().isLoaded); ++i) Run(1);
    ASSERT_TRUE(GameManager::Instance.Get() && gm().isLoaded);
    Run(60);  // the loading cover fades out
  }

  // Draws one more frame and reads what the camera shows.
  View Look() {
    View v;
    Renderer* renderer = game->scene().AddSystem<Renderer>(game->scene());
    EXPECT_TRUE(renderer->ok());
    UseTrackForShadows(*renderer);
    Run(1);
    Camera* cam = Camera::main();
    EXPECT_TRUE(cam);
    PlayerController* player = gm().mPlayer.Get();
    EXPECT_TRUE(player);
    if (!cam || !player) return v;
    const float aspect = static_cast<float>(Screen::width()) / Screen::height();
    v.position = cam->transform().position();
    v.rotation = cam->transform().rotation();
    v.fov = cam->fieldOfView;
    const Vec3 car = cam->WorldToViewportPoint(player->transform().position(), aspect);
    v.vehicle = Vec2(car.x, car.y);
    v.vehicleDepth = car.z;
    if (GameObject* driver = player->playerModel.Get()) {
      const Vec3 d = cam->WorldToViewportPoint(driver->transform().position(), aspect);
      v.driver = Vec2(d.x, d.y);
      v.driverDepth = d.z;
      v.driverShown = driver->activeInHierarchy();
    }
    v.image = ReadFramebuffer(Screen::width(), Screen::height());
    return v;
  }

  // Mean colour of a small square around a viewport point.
  static Vec3 Patch(const Image& img, Vec2 viewport) {
    const int cx = static_cast<int>(viewport.x * img.width);
    const int cy = static_cast<int>((1 - viewport.y) * img.height);
    Vec3 sum(0);
    int n = 0;
    for (int y = cy - 4; y <= cy + 4; ++y) {
      for (int x = cx - 4; x <= cx + 4; ++x) {
        if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
        const uint8_t* q = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
        sum += Vec3(q[0], q[1], q[2]);
        ++n;
      }
    }
    return n ? sum / static_cast<float>(n) : Vec3(-1000);
  }

  static bool OnScreen(Vec2 p, float depth) {
    return depth > 0 && p.x > 0.05f && p.x < 0.95f && p.y > 0.05f && p.y < 0.95f;
  }

  RenderContext* ctx = nullptr;
  std::unique_ptr<Game> game;
};

TEST_P(MenuAfterRace, LooksLikeTheMenuAtLaunch) {
  View launch;
  {
    TempDir data;
    Boot(data);
    RunUntilLoaded();
    launch = Look();
    game.reset();
    Store::SetMain(nullptr);
  }
  ASSERT_TRUE(OnScreen(launch.vehicle, launch.vehicleDepth));
  ASSERT_TRUE(OnScreen(launch.driver, launch.driverDepth));

  TempDir data;
  Boot(data);
  RunUntilLoaded();
  ASSERT_TRUE(Ui::TapButton(game->scene(), "ButtonStartGame"));
  Bot bot;
  for (int i = 0; i < 60 * 60 && gm().lastResult() < 0; ++i) {
    // Lost: no steering, the vehicle runs into the first hazard on its line.
    if (GetParam() == Ending::Won) Input::InjectAxis("Horizontal", bot.Steer(*game));
    Run(1);
  }
  Input::InjectAxis("Horizontal", 0);
  ASSERT_EQ(gm().lastResult(), GetParam() == Ending::Won ? 1 : 0);
  Run(60);
  ASSERT_TRUE(Ui::TapButton(game->scene(), "ButtonReStart"));
  Run(90);
  ASSERT_EQ(gm().mGameState, E_GameState::ReadyGame);
  const View menu = Look();

  // The camera is back on the authored view...
  EXPECT_LT(glm::length(menu.position - launch.position), 0.05f);
  EXPECT_GT(std::abs(glm::dot(menu.rotation, launch.rotation)), 0.9999f);
  EXPECT_NEAR(menu.fov, launch.fov, 0.01f);
  // ...with the new vehicle and its seated driver where they were at launch...
  EXPECT_TRUE(OnScreen(menu.vehicle, menu.vehicleDepth));
  EXPECT_TRUE(OnScreen(menu.driver, menu.driverDepth));
  EXPECT_TRUE(menu.driverShown);
  EXPECT_LT(glm::length(menu.vehicle - launch.vehicle), 0.02f);
  // ...and drawn there: the picture under them matches the launch picture.
  for (Vec2 p : {launch.vehicle, launch.driver}) {
    const Vec3 a = Patch(launch.image, p), b = Patch(menu.image, p);
    EXPECT_LT(glm::length(a - b), 40.0f) << "at " << p.x << ", " << p.y;
  }
  if (const char* dir = std::getenv("SWATHE_SHOT_DIR")) {
    std::string error;
    const std::string name = GetParam() == Ending::Won ? "won" : "lost";
    if (std::FILE* f = OpenScreenshotFile(std::string(dir) + "/menu_after_" + name + ".png", error))
      WritePng(f, menu.image, error);
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, MenuAfterRace, ::testing::Values(Ending::Won, Ending::Lost),
                         [](const ::testing::TestParamInfo<Ending>& p) {
                           return std::string(p.param == Ending::Won ? "Won" : "Lost");
                         });

}  // namespace
}  // namespace swathe::test
