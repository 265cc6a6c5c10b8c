// The opponents' driving, contacts and slow motion, on the small race world:
// real physics, the real frame loop, opponents made through the roster.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/PrefabManager.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/render/ParticleSystem.hpp"
#include "platform/scene/Time.hpp"
#include "support/RaceFixture.hpp"
#include "vehicles/AIController.hpp"
#include "vehicles/PlayerAIManager.hpp"

namespace swathe {
namespace {

constexpr float kStep = 1.0f / 60;

TEST(AIControllerFan, EachRayAddsItsShareAndEqualSidesCancel) {
  constexpr float W = 10, T = 10, S = 3;
  constexpr float no = -1;
  struct Case {
    const char* what;
    float d[6];  // wide right, wide left, tight right, tight left, side right, side left
    float expected;
  };
  const Case cases[] = {
      {"no hit keeps the line", {no, no, no, no, no, no}, 0},
      {"tight right at 0", {no, no, 0, no, no, no}, -1},
      {"tight right at its full length", {no, no, T, no, no, no}, 0},
      {"tight left half way", {no, no, no, T / 2, no, no}, 0.5f},
      {"wide right at 0", {0, no, no, no, no, no}, -0.5f},
      {"wide left at a quarter", {no, W / 4, no, no, no, no}, 0.375f},
      {"side right a third of the way", {no, no, no, no, S / 3, no}, -2.0f / 3},
      {"equal side hits cancel", {no, no, no, no, 1.2f, 1.2f}, 0},
      {"equal wide and tight hits cancel", {4, 4, 6, 6, no, no}, 0},
      {"near right outweighs far left", {no, no, 2, 8, no, no}, -0.8f + 0.2f},
      {"beyond the length counts as far", {no, no, 2 * T, no, no, no}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(AIController::FanInput(c.d, W, T, S), c.expected, 1e-6f) << c.what;
  }
  const float sides[6] = {no, no, no, no, 0.7f, 0.7f};
  EXPECT_EQ(AIController::FanInput(sides, W, T, S), 0.0f) << "exactly zero: no sidestep";
}

// Opponents of five kinds (named by their index), a roster at the world's
// origin so positions relative to it are world positions, and a hurt effect.
class AIControllerTest : public test::RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    Add("Hurt", R"({"components": [{"type": "ParticleSystem", "playOnAwake": true}]})");
    Add("Dying", R"({"components": [{"type": "Rigidbody", "mass": 0.6},
        {"type": "BoxCollider", "size": [0.4, 0.4, 0.4]},
        {"type": "Animator", "states": [{"name": "Die"}]}]})");
    for (int i = 0; i < 5; ++i) Add("Rival" + std::to_string(i), RivalJson(false));
    prefabFields = R"("AI": ["Rival0", "Rival1", "Rival2", "Rival3", "Rival4"],
                      "effectHurt": "Hurt",)";
  }
  // Gravity off unless asked: the driving rules then move it exactly.
  static std::string RivalJson(bool gravity) {
    return R"({"tag": "AIPlayer", "layer": "Vehicle", "components": [
        {"type": "Rigidbody", "mass": 3, "useGravity": )" +
           std::string(gravity ? "true" : "false") + R"(, "freezeRotationX": true,
         "freezeRotationY": true, "freezeRotationZ": true},
        {"type": "BoxCollider", "size": [1.6, 1, 2.2], "center": [0, 0.5, 0]},
        {"type": "AIController", "gears": ".", "playerModel": "Driver", "PlayerPrefab": "Dying",
         "mCarLayers": ["Vehicle"]}],
      "children": [
        {"name": "Driver", "position": [0, 0.9, 0], "components": [{"type": "Animator",
           "states": [{"name": "OnChair"}, {"name": "MoveHand"}]}]},
        {"name": "Hit", "position": [0, 0.45, 0.3],
         "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 1.1, 3]}]}]})";
  }
  void LoadRace(const std::string& extra = "") {
    // High above the track: the opponents wait out of the way until a test places them.
    Load(
        R"(, {"name": "Roster", "position": [0, 30, 0], "components": [{"type": "PlayerAIManager"}]},
        {"name": "TestWall", "tag": "Fence", "position": [300, 0, 0],
         "components": [{"type": "BoxCollider", "size": [1, 1, 1]}]},
        {"name": "TestPad", "tag": "AddSpeed", "position": [310, 0, 0],
         "components": [{"type": "BoxCollider", "size": [1, 1, 1]}]})" +
        extra);
    UntilLoaded();
  }
  PlayerAIManager& roster() { return *PlayerAIManager::Instance; }
  AIController& Rival(size_t i) { return *roster().playerAIs.at(i); }
  Collider& ColliderOf(const char* name) {
    Collider* c = scene->Find(name)->GetComponent<Collider>();
    EXPECT_TRUE(c) << name;
    return *c;
  }
  Collider& PlayerBox() { return *player().GetComponent<BoxCollider>(); }
  // A running race in which opponent 0 drives, far from everything else.
  AIController& LoneRunner(const Vec3& at) {
    gm().mGameState = E_GameState::RunGame;
    AIController& ai = Rival(0);
    ai.transform().SetPosition(at);
    ai.GetComponent<Rigidbody>()->SetVelocity(Vec3(0));
    ai.StartRunAI();
    return ai;
  }
};

