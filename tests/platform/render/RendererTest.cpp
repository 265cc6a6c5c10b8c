// The GL renderer read back through SDL's offscreen driver: where objects
// land on screen, the sky and fog colours, instancing and culling counts,
// blob shadows, trails, overlay passes and PNG screenshots; and the render
// demo templates, which show everything it does in one scene.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TestMeshes.hpp"
#include "platform/render/Animator.hpp"
#include "platform/render/BlobShadow.hpp"
#include "platform/render/Gl.hpp"
#include "platform/render/Meshes.hpp"
#include "platform/render/Overlay.hpp"
#include "platform/render/ParticleSystem.hpp"
#include "platform/render/PauseOverlay.hpp"
#include "platform/render/TrailRenderer.hpp"
#include "platform/scene/Template.hpp"
#include "support/GlFixture.hpp"
#include "support/TempDir.hpp"

namespace swathe {
namespace {

using test::GlTest;
using test::Near;
using test::Rgb;

const Color kRed{1, 0, 0, 1};
const Rgb kRedPx{255, 0, 0};
// Where a point 3 right and 10 ahead of a level 60-degree 16:9 camera lands.
const float kRightOfCentre =
    0.5f + 0.5f * (3 / 10.0f) / (std::tan(glm::radians(30.0f)) * 16 / 9.0f);

class RenderTest : public GlTest {};

// The world is left-handed (x right, y up, z forward): a camera looking down
// +z must show +x on the right and +y at the top.
TEST_F(RenderTest, ObjectsLandWhereALeftHandedCameraSeesThem) {
  AddTestSettings(100, 200);
  AddCamera({0, 0, 0});
  struct Case {
    Vec3 position;
    float fx, fy;  // where on screen its centre must appear (0,0 top left)
  };
  const Case cases[] = {
      {{3, 0, 10}, kRightOfCentre, 0.5f},
      {{-3, 0, 10}, 1 - kRightOfCentre, 0.5f},
      {{0, 3, 10}, 0.5f, 0.5f - 0.5f * (3 / 10.0f) / std::tan(glm::radians(30.0f))},
  };
  for (const Case& c : cases) {
    MeshRenderer* box = AddMesh("box", c.position, kRed);
    const Image img = Shot();
    EXPECT_TRUE(Near(At(img, c.fx, c.fy), kRedPx))
        << "box at x=" << c.position.x << " y=" << c.position.y << " shows " << At(img, c.fx, c.fy);
    // The mirrored spot shows sky, not the box.
    EXPECT_FALSE(Near(At(img, 1 - c.fx, 1 - c.fy), kRedPx));
    scene->DestroyImmediate(box->gameObject());
  }
}

TEST_F(RenderTest, ObjectBehindTheCameraIsCulledAndNotDrawn) {
  AddTestSettings();
  AddCamera({0, 0, 0});
  AddMesh("box", {0, 0, -10}, kRed);
  const Image img = Shot();
  EXPECT_EQ(renderer->stats().culled, 1);
  EXPECT_EQ(renderer->stats().meshInstances, 0);
  EXPECT_FALSE(Near(At(img, 0.5f, 0.5f), kRedPx));
}

TEST_F(RenderTest, SkyIsAGradientFromHorizonToTopAndBottom) {
  AddTestSettings();
  AddCamera({0, 0, 0});
  const Image img = Shot();
  // Looking level, the middle row is the horizon colour (white here).
  EXPECT_TRUE(Near(At(img, 0.5f, 0.5f), {255, 255, 255}, 10)) << At(img, 0.5f, 0.5f);
  const Rgb top = At(img, 0.5f, 0.0f);
  const Rgb bottom = At(img, 0.5f, 0.999f);
  EXPECT_GT(top.b, 200);
  EXPECT_LT(top.r, 200);  // toward the blue zenith
  EXPECT_GT(bottom.g, 200);
  EXPECT_LT(bottom.r, 200);  // toward the green ground colour
}

TEST_F(RenderTest, FogBlendsDistantObjectsIntoTheSky) {
  AddTestSettings(10, 30);
  AddCamera({0, 0, 0});
  MeshRenderer* box = AddMesh("box", {0, 0, 5}, kRed, true, {0.5f, 0.5f, 0.5f});
  // Near: pure colour.
  EXPECT_TRUE(Near(At(Shot(), 0.5f, 0.5f), kRedPx)) << At(Shot(), 0.5f, 0.5f);
  // Halfway through the fog: a blend of red and the white horizon.
  box->transform().SetLocalPosition({0, 0, 20});
  box->transform().SetLocalScale({3, 3, 1});
  Rgb mid = At(Shot(), 0.5f, 0.5f);
  EXPECT_GE(mid.r, 250);
  EXPECT_GT(mid.g, 70);
  EXPECT_LT(mid.g, 190);
  EXPECT_NEAR(mid.g, mid.b, 3);
  // Past the fog's end: nothing but sky.
  box->transform().SetLocalPosition({0, 0, 40});
  box->transform().SetLocalScale({6, 6, 1});
  EXPECT_TRUE(Near(At(Shot(), 0.5f, 0.5f), {255, 255, 255}, 4)) << At(Shot(), 0.5f, 0.5f);
}

TEST_F(RenderTest, SolidBackgroundWhenTheCameraClearsToAColour) {
  Camera* cam = AddCamera({0, 0, 0});
  cam->clear = CameraClear::Color;
  cam->background = {0.2f, 0.4f, 0.6f, 1};
  const Image img = Shot();
  for (float fy : {0.0f, 0.5f, 0.99f})
    EXPECT_TRUE(Near(At(img, 0.5f, fy), {51, 102, 153}, 2)) << At(img, 0.5f, fy);
}

TEST_F(RenderTest, LitFacesFollowTheLight) {
  RenderSettings* s = AddTestSettings(100, 200);
  s->look.lightDirection = {0, -1, 0};  // straight down: tops bright, sides ambient only
  s->look.ambientSky = {0.3f, 0.3f, 0.3f, 1};
  s->look.ambientGround = {0.3f, 0.3f, 0.3f, 1};
  s->look.lightIntensity = 0.6f;
  s->look.lightColor = {1, 1, 1, 1};
  // Looking down at a box from above and in front: its top and front faces both show.
  AddCamera({0, 4, -4}, {45, 0, 0});
  AddMesh("box", {0, 0, 0}, {1, 1, 1, 1}, false, {2, 2, 2});
  const Image img = Shot();
  const Rgb top = At(img, 0.5f, 0.4f);
  const Rgb front = At(img, 0.5f, 0.62f);
  EXPECT_TRUE(Near(top, {230, 230, 230}, 8)) << top;   // 0.3 ambient + 0.6 light
  EXPECT_TRUE(Near(front, {77, 77, 77}, 8)) << front;  // ambient only
}

TEST_F(RenderTest, MovedObjectIsDrawnAtItsNewPlace) {
  AddTestSettings(100, 200);
  AddCamera({0, 0, 0});
  MeshRenderer* box = AddMesh("box", {3, 0, 10}, kRed);
  EXPECT_TRUE(Near(At(Shot(), kRightOfCentre, 0.5f), kRedPx));
  // A parent move must reach the child's cached pose too.
  GameObject* parent = scene->CreateObject("Parent");
  box->gameObject()->SetParent(parent, true);
  parent->transform().SetLocalPosition({-6, 0, 0});
  const Image img = Shot();
  EXPECT_TRUE(Near(At(img, 1 - kRightOfCentre, 0.5f), kRedPx)) << At(img, 1 - kRightOfCentre, 0.5f);
  EXPECT_FALSE(Near(At(img, kRightOfCentre, 0.5f), kRedPx));
}

TEST_F(RenderTest, InstanceDataIsSentAgainOnlyForMeshesThatChanged) {
  AddTestSettings(100, 200);
  Camera* cam = AddCamera({0, 0, 0});
  MeshRenderer* box = AddMesh("box", {3, 0, 10}, kRed);
  AddMesh("sphere", {-3, 0, 10}, {0, 0, 1, 1});
  Frame();
  EXPECT_EQ(renderer->stats().uploads, 2);
  // The camera turning a little changes nothing that was drawn.
  cam->transform().SetLocalEulerAngles({0, 1, 0});
  Frame();
  EXPECT_EQ(renderer->stats().uploads, 0);
  EXPECT_EQ(renderer->stats().meshInstances, 2);
  // A recoloured box: its mesh only, and the new colour shows.
  cam->transform().SetLocalEulerAngles({0, 0, 0});
  box->SetColor({0, 1, 0, 1});
  Image img = Shot();
  EXPECT_TRUE(Near(At(img, kRightOfCentre, 0.5f), {0, 255, 0})) << At(img, kRightOfCentre, 0.5f);
  Frame();
  EXPECT_EQ(renderer->stats().uploads, 0);
  // Turning away culls the box, turning back brings it back.
  cam->transform().SetLocalEulerAngles({0, -90, 0});
  Frame();
  EXPECT_EQ(renderer->stats().meshInstances, 0);
  EXPECT_EQ(renderer->stats().culled, 2);
  cam->transform().SetLocalEulerAngles({0, 0, 0});
  img = Shot();
  EXPECT_EQ(renderer->stats().meshInstances, 2);
  EXPECT_EQ(renderer->stats().uploads, 2);
  EXPECT_TRUE(Near(At(img, kRightOfCentre, 0.5f), {0, 255, 0}));
  // Renderers that come and go (crops cut every frame) send their own mesh again, not the others.
  GameObject* ball = scene->CreateObject("ball");
  ball->SetActive(false);  // woken with its fields set, as a copy from a template is
  ball->transform().SetLocalPosition({-3, 1.5f, 10});
  MeshRenderer* second = ball->AddComponent<MeshRenderer>();
  second->mesh = "sphere";
  ball->SetActive(true);
  Frame();
  EXPECT_EQ(renderer->stats().uploads, 1);
  EXPECT_EQ(renderer->stats().meshInstances, 3);
  second->gameObject()->SetActive(false);
  Frame();
  EXPECT_EQ(renderer->stats().uploads, 1);
  EXPECT_EQ(renderer->stats().meshInstances, 2);
  scene->Destroy(box->gameObject());
  Frame();  // the removal lands at the end of this frame
  img = Shot();
  EXPECT_EQ(renderer->stats().uploads, 0);  // the box's set is empty: nothing to send
  EXPECT_EQ(renderer->stats().meshInstances, 1);
  EXPECT_FALSE(Near(At(img, kRightOfCentre, 0.5f), {0, 255, 0}));
}

struct BatchCase {
  const char* name;
  int boxes, cylinders, behind, inactive;
  int batches, drawn, culled;
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class BatchTest : public GlTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchTest, ObjectsSharingAMeshAreOneDrawCallABlock) {
  const BatchCase& c = GetParam();
  AddCamera({0, 0, 0});
  int made = 0;
  auto place = [&](const char* mesh, float z) {
    // Different colours must not split a batch.
    const float k = static_cast<float>(made % 7) / 7.0f;
    MeshRenderer* m =
        AddMesh(mesh, {(made % 10) - 4.5f, (made / 10 % 6) - 2.5f, z}, {k, 1 - k, 0.5f, 1});
    ++made;
    return m;
  };
  for (int i = 0; i < c.boxes; ++i) place("box", 20);
  for (int i = 0; i < c.cylinders; ++i) place("cylinder", 20);
  for (int i = 0; i < c.behind; ++i) place("box", -20);
  for (int i = 0; i < c.inactive; ++i) place("box", 20)->gameObject()->SetActive(false);
  Frame();
  const RenderStats& s = renderer->stats();
  EXPECT_EQ(s.batches, c.batches);
  EXPECT_EQ(s.meshInstances, c.drawn);
  EXPECT_EQ(s.culled, c.culled);
  // The mesh batches plus the sky.
  EXPECT_EQ(s.drawCalls, c.batches + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, BatchTest,
    ::testing::Values(BatchCase{"one", 1, 0, 0, 0, 1, 1, 0},
                      BatchCase{"fiftyBoxes", 50, 0, 0, 0, 1, 50, 0},
                      BatchCase{"twoMeshes", 30, 20, 0, 0, 2, 50, 0},
                      BatchCase{"someBehind", 10, 0, 5, 0, 1, 10, 5},
                      BatchCase{"allBehind", 0, 0, 8, 0, 0, 0, 8},
                      BatchCase{"inactiveLeaveTheList", 10, 0, 0, 4, 1, 10, 0},
                      // A draw takes a block of 256 instances at most.
                      BatchCase{"oneFullBlock", 256, 0, 0, 0, 1, 256, 0},
                      BatchCase{"pastOneBlock", 257, 0, 0, 0, 2, 257, 0},
                      BatchCase{"threeBlocksAndAMesh", 600, 5, 0, 0, 4, 605, 0}),
    [](const ::testing::TestParamInfo<BatchCase>& p) { return std::string(p.param.name); });

// Past the first block of instances a mesh draws again from the next block:
// each instance there must still land where it is, in its own colour, also
// when the mesh's set grew from one to hundreds between two frames.
TEST_F(RenderTest, InstancesPastTheFirstBlockDrawWhereTheyAreInTheirColour) {
  AddTestSettings(100, 200);
  AddCamera({0, 0, 0});
  const Color kBlue{0, 0, 1, 1};
  AddMesh("box", {0, 3, 10}, kBlue);
  EXPECT_TRUE(
      Near(At(Shot(), 0.5f, 0.5f - 0.5f * 0.3f / std::tan(glm::radians(30.0f))), {0, 0, 255}));
  // 1 + 299 red on the left, then the 301st (the second block's 45th) blue on the right.
  for (int i = 0; i < 299; ++i) AddMesh("box", {-3, 0, 10}, kRed);
  AddMesh("box", {3, 0, 10}, kBlue);
  const Image img = Shot();
  EXPECT_EQ(renderer->stats().meshInstances, 301);
  EXPECT_EQ(renderer->stats().batches, 2);
  EXPECT_TRUE(Near(At(img, kRightOfCentre, 0.5f), {0, 0, 255})) << At(img, kRightOfCentre, 0.5f);
  EXPECT_TRUE(Near(At(img, 1 - kRightOfCentre, 0.5f), kRedPx)) << At(img, 1 - kRightOfCentre, 0.5f);
  EXPECT_TRUE(Near(At(img, 0.5f, 0.5f - 0.5f * 0.3f / std::tan(glm::radians(30.0f))), {0, 0, 255}));
}

TEST_F(RenderTest, EveryMeshNameDrawsSomething) {
  AddTestSettings(100, 200);
  // From above and in front, so flat meshes (the plane) show too.
  AddCamera({0, 1.6f, -2.2f}, {35, 0, 0});
  // The primitives, and the meshes this test program registered.
  const std::vector<std::string> names = MeshLibrary::Names();
  ASSERT_EQ(names.size(), 6u + std::size(test::kTestMeshes) + 1u);
  const Image sky = Shot();
  for (const std::string& name : names) {
    const MeshData& data = MeshLibrary::Get(MeshLibrary::Find(name));
    EXPECT_EQ(data.vertices.size() % 3, 0u) << name;
    EXPECT_GT(data.boundsRadius, 0.2f) << name;
    MeshRenderer* m = AddMesh(name.c_str(), -data.boundsCenter, {1, 1, 1, 1}, false);
    const Image img = Shot();
    int covered = 0;
    for (size_t i = 0; i < img.rgba.size(); i += 4)
      covered +=
          std::abs(img.rgba[i] - sky.rgba[i]) + std::abs(img.rgba[i + 1] - sky.rgba[i + 1]) > 30;
    EXPECT_GT(covered, 300) << name << " covers too few pixels";
    scene->DestroyImmediate(m->gameObject());
  }
}

TEST_F(RenderTest, UnknownMeshIsReportedOnceAndDrawsNothing) {
  AddCamera({0, 0, 0});
  AddMesh("teapot", {0, 0, 5}, kRed);
  AddMesh("teapot", {1, 0, 5}, kRed);
  Frame();
  EXPECT_EQ(Log::Count("MeshRenderer: no mesh named \"teapot\""), 1u);
  EXPECT_EQ(renderer->stats().meshInstances, 0);
}

TEST_F(RenderTest, BlobShadowDarkensTheGroundBelowItsObject) {
  RenderSettings* s = AddTestSettings(100, 200);
  s->look.shadowOpacity = 1;
  AddCamera({0, 6, -6}, {45, 0, 0});
  AddMesh("plane", {0, 0, 0}, {1, 1, 1, 1}, true, {40, 1, 40});
  GameObject* car = scene->CreateObject("Car");
  car->transform().SetLocalPosition({0, 0.5f, 0});
  BlobShadow* shadow = car->AddComponent<BlobShadow>();
  shadow->radius = 1.5f;
  shadow->groundOffset = 0.5f;
  const Image img = Shot();
  EXPECT_EQ(renderer->stats().shadows, 1);
  const Rgb under = At(img, 0.5f, 0.5f);
  const Rgb away = At(img, 0.1f, 0.5f);
  EXPECT_TRUE(Near(away, {255, 255, 255}, 3)) << away;
  EXPECT_LT(under.r, 160) << under;
  // With a ground probe that finds nothing, there is no shadow.
  renderer->SetGroundProbe([](const Vec3&, float, Vec3&, Vec3&) { return false; });
  Frame();
  EXPECT_EQ(renderer->stats().shadows, 0);
  // A probe hit fades the shadow with height.
  renderer->SetGroundProbe([](const Vec3& from, float, Vec3& point, Vec3& normal) {
    point = {from.x, 0, from.z};
    normal = kVecUp;
    return true;
  });
  const Rgb low = At(Shot(), 0.5f, 0.5f);
  car->transform().SetLocalPosition({0, 6, 0});
  const Rgb high = At(Shot(), 0.5f, 0.5f);
  EXPECT_LT(low.r, high.r);
}

TEST_F(RenderTest, TrailFollowsAMovingObjectAndRestartsWhenReenabled) {
  AddCamera({0, 2, -10});
  GameObject* g = scene->CreateObject("Runner");
  TrailRenderer* trail = g->AddComponent<TrailRenderer>();
  trail->time = 1.0f;
  for (int i = 0; i < 20; ++i) {
    g->transform().SetLocalPosition({static_cast<float>(i) * 0.25f, 0, 0});
    Frame();
  }
  EXPECT_GE(trail->pointCount(), 10u);
  EXPECT_GT(renderer->stats().trailSegments, 0);
  // Standing still for longer than the trail's time lets every point expire but the head.
  for (int i = 0; i < 90; ++i) Frame();
  EXPECT_LE(trail->pointCount(), 2u);
  g->SetActive(false);
  g->SetActive(true);
  EXPECT_EQ(trail->pointCount(), 0u);
}

class RecordingPass : public OverlayPass {
 public:
  void Draw(const FrameView& view) override {
    ++calls;
    last = view;
  }
  int calls = 0;
  FrameView last;
};

TEST_F(RenderTest, OverlayPassesSeeTheFrameView) {
  Camera* cam = AddCamera({1, 2, 3});
  RecordingPass pass;
  AddOverlayPass(&pass);
  AddOverlayPass(&pass);  // once only
  Frame();
  RemoveOverlayPass(&pass);
  Frame();
  EXPECT_EQ(pass.calls, 1);
  EXPECT_EQ(pass.last.width, test::kShotWidth);
  EXPECT_EQ(pass.last.height, test::kShotHeight);
  ASSERT_TRUE(pass.last.hasCamera);
  EXPECT_EQ(pass.last.cameraPosition, Vec3(1, 2, 3));
  // The matrices take a point in front of the camera to the middle of the screen.
  const Vec4 clip = pass.last.projection * pass.last.view * Vec4(1, 2, 13, 1);
  EXPECT_NEAR(clip.x / clip.w, 0, 1e-4);
  EXPECT_NEAR(clip.y / clip.w, 0, 1e-4);
  EXPECT_EQ(LastFrameView().cameraPosition, Vec3(1, 2, 3));
  // The viewport helper agrees with the renderer's matrices.
  const Vec3 vp = cam->WorldToViewportPoint({1, 2, 13}, 16.0f / 9.0f);
  EXPECT_NEAR(vp.x, 0.5f, 1e-4);
  EXPECT_NEAR(vp.z, 10, 1e-4);
}

TEST_F(RenderTest, NoCameraClearsAndStillRunsOverlays) {
  RecordingPass pass;
  AddOverlayPass(&pass);
  Frame();
  RemoveOverlayPass(&pass);
  EXPECT_EQ(pass.calls, 1);
  EXPECT_FALSE(pass.last.hasCamera);
}

TEST_F(RenderTest, PausedFrameIsRedrawnUnchangedUnderThePauseOverlay) {
  AddTestSettings(100, 200);
  AddCamera({0, 0, 0});
  MeshRenderer* box = AddMesh("box", {3, 0, 10}, kRed);
  GameObject* fx = scene->CreateObject("Fx");
  ParticleSystem* ps = fx->AddComponent<ParticleSystem>();
  ps->loop = true;
  ps->startLifetime = {5, 5};
  Frame();
  Frame();
  const int particles = ps->particleCount();
  const Image before = ReadFramebuffer(Screen::width(), Screen::height());
  // The paused runner redraws without running frames: nothing advances.
  renderer->Redraw();
  EXPECT_EQ(ps->particleCount(), particles);
  const Image again = ReadFramebuffer(Screen::width(), Screen::height());
  EXPECT_EQ(again.rgba, before.rgba);
  PauseOverlay overlay;
  overlay.Draw(Screen::width(), Screen::height());
  const Image paused = ReadFramebuffer(Screen::width(), Screen::height());
  // Dimmed everywhere, with white letters across the middle.
  const Rgb corner = At(paused, 0.02f, 0.02f);
  EXPECT_LT(corner.b, At(before, 0.02f, 0.02f).b - 40);
  int white = 0;
  for (int y = paused.height * 2 / 5; y < paused.height * 3 / 5; ++y)
    for (int x = 0; x < paused.width; ++x) {
      const uint8_t* p = &paused.rgba[(static_cast<size_t>(y) * paused.width + x) * 4];
      white += p[0] > 240 && p[1] > 240 && p[2] > 240;
    }
  EXPECT_GT(white, 100);
  EXPECT_TRUE(box->registered());
}

TEST_F(RenderTest, ScreenshotDecodesToTheDrawnImage) {
  AddTestSettings(100, 200);
  AddCamera({0, 0, 0});
  AddMesh("box", {3, 0, 10}, kRed);
  const Image img = Shot();
  test::TempDir dir;
  std::string error;
  ASSERT_TRUE(SavePng(dir / "shot.png", img, error)) << error;
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load((dir / "shot.png").c_str(), &w, &h, &n, 4);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, test::kShotWidth);
  EXPECT_EQ(h, test::kShotHeight);
  // Rows are top first: the sky's blue top stays at the top of the file.
  const unsigned char* topPx = px + (static_cast<size_t>(w) / 2) * 4;
  EXPECT_GT(topPx[2], 200);
  EXPECT_LT(topPx[0], 200);
  const unsigned char* right =
      px + (static_cast<size_t>(h / 2) * w + static_cast<size_t>(w * kRightOfCentre)) * 4;
  EXPECT_EQ(right[0], 255);
  EXPECT_EQ(right[1], 0);
  stbi_image_free(px);
}

TEST_F(RenderTest, ScreenshotToABadPathFailsWithAMessageAndNoFile) {
  test::TempDir dir;
  Image img;
  img.width = 2;
  img.height = 2;
  img.rgba.assign(16, 255);
  std::string error;
  EXPECT_FALSE(SavePng(dir / "missing" / "shot.png", img, error));
  EXPECT_NE(error.find("missing/shot.png"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(SavePng(dir.path(), img, error));
  EXPECT_NE(error.find("directory"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// The render demo templates (this folder's data/render_demo) load through the
// real template library and show everything the renderer does: instanced
// plants (the test meshes), a lit and fogged field,
// particles, trails, a blob shadow and an animated driver. Set
// SWATHE_RENDER_DEMO_PNG to a file name to keep the picture.
class DemoSceneTest : public test::GlTest {};

TEST_F(DemoSceneTest, DemoTemplatesRenderEveryKindOfThing) {
  RegisterRenderComponents();
  TemplateLibrary lib;
  const std::filesystem::path dir = std::filesystem::path(SWATHE_TEST_DIR) / "data" / "render_demo";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    auto err = lib.AddTemplateFile(entry.path());
    ASSERT_FALSE(err) << err->ToString();
  }
  auto err = lib.Link();
  ASSERT_FALSE(err) << err->ToString();
  const TemplateDef* demo = lib.Find("RenderDemo");
  ASSERT_NE(demo, nullptr);
  GameObject* root = scene->Instantiate(*demo);
  GameObject* driver = root->FindChild("Rig/Cutter/Driver");
  ASSERT_NE(driver, nullptr);
  Animator* anim = driver->GetComponent<Animator>();
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->currentState(), "MoveHand");
  const Quat armStart = driver->FindChild("ArmL")->transform().localRotation();

  for (int i = 0; i < 119; ++i) Frame();
  const Image img = Shot();
  const RenderStats& s = renderer->stats();
  EXPECT_GT(s.meshInstances, 2000);
  EXPECT_LE(s.drawCalls, 40);
  EXPECT_GT(s.particles, 50);
  EXPECT_GT(s.trailSegments, 4);
  EXPECT_EQ(s.shadows, 1);
  EXPECT_GT(AngleDegrees(armStart, driver->FindChild("ArmL")->transform().localRotation()), 5.0f);
  // The rig drove forward: the cutter is 8 units a second down the track.
  EXPECT_NEAR(root->FindChild("Rig")->transform().localPosition().z, 16, 0.5f);
  // Sky at the top, field at the bottom.
  const test::Rgb top = At(img, 0.5f, 0.02f);
  const test::Rgb bottom = At(img, 0.1f, 0.95f);
  EXPECT_GT(top.b, top.g);
  EXPECT_GT(bottom.g, bottom.r);
  EXPECT_GT(bottom.g, bottom.b);
  if (const char* keep = std::getenv("SWATHE_RENDER_DEMO_PNG")) {
    std::string error;
    EXPECT_TRUE(SavePng(keep, img, error)) << error;
  }
}

// The scene at a chosen quality: drawn into a target of its own size and
// samples, then filled into the window; the overlays (the UI) always draw
// into the window at its full size.
class SceneQualityTest : public GlTest {
 protected:
  void TearDown() override {
    Renderer::SetQuality({});
    GlTest::TearDown();
  }
  // A red box on a white sky, its edges slanting across the pixel grid.
  void SlantedBox() {
    AddTestSettings(100, 200);
    AddCamera({0, 0, 0});
    MeshRenderer* box = AddMesh("box", {0, 0, 6}, kRed, true, {2, 2, 2});
    box->transform().SetLocalEulerAngles({0, 0, 17});
  }
  // Pixels neither the box's red nor the sky's white: edge pixels in between.
  static int Blended(const Image& img) {
    int n = 0;
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
      const Rgb c{img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]};
      n += !Near(c, kRedPx, 12) && !Near(c, {255, 255, 255}, 12);
    }
    return n;
  }
  static double MeanDifference(const Image& a, const Image& b) {
    double sum = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(a.rgba[i] - b.rgba[i]);
    return sum / static_cast<double>(a.rgba.size());
  }
};

// A UI-like pass: a hard-edged rectangle from pixel 101 to 141 across and
// 51 to 91 up, in the window's own pixels.
struct SharpRectPass : OverlayPass {
  void Draw(const FrameView&) override {
    glEnable(GL_SCISSOR_TEST);
    glScissor(101, 51, 40, 40);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
};

TEST_F(SceneQualityTest, AtTheDefaultsTheSceneDrawsStraightIntoTheWindow) {
  SlantedBox();
  const Image img = Shot();
  const RenderStats& s = renderer->stats();
  EXPECT_FALSE(s.sceneTarget);
  EXPECT_EQ(s.sceneWidth, test::kShotWidth);
  EXPECT_EQ(s.sceneHeight, test::kShotHeight);
  EXPECT_EQ(s.sceneSamples, 0);
  EXPECT_TRUE(Near(At(img, 0.5f, 0.5f), kRedPx));
}

TEST_F(SceneQualityTest, RenderScaleDrawsASmallerSceneAndKeepsTheUiSharp) {
  SlantedBox();
  SharpRectPass ui;
  AddOverlayPass(&ui);
  const Image full = Shot();
  Renderer::SetQuality({0, 50});
  const Image half = Shot();
  RemoveOverlayPass(&ui);
  const RenderStats& s = renderer->stats();
  EXPECT_TRUE(s.sceneTarget);
  EXPECT_EQ(s.sceneWidth, test::kShotWidth / 2);
  EXPECT_EQ(s.sceneHeight, test::kShotHeight / 2);
  ASSERT_EQ(half.width, full.width) << "the window keeps its size";
  // The same picture, softer: close on average, the box where it was.
  EXPECT_LT(MeanDifference(full, half), 8.0);
  EXPECT_TRUE(Near(At(half, 0.5f, 0.5f), kRedPx));
  EXPECT_GT(Blended(half), Blended(full)) << "a scaled-up scene has wider edges";
  // The rectangle is exact to the window's pixel on all four sides, at an
  // odd pixel a half-size scene could not place an edge on.
  auto px = [&](int x, int yUp) {
    const int y = half.height - 1 - yUp;  // images read top down
    const uint8_t* p = &half.rgba[(static_cast<size_t>(y) * half.width + x) * 4];
    return Rgb{p[0], p[1], p[2]};
  };
  const Rgb blue{0, 0, 255};
  for (const auto& [x, y] : {std::pair{101, 70}, {140, 70}, {120, 51}, {120, 90}})
    EXPECT_TRUE(Near(px(x, y), blue, 0)) << x << "," << y << " " << px(x, y);
  for (const auto& [x, y] : {std::pair{100, 70}, {141, 70}, {120, 50}, {120, 91}})
    EXPECT_FALSE(Near(px(x, y), blue, 60)) << x << "," << y << " " << px(x, y);
}

TEST_F(SceneQualityTest, MultisamplingSmoothsTheEdgesOfTheSameScene) {
  SlantedBox();
  const Image plain = Shot();
  Renderer::SetQuality({4, 100});
  const Image smooth = Shot();
  const RenderStats& s = renderer->stats();
  ASSERT_TRUE(s.sceneTarget);
  EXPECT_EQ(s.sceneSamples, 4);
  EXPECT_EQ(s.sceneWidth, test::kShotWidth);
  EXPECT_LT(MeanDifference(plain, smooth), 3.0);
  EXPECT_GT(Blended(smooth), Blended(plain) + 20);
  // Back to the defaults: the target goes and the picture is the plain one again.
  Renderer::SetQuality({});
  const Image again = Shot();
  EXPECT_FALSE(renderer->stats().sceneTarget);
  EXPECT_EQ(again.rgba, plain.rgba);
}

TEST_F(SceneQualityTest, QualityValuesAreKeptInRange) {
  const struct {
    SceneQuality in;
    int samples, scale;
  } cases[] = {{{-4, 20}, 0, 50}, {{64, 140}, 16, 100}, {{2, 73}, 2, 73}};
  for (const auto& c : cases) {
    Renderer::SetQuality(c.in);
    EXPECT_EQ(Renderer::Quality().samples, c.samples);
    EXPECT_EQ(Renderer::Quality().scalePercent, c.scale);
  }
}

}  // namespace
}  // namespace swathe

#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
