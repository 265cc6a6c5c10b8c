// A small race world built from fixture templates: the managers, a player
// vehicle with a cutter, three plain segments and a finish segment, on real
// physics and a real store in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/GameModule.hpp"
#include "art/GameArt.hpp"
#include "camera/CameraManager.hpp"
#include "core/DataManager.hpp"
#include "core/GameManager.hpp"
#include "core/ObjectPooler.hpp"
#include "core/PrefabManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/base/Log.hpp"
#include "platform/base/Random.hpp"
#include "platform/input/Input.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "platform/store/Store.hpp"
#include "support/TempDir.hpp"
#include "track/PlaneManager.hpp"
#include "track/WorldPlane.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe::test {

// A segment: tilted ground, edge fences, four pads, and `rows` rows of five crops.
inline std::string SegmentJson(const std::string& extra, bool finish, int rows = 3) {
  // Builds the JSON in pieces. The first piece leaves the WorldPlane component open, so the finish
  // fields can still be added to it before the next piece closes it.
  std::string j = R"({"components": [{"type": "WorldPlane", "WorldAddSpeedParent": "Pads")";
  if (finish) j += R"(, "isFinishPlane": true, "finishLinePrefab": "Line")";
  // The ground falls towards +z at 9.4623 degrees, a slope of 1 in 6. The offset of its box puts
  // the middle of the top face at the segment's origin: half the height, 0.5, tilted is 0.493 up
  // and 0.082 forward. Rows follow the slope, 0.1 down for each 0.6 forward, starting at z = 10
  // and y = -10 / 6 = -1.667. Change the tilt and these numbers have to change with it. The five
  // crops of a row run from x = -1.2 to 1.2, centred on the track.
  j += R"(}], "children": [
    {"name": "Ground", "layer": "Plane", "rotation": [9.4623, 0, 0], "position": [0, -0.493, -0.082],
     "components": [{"type": "BoxCollider", "size": [20, 1, 60.9]}]},
    {"name": "FenceL", "tag": "Fence", "position": [-10, 1, 0], "rotation": [9.4623, 0, 0],
     "components": [{"type": "BoxCollider", "size": [0.4, 2, 60]}]},
    {"name": "FenceR", "tag": "Fence", "position": [10, 1, 0], "rotation": [9.4623, 0, 0],
     "components": [{"type": "BoxCollider", "size": [0.4, 2, 60]}]},
    {"name": "Pads", "children": [{"name": "Pad", "tag": "AddSpeed", "position": [-8, 0, -20],
       "repeat": {"count": [4, 1, 1], "step": [5.0, 0, 0]}}]},
    {"name": "Row", "position": [-1.2, -1.667, 10], "repeat": {"count": [1, 1, )" +
       std::to_string(rows) + R"(], "step": [0, -0.1, 0.6]},
     "components": [{"type": "WorldGrassLine"}],
     "children": [{"template": "Crop", "repeat": {"count": 5, "step": [0.6, 0, 0]}}]})";
  // `extra` lands directly after the last child, so text that isn't empty has to begin with a
  // comma.
  j += extra + "]}";
  return j;
}

// The streamer over the fixture's segments, and the camera rig: the last
// objects of every fixture scene.
inline constexpr const char* kTrackAndCamera = R"(
        {"name": "Planes", "components": [{"type": "PlaneManager", "planeAnchor": "Track",
           "planeItem": ["SegA", "SegB", "SegC"], "planeFinishPrefab": "SegFinish"}]},
        {"name": "Track"},
        {"name": "Rig", "components": [{"type": "CameraManager", "mCamera": "Main Camera",
           "gameCameraTrans": "Rig/View", "gameCameraTransInGame": "Rig/Race", "gameCameraFieldView": 55}],
         "children": [{"name": "View", "position": [0, 3, -26], "rotation": [15, 0, 0]},
                      {"name": "Race", "rotation": [25, 0, 0]}]},
        {"name": "Main Camera", "components": [{"type": "Camera"}]})";