TEST_F(AIControllerTest, DrivesAt21AndAt10WhileFarAheadExceptInTheStartZone) {
  LoadRace();
  gm().mPlayer = nullptr;  // no catch-up: IsThanPlayer stays as set
  struct Case {
    float z;
    bool ahead;
    float rate;
  };
  const Case cases[] = {{-10, false, 21}, {0, true, 21}, {40, true, 10}, {40, false, 21}};
  for (const Case& c : cases) {
    AIController& ai = LoneRunner({200, 50, c.z});
    ai.IsThanPlayer = c.ahead;
    Frames(30);
    const Vec3 p = ai.transform().position();
    EXPECT_NEAR(p.z - c.z, c.rate * 30 * kStep, 1e-3f) << "z " << c.z << " ahead " << c.ahead;
    EXPECT_FLOAT_EQ(p.x, 200) << "nothing in the fan: no sidestep";
  }
}

TEST_F(AIControllerTest, WaitsForTheRaceAndStopsOnlyWhenCrashed) {
  LoadRace();
  AIController& ai = Rival(0);
  ai.transform().SetPosition({200, 50, 40});
  ai.StartRunAI();  // started, but the game is still in ReadyGame
  Frames(20);
  EXPECT_FLOAT_EQ(ai.transform().position().z, 40);
  gm().mPlayer = nullptr;
  gm().mGameState = E_GameState::OverGame;  // after the race they keep driving
  Frames(20);
  EXPECT_NEAR(ai.transform().position().z, 40 + 21 * 20 * kStep, 1e-3f);
  ai.SetAIOver();
  const float z = ai.transform().position().z;
  Frames(20);
  EXPECT_LE(ai.transform().position().z, z) << "no more driving; the crash throws it back";
}

TEST_F(AIControllerTest, FallingFarBehindPutsItBackJustBehindThePlayer) {
  LoadRace();
  Frames(30);  // the player settles at its start and stands there
  gm().mGameState = E_GameState::RunGame;
  const Vec3 pl = player().transform().position();
  AIController& ai = LoneRunner(pl + Vec3(0, 0, -31));
  std::set<int> seen;
  int putBackAgain = 0;
  for (int trial = 0; trial < 150; ++trial) {
    ai.transform().SetPosition({pl.x, pl.y, pl.z - 31});
    ai.IsThanPlayer = true;
    Frames(1);
    const Vec3 p = ai.transform().position();
    const float behind = pl.z - (p.z - 21 * kStep);
    const int k = static_cast<int>(std::lround(behind / 5));
    ASSERT_NEAR(behind, 5.0f * k, 1e-3f);
    ASSERT_GE(k, 1);
    ASSERT_LE(k, 9);
    EXPECT_NEAR(p.y, pl.y + 5, 1e-3f);
    EXPECT_FALSE(ai.IsThanPlayer);
    seen.insert(k);
    // 35 to 45 behind is still more than 30 behind: the next step puts it back
    // again (possibly to the same place), and 5 to 30 behind it just drives on.
    Frames(1);
    const float behind2 = pl.z - (ai.transform().position().z - 21 * kStep);
    const bool again = std::abs(behind2 - 5 * std::lround(behind2 / 5)) < 1e-3f;
    EXPECT_EQ(again, k >= 7) << "k " << k;
    putBackAgain += again;
  }
  EXPECT_EQ(seen.size(), 9u) << "k is drawn from 1 to 9";
  EXPECT_GT(putBackAgain, 0);

  ai.transform().SetPosition(pl + Vec3(0, 0, 20.5f));
  Frames(1);
  EXPECT_TRUE(ai.IsThanPlayer) << "more than 20 ahead";
}

