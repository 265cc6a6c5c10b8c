// Components that record the hooks they receive, for the scene tests.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/Registry.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Template.hpp"

namespace swathe::test {

// The static local in an inline function gives all source files that include this header one
// shared vector. It outlives a single test, so a test that compares the whole journal has to clear
// it first.
inline std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

// Writes "<name>.<Hook>" for every hook.
class Recorder : public Component {
 public:
  std::string label = "r";
  void Fields(FieldVisitor& v) override { v("label", label); }
  void Awake() override { Journal().push_back(label + ".Awake"); }
  void OnEnable() override { Journal().push_back(label + ".OnEnable"); }
  void Start() override { Journal().push_back(label + ".Start"); }
  void FixedUpdate() override { Journal().push_back(label + ".FixedUpdate"); }
  void Update() override { Journal().push_back(label + ".Update"); }
  void LateUpdate() override { Journal().push_back(label + ".LateUpdate"); }
  void OnDisable() override { Journal().push_back(label + ".OnDisable"); }
  void OnDestroy() override { Journal().push_back(label + ".OnDestroy"); }
};

// The text here is what a template's "type" must say to get a Recorder. Labels are loaded before
// Awake runs, so even that first entry carries the label from the JSON.
inline void RegisterTestComponents() { ComponentRegistry::Register<Recorder>("Recorder"); }

}  // namespace swathe::test
