// The race fixture's world with the game's real screens (scene/screens.json
// and the templates of assets/ui) on top: the panels, the fader, the check
// marks and a player vehicle that carries a nameplate handler.
#pragma once

#include <filesystem>
#include <string>

#include "core/PlayerVehicle.hpp"
#include "core/SoundManager.hpp"
#include "core/TrovelGameManager.hpp"
#include "platform/audio/AudioClip.hpp"
#include "platform/services/Localization.hpp"
#include "platform/ui/UiSystem.hpp"
#include "platform/ui/Widgets.hpp"
#include "support/RaceFixture.hpp"
#include "ui/BlackFade.hpp"
#include "ui/GamePanel.hpp"
#include "ui/MenuPanel.hpp"
#include "ui/SettingPanel.hpp"

namespace swathe::test {

class ScreensFixture : public RaceFixture {
 protected:
  static std::string Assets() { return SWATHE_TEST_ASSETS; }

  void SetUp() override {
    RaceFixture::SetUp();
    RegisterUiComponents();
    RegisterGameComponents();  // the UI handlers need the toolkit's table
    GameManager::debugCutterSpeed = 6;
    GameManager::debugShockSpeed = 0.1f;
    GameManager::debugTuned = false;
    TrovelGameManager::SoundOff = false;
    TrovelGameManager::Vibrate = true;
    Localization::SetOverride("en-US");
    AudioClips::Clear();
    auto clipErr = AudioClips::LoadFile(Assets() + "/sounds.json");
    ASSERT_FALSE(clipErr) << *clipErr;
    Audio::ClearPlayLog();
    // Every UI template, as the game loads them: the screens name them.
    for (const auto& e : std::filesystem::directory_iterator(Assets() + "/ui")) {
      if (e.path().extension() != ".json") continue;
      auto err = lib.AddTemplateFile(e.path());
      ASSERT_FALSE(err) << err->ToString();
    }
    // The fixture car with the nameplate handler and its two trails.
    Add("UICar",
        R"({"tag": "Player", "layer": "Vehicle", "position": [0, 3.95, -20], "components": [
        {"type": "Rigidbody", "mass": 200, "freezeRotationX": true, "freezeRotationY": true,
         "freezeRotationZ": true},
        {"type": "BoxCollider", "size": [1.6, 1, 2.2], "center": [0, 0.5, 0]},
        {"type": "TouchEvent"},
        {"type": "PlayerController", "gears": "Gears", "playerModel": "Driver", "YuGangRotate": "Steer"},
        {"type": "UIManager", "SkiingTrail": "Ground", "SkyflyTrail": "Air"}],
      "children": [
        {"name": "Cutter", "tag": "CarCut", "position": [0, 0.3, 1.6],
         "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, 0.8, 0.8]}]},
        {"name": "Gears", "position": [0, 0.3, 1.6], "components": [
           {"type": "BoxCollider", "isTrigger": true, "size": [1, 0.5, 0.5]},
           {"type": "Rigidbody", "isKinematic": true, "useGravity": false, "mass": 0.5}]},
        {"name": "Driver", "position": [0, 1.2, 0]},
        {"name": "Steer", "position": [0, 1, 0.8]},
        {"name": "Ground"}, {"name": "Air", "active": false}]})");
  }
  void TearDown() override {
    RaceFixture::TearDown();
    SetPlayerVehicleOverride(std::nullopt);
    Localization::SetOverride("");
    TrovelGameManager::SoundOff = false;
    TrovelGameManager::Vibrate = true;
    AudioListener::SetVolume(1);
  }

  // The launch scene of the game, cut down to the fixture's managers, with
  // the real screens included. `extraObjects` as in RaceFixture::Load;
  // `firstObjects` (each followed by a comma) come before the managers.
  void LoadScreens(const std::string& extraObjects = "", const std::string& firstObjects = "") {
    const std::string json = R"({"settings": {"physicsStep": 0.0166667, "gravity": [0, -20, 0],
      "layers": ["Default", "", "", "", "", "", "", "", "Plane", "Vehicle", "Crop"]},
      "include": ["scene/screens.json"],
      "objects": [)" + firstObjects +
                             R"(
        {"name": "GameManager", "components": [{"type": "GameManager",
           "mEffectTrans": "GameManager/Effects", "menuPanel": "UI/MenuPanel",
           "gamePanel": "UI/GamePanel", "settingPanel": "UI/SettingPanel",
           "mBlackFade": "BlackFade", "bloodUITrans": "Nameplates"}],
         "children": [{"name": "Effects"}]},
        {"name": "Data", "components": [{"type": "DataManager"}]},
        {"name": "Sound", "components": [{"type": "AudioSource"},
           {"type": "SoundManager", "levelCheck": "levelCheck", "buttonClick": "buttonClick"}]},
        {"name": "Pools", "components": [{"type": "ObjectPooler", "PooledObjects": [
           {"Name": "Spark", "Prefab": "Spark", "SpwanNum": 2}]}]},
        {"name": "Prefabs", "components": [{"type": "PrefabManager", "player": ["UICar"],)" +
                             prefabExtra + R"(
           "bloodUIPrefab": "BloodUI", "cutterDatas": [{"id": "001", "unlocked": true}]}]},
        )" + std::string(kTrackAndCamera) +
                             extraObjects + "]}";
    auto err = lib.SetSceneText(json, Assets() + "/ui_test_scene.json");
    if (!err) err = lib.Link();
    if (!err) err = CheckButtonHandlers(lib);
    ASSERT_FALSE(err) << err->ToString();
    scene = std::make_unique<Scene>();
    scene->ApplySettings(lib.sceneSettings());
    scene->AddSystem<InputSystem>();
    scene->AddSystem<UiSystem>(*scene);
    scene->AddSystem<PhysicsWorld>(*scene);
    scene->Load(*lib.scene());
  }

  // More PrefabManager fields, each followed by a comma.
  std::string prefabExtra;

  MenuPanel& menu() { return *gm().menuPanel; }
  GamePanel& hud() { return *gm().gamePanel; }
  SettingPanel& settings() { return *gm().settingPanel; }
  BlackFade* fader() {
    GameObject* g = scene->Find("BlackFade");
    return g ? g->GetComponent<BlackFade>() : nullptr;
  }
  bool Tap(const char* handler) { return Ui::TapButton(*scene, handler); }
  // The store's value as a fresh read of the file would give it.
  int StoredInt(const char* key, int fallback) {
    StoreOpenResult r = Store::Open(dir.path());
    EXPECT_TRUE(r.store) << r.error;
    return r.store ? r.store->GetInt(key, fallback) : fallback;
  }
};

}  // namespace swathe::test