TEST_F(AIControllerTest, SidestepsAwayFromWhatTheFanSees) {
  // A car-layer block just ahead and to the right of a lone opponent.
  LoadRace(R"(, {"name": "Block", "layer": "Vehicle", "position": [201.5, 50, 44],
      "components": [{"type": "BoxCollider", "size": [1, 3, 1]}]})");
  gm().mPlayer = nullptr;
  AIController& ai = LoneRunner({200, 50, 40});
  Frames(1);
  EXPECT_LT(ai.rayInput, 0);
  EXPECT_NEAR(ai.transform().position().x, 200 - 5 * kStep, 1e-4f);
}

TEST_F(AIControllerTest, ContactsCountOnlyInARunningRaceBeyondTheStartZone) {
  LoadRace();
  AIController& ai = Rival(0);
  Rigidbody& body = *ai.GetComponent<Rigidbody>();
  auto touchAll = [&] {
    ai.OnTriggerEnter(ColliderOf("TestWall"));
    ai.OnTriggerEnter(PlayerBox());
    ai.OnTriggerEnter(ColliderOf("TestPad"));
  };
  // In the start zone, even in a running race.
  gm().mGameState = E_GameState::RunGame;
  ai.transform().SetPosition({200, 50, 19.9f});
  touchAll();
  EXPECT_FALSE(ai.isDamage);
  EXPECT_FALSE(Log::Contains("-----PlayerAIAddSpeed----"));
  // Beyond it, but before the race and after it.
  ai.transform().SetPosition({200, 50, 25});
  for (E_GameState s : {E_GameState::ReadyGame, E_GameState::OverGame}) {
    gm().mGameState = s;
    touchAll();
  }
  EXPECT_FALSE(ai.isDamage);
  EXPECT_EQ(roster().playerAIs.size(), 4u);
  EXPECT_EQ(Time::timeScale(), 1.0f);

  // A speed pad in a running race: one push up.
  gm().mGameState = E_GameState::RunGame;
  ai.OnTriggerEnter(ColliderOf("TestPad"));
  EXPECT_TRUE(Log::Contains("-----PlayerAIAddSpeed----"));
  Frames(1);
  EXPECT_NEAR(body.velocity().y, 2000 * kStep / 3, 0.05f);

  // A fence: crashed and replaced, without slow motion; later contacts do nothing.
  ai.OnTriggerEnter(ColliderOf("TestWall"));
  EXPECT_TRUE(ai.isDamage);
  ASSERT_EQ(roster().playerAIs.size(), 5u);
  EXPECT_EQ(roster().fenceCrashes, 1);
  EXPECT_EQ(Time::timeScale(), 1.0f);
  touchAll();
  EXPECT_EQ(roster().playerAIs.size(), 5u);
  EXPECT_EQ(roster().knockouts, 0);
}

TEST_F(AIControllerTest, AKnockOutCrashesReplacesAndSlowsTheGame) {
  LoadRace();
  gm().mGameState = E_GameState::RunGame;
  AIController& ai = Rival(2);
  ai.transform().SetPosition({3, 2, 25});
  const size_t objects = scene->ObjectCount();
  ai.OnTriggerEnter(PlayerBox());
  EXPECT_TRUE(ai.isDamage);
  EXPECT_LT(Time::timeScale(), 1.0f) << "the slow-down's first step runs at once";
  EXPECT_EQ(roster().knockouts, 1);
  ASSERT_EQ(roster().playerAIs.size(), 5u);
  AIController& fresh = Rival(4);
  EXPECT_EQ(fresh.gameObject()->name(), "Player2") << "the replacement takes the name";
  EXPECT_EQ(fresh.gameObject()->parent(), roster().gameObject());
  EXPECT_TRUE(fresh.isClick);
  const Vec3 pl = player().transform().position();
  const float behind = pl.z - fresh.transform().position().z;
  EXPECT_NEAR(behind, 5 * std::lround(behind / 5), 1e-3f);
  EXPECT_NEAR(fresh.transform().position().y, pl.y + 5, 1e-3f);
  // The driver is swapped for the dying figure; the hurt effect bursts.
  EXPECT_FALSE(ai.playerModel->activeSelf());
  EXPECT_GT(scene->ObjectCount(), objects);
  bool hurt = false;
  for (GameObject* g : scene->Roots()) hurt |= g->GetComponent<ParticleSystem>() != nullptr;
  EXPECT_TRUE(hurt);
}