// Holds the templates, store and scene of one race. SetUp only registers the templates; a test may
// then add its own or change playerTemplate and prefabFields, and calls Load and UntilLoaded
// before using the accessors.
class RaceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPhysicsComponents();
    RegisterAudioComponents();
    RegisterRenderComponents();
    RegisterGameComponents();
    RegisterGameArt();  // before any renderer starts
    Log::ClearCapture();
    Input::Reset();
    // A fixed seed makes random choices repeat from run to run.
    Random::InitState(1);
    StoreOpenResult r = Store::Open(dir.path());
    ASSERT_TRUE(r.store) << r.error;
    Store::SetMain(std::move(r.store));
    // Plane, Vehicle and Crop get the indices 8, 9 and 10. Load repeats this list in the scene
    // settings; keep the two the same, or a layer name would mean different indices in the
    // templates and the scene.
    lib.SetLayers({"Default", "", "", "", "", "", "", "", "Plane", "Vehicle", "Crop"});
    Add("Spark", R"({"components": [{"type": "ParticleSystem", "playOnAwake": false},
                                   {"type": "GrassEffectDestorySelf", "lifeTime": 1.5}]})");
    // The trigger box is 0.9 high with its centre at 0.45, so it stands on the crop's origin. At
    // 0.45 wide and a step of 0.6, neighbours are 0.15 apart and don't overlap.
    Add("Crop", R"({"layer": "Crop", "components": [
        {"type": "WorldGrass", "grassEffect": ["Spark"], "grassBody": "Body", "grassMeshes": ["grass_a", "grass_b"]},
        {"type": "BoxCollider", "isTrigger": true, "size": [0.45, 0.9, 0.45], "center": [0, 0.45, 0]}],
        "children": [{"name": "Body", "components": [{"type": "MeshRenderer", "mesh": "grass_a"}]}]})");
    // The trigger is 20 wide, the distance between the two fences, so a vehicle can't pass beside
    // it.
    Add("Line", R"({"components": [{"type": "WorldPlaneFinishLine"},
        {"type": "BoxCollider", "isTrigger": true, "size": [20, 12, 1]}]})");
    // Both component orders are registered, and playerTemplate picks the one that Load uses.
    Add("Car", CarJson(true));
    Add("CarTouchLast", CarJson(false));
    Add("SegA", SegmentJson("", false));
    Add("SegB", SegmentJson("", false));
    Add("SegC", SegmentJson("", true));
    Add("SegFinish", SegmentJson("", true));
  }
  // The player's vehicle; `touchFirst` false lists the touch component after the controller.
  static std::string CarJson(bool touchFirst) {
    const std::string touch = R"({"type": "TouchEvent"})";
    // Gears, Driver and Steer are names of child objects in the JSON below, so renaming a child
    // means changing it here and in CutterBody too.
    const std::string controller =
        R"({"type": "PlayerController", "gears": "Gears", "playerModel": "Driver", "YuGangRotate": "Steer"})";
    // The vehicle's box has its bottom at the object's origin. At z = -20 the ground of a segment
    // placed at the world origin is 20 / 6 = 3.33 high, so the listed 3.95 starts it about 0.6
    // above. The cutter is 3 wide against the body's 1.6 and covers x = -1.5 to 1.5, enough for a
    // whole row when the vehicle is centred. It begins at z = 1.2, just ahead of the body's front
    // at 1.1.
    return R"({"tag": "Player", "layer": "Vehicle", "position": [0, 3.95, -20], "components": [
        {"type": "Rigidbody", "mass": 200, "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true},
        {"type": "BoxCollider", "size": [1.6, 1, 2.2], "center": [0, 0.5, 0]},
        )" +
           (touchFirst ? touch + ", " + controller : controller + ", " + touch) + R"(],
      "children": [
        {"name": "Cutter", "tag": "CarCut", "position": [0, 0.3, 1.6],
         "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, 0.8, 0.8]},
                        {"type": "CutterBody", "gears": "Gears"}]},
        {"name": "Gears", "position": [0, 0.3, 1.6], "components": [
           {"type": "BoxCollider", "isTrigger": true, "size": [1, 0.5, 0.5]},
           {"type": "Rigidbody", "isKinematic": true, "useGravity": false, "mass": 0.5}]},
        {"name": "Driver", "position": [0, 1.2, 0]},
        {"name": "Steer", "position": [0, 1, 0.8]}]})";
  }
  void TearDown() override {
    // The scene goes while the store is still set, so components are destroyed with a store in
    // place.
    scene.reset();
    Store::SetMain(nullptr);
    Input::Reset();
  }
  // Only registers the text; references between templates are resolved by Link in Load, which is
  // why the order of the Add calls doesn't matter. A failed ASSERT leaves this helper but not its
  // caller.
  void Add(const std::string& name, const std::string& json) {
    auto err = lib.AddTemplateText(name, json, name + ".json");
    ASSERT_FALSE(err) << err->ToString();
  }
  // Loads the managers; `extraObjects` adds scene objects (JSON list items, with a leading comma).
  void Load(const std::string& extraObjects = "") {
    // The physics step is 1/60 s rounded, the same length as the frames that Frames runs.
    // playerTemplate and prefabFields are pasted in here, so setting them after Load has no
    // effect.
    const std::string json = R"({"settings": {"physicsStep": 0.0166667, "gravity": [0, -20, 0],
      "layers": ["Default", "", "", "", "", "", "", "", "Plane", "Vehicle", "Crop"]},
      "objects": [
        {"name": "GameManager", "components": [{"type": "GameManager", "mEffectTrans": "GameManager/Effects"}],
         "children": [{"name": "Effects"}]},
        {"name": "Data", "components": [{"type": "DataManager"}]},
        {"name": "Pools", "components": [{"type": "ObjectPooler", "PooledObjects": [
           {"Name": "Spark", "Prefab": "Spark", "SpwanNum": 2}]}]},
        {"name": "Prefabs", "components": [{"type": "PrefabManager", "player": [")" +
                             playerTemplate + R"("], )" + prefabFields + R"(
           "cutterDatas": [{"id": "001", "unlocked": true}]}]},
        )" + std::string(kTrackAndCamera) +
                             extraObjects + "]}";
    auto err = lib.SetSceneText(json, "scene.json");
    // Linking is skipped if the scene text was refused, so the first error is the one reported.
    if (!err) err = lib.Link();
    ASSERT_FALSE(err) << err->ToString();
    scene = std::make_unique<Scene>();
    scene->ApplySettings(lib.sceneSettings());
    // The systems are in place before the objects load, so components can find them from their
    // first call on. No Renderer is added here.
    scene->AddSystem<InputSystem>();
    scene->AddSystem<PhysicsWorld>(*scene);
    scene->Load(*lib.scene());
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) scene->Frame(1.0 / 60);
  }
  // Runs frames until the first reset has happened.
  void UntilLoaded() {
    // Waits at most 120 frames, 2 seconds of game time. The instance is tested before its field
    // because it may not exist yet, and the ASSERT after the loop turns a timeout into a failure.
    for (int i = 0; i < 120 && !(GameManager::Instance && GameManager::Instance->isLoaded); ++i)
      Frames(1);
    ASSERT_TRUE(GameManager::Instance.Get() && GameManager::Instance->isLoaded);
    Frames(1);  // the vehicle's first frame
  }
  // These accessors dereference without a check, so they need a scene that UntilLoaded has brought
  // up.
  GameManager& gm() { return *GameManager::Instance; }
  PlayerController& player() { return *GameManager::Instance->mPlayer; }
  PlaneManager& planes() { return *PlaneManager::Instance; }

  // More fields of the fixture's PrefabManager, each followed by a comma.
  std::string prefabFields;
  std::string playerTemplate = "Car";  // or "CarTouchLast"
  // Members are destroyed in reverse order: the scene goes before the library it was loaded from,
  // and the temporary directory outlives both.
  TempDir dir;
  TemplateLibrary lib;
  std::unique_ptr<Scene> scene;
};

}  // namespace swathe::test
