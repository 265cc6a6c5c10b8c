// A scene with a real progress store in a temporary directory and a template
// library of the game's components, for the tests of the game core and its services.
#pragma once

#include <gtest/gtest.h>

#include "app/GameModule.hpp"
#include "art/GameArt.hpp"
#include "platform/base/Log.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"
#include "platform/store/Store.hpp"
#include "support/TempDir.hpp"

namespace swathe::test {

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGameComponents();
    RegisterGameArt();  // before any renderer starts
    Log::ClearCapture();
    OpenStore();
  }
  void TearDown() override {
    scene.reset();
    Store::SetMain(nullptr);
  }
  void OpenStore() {
    Store::SetMain(nullptr);
    StoreOpenResult r = Store::Open(dir.path());
    ASSERT_TRUE(r.store) << r.error;
    Store::SetMain(std::move(r.store));
  }
  void AddTemplate(const std::string& name, const std::string& json) {
    auto err = lib.AddTemplateText(name, json, name + ".json");
    ASSERT_FALSE(err) << err->ToString();
  }
  // Loads a scene from JSON text after linking every template added so far.
  void LoadScene(const std::string& json) {
    auto err = lib.SetSceneText(json, "scene.json");
    if (!err) err = lib.Link();
    ASSERT_FALSE(err) << err->ToString();
    scene = std::make_unique<Scene>();
    scene->ApplySettings(lib.sceneSettings());
    scene->Load(*lib.scene());
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) scene->Frame(1.0 / 60);
  }

  TempDir dir;
  TemplateLibrary lib;
  std::unique_ptr<Scene> scene;
};

}  // namespace swathe::test