TEST_F(AIControllerTest, TheDrivenPlayerKnocksOutAnOpponentInItsWay) {
  LoadRace();
  gm().StartNewGame();
  // An opponent waiting on the player's line beyond the start zone, on the ground.
  AIController& ai = Rival(0);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 50, 26}, {0, -1, 0}, 100, Physics::LayerMaskFor("Plane"), &hit));
  ai.transform().SetPosition(hit.point + Vec3(0, 0.05f, 0));
  ai.isClick = false;  // it stays where it is
  for (int i = 0; i < 300 && !ai.isDamage; ++i) Frames(1);
  EXPECT_TRUE(ai.isDamage);
  EXPECT_EQ(roster().knockouts, 1);
  EXPECT_EQ(gm().mGameState, E_GameState::RunGame) << "a knock-out never ends the race";
}

TEST_F(AIControllerTest, AKnockOutWakesTreesBuiltAheadAndLaterFramesBuildThemAgain) {
  LoadRace();
  PrefabManager& prefabs = *PrefabManager::Instance;
  // One tree a frame: five rivals, the dying driver they share, the hurt effect.
  Frames(10);
  ASSERT_EQ(prefabs.readyCount(), 7u);
  gm().mGameState = E_GameState::RunGame;
  AIController& ai = Rival(1);
  ai.transform().SetPosition({3, 2, 25});
  ai.OnTriggerEnter(PlayerBox());
  EXPECT_EQ(prefabs.readyCount(), 4u) << "the replacement, the dying driver and the burst";
  // What they made is awake and in the game: a running replacement, a dying
  // driver in the physics world beside the crashed vehicle.
  AIController& fresh = *roster().playerAIs.back();
  EXPECT_TRUE(fresh.gameObject()->activeInHierarchy());
  EXPECT_TRUE(fresh.isClick);
  EXPECT_TRUE(fresh.GetComponent<Rigidbody>()->inWorld());
  Rigidbody* dying = nullptr;
  for (Rigidbody* body : ai.gameObject()->GetComponentsInChildren<Rigidbody>())
    if (body->gameObject() != ai.gameObject()) dying = body;
  ASSERT_TRUE(dying);
  EXPECT_TRUE(dying->inWorld());
  EXPECT_NEAR(glm::length(dying->transform().position() - ai.playerModel->transform().position()),
              0, 1e-4f);
  Frames(3);
  EXPECT_EQ(prefabs.readyCount(), 7u);
  // Two knock-outs in one frame: the second makes its trees on the spot.
  Rival(2).transform().SetPosition({-3, 2, 25});
  Rival(3).transform().SetPosition({-6, 2, 25});
  Rival(2).OnTriggerEnter(PlayerBox());
  Rival(3).OnTriggerEnter(PlayerBox());
  EXPECT_TRUE(Rival(3).isDamage);
  EXPECT_EQ(roster().playerAIs.size(), 7u);
  EXPECT_TRUE(roster().playerAIs.back()->gameObject()->activeInHierarchy());
}

TEST_F(AIControllerTest, AWreckFarBehindThePlayerLeavesThePhysicsStepAndStaysInTheScene) {
  LoadRace();
  Frames(30);  // the player settles at its start and stands there
  PhysicsWorld& world = *PhysicsWorld::Of(*scene);
  const Vec3 pl = player().transform().position();
  constexpr float kRest = AIController::kWreckRestDistance;
  // Crashed in the air beside the track: the dying figure falls while it is simulated.
  AIController& near = Rival(0);
  AIController& far = Rival(1);
  near.transform().SetPosition({pl.x + 20, pl.y + 30, pl.z - kRest + 1});
  far.transform().SetPosition({pl.x - 20, pl.y + 30, pl.z - kRest - 20});
  near.SetAIOver();
  far.SetAIOver();
  auto figureOf = [](AIController& ai) {
    for (Rigidbody* body : ai.gameObject()->GetComponentsInChildren<Rigidbody>())
      if (body->gameObject() != ai.gameObject()) return body;
    return static_cast<Rigidbody*>(nullptr);
  };
  Rigidbody* farFigure = figureOf(far);
  Rigidbody* nearFigure = figureOf(near);
  ASSERT_TRUE(farFigure && nearFigure);
  const size_t bodies = world.bodyCount(), colliders = world.colliderCount();
  const size_t objects = scene->ObjectCount();
  // Wholly behind the line, but fresh: its figure has yet to settle into its parts.
  Frames(3);
  EXPECT_FALSE(far.wreckAtRest()) << "a fresh wreck stays in the step";
  // The far wreck's figure is thrown up to within reach: past the settling time
  // the wreck still waits for it.
  farFigure->transform().SetPosition(far.transform().position() + Vec3(0, 0, 25));
  Frames(static_cast<int>(AIController::kWreckSettleTime * 60) + 2);
  EXPECT_FALSE(far.wreckAtRest()) << "a part of it is still within reach";
  EXPECT_FALSE(near.wreckAtRest());
  EXPECT_EQ(world.bodyCount(), bodies);
  // Back with the rest of its wreck, the figure leaves with it: vehicle and figure
  // (two bodies, their three colliders), and nothing of the near wreck.
  farFigure->transform().SetPosition(far.transform().position());
  Frames(1);
  EXPECT_TRUE(far.wreckAtRest());
  EXPECT_FALSE(near.wreckAtRest());
  EXPECT_EQ(world.bodyCount(), bodies - 2);
  EXPECT_EQ(world.colliderCount(), colliders - 3);
  EXPECT_FALSE(farFigure->inWorld());
  EXPECT_TRUE(nearFigure->inWorld());
  // Both stay in the scene; the resting figure stays where it lay, the other flies on.
  EXPECT_EQ(scene->ObjectCount(), objects);
  EXPECT_TRUE(farFigure->gameObject()->activeInHierarchy());
  const Vec3 farAt = farFigure->transform().position();
  const Vec3 nearAt = nearFigure->transform().position();
  Frames(10);
  EXPECT_EQ(farFigure->transform().position(), farAt);
  EXPECT_GT(glm::length(nearFigure->transform().position() - nearAt), 0.1f);
  // The next reset clears resting wrecks with the rest.
  gm().GameReset();
  Frames(2);
  EXPECT_EQ(roster().playerAIs.size(), 4u);
}

// The time scale over frames of `fps` after one or two knock-outs.
class SlowMotionTest : public AIControllerTest, public ::testing::WithParamInterface<int> {};

TEST_P(SlowMotionTest, DropsTo0_2HoldsThenRecoversWithinBounds) {
  const int fps = GetParam();
  const double frame = 1.0 / fps;
  LoadRace();
  gm().mGameState = E_GameState::RunGame;
  for (int hits : {1, 2}) {
    SCOPED_TRACE(hits);
    Rival(0).transform().SetPosition({-4, 2, 25});
    Rival(1).transform().SetPosition({4, 2, 25});
    const float start = Time::realtimeSinceStartup();
    Rival(0).OnTriggerEnter(PlayerBox());
    float lo = Time::timeScale(), hi = lo;
    float reachedLow = -1, backToOne = -1;
    for (int i = 0; i < 3 * fps && backToOne < 0; ++i) {
      scene->Frame(frame);
      // The second hit comes while the first one's slow motion recovers.
      if (hits == 2 && i == fps * 35 / 100) Rival(1).OnTriggerEnter(PlayerBox());
      const float s = Time::timeScale();
      lo = std::min(lo, s);
      hi = std::max(hi, s);
      const float t = Time::realtimeSinceStartup() - start;
      if (s <= AIController::kSlowScale && reachedLow < 0) reachedLow = t;
      if (reachedLow >= 0 && s >= 1 && backToOne < 0) backToOne = t;
    }
    EXPECT_GE(lo, AIController::kSlowScale);
    EXPECT_LE(hi, 1.0f);
    EXPECT_GE(reachedLow, 0) << "reaches 0.2";
    EXPECT_LT(reachedLow, 0.25f);
    EXPECT_GE(backToOne, 0.3f) << "held until 0.3 s of real time after the hit";
    EXPECT_LT(backToOne, 0.3f + 0.5f * hits) << "and back to full speed soon after";
    EXPECT_EQ(Time::timeScale(), 1.0f);
    // Start the next round with a fresh pair beyond the start zone.
    gm().GameReset();
    Frames(2);
    gm().mGameState = E_GameState::RunGame;
  }
}

INSTANTIATE_TEST_SUITE_P(FrameRates, SlowMotionTest, ::testing::Values(60, 10));

TEST_F(AIControllerTest, AResetInTheSlowMotionEndsIt) {
  LoadRace();
  gm().mGameState = E_GameState::RunGame;
  Rival(0).transform().SetPosition({0, 2, 25});
  Rival(0).OnTriggerEnter(PlayerBox());
  Frames(3);
  ASSERT_LT(Time::timeScale(), 1.0f);
  gm().GameReset();
  Frames(30);
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_EQ(roster().playerAIs.size(), 4u);
}

}  // namespace
}  // namespace swathe
