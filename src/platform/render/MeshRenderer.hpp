// MeshRenderer: draws one mesh from the mesh library with a flat colour.
// Objects that share a mesh are drawn together, instanced, whatever their
// colours; so thousands of objects cost a handful of draw calls.
//
// Fields: "mesh" (name, see Meshes.hpp), "color", "emission" (0..1: how much
// the colour glows regardless of light), "unlit" (true: emission 1).
// Change them at run time through the setters; direct writes to the fields of
// an enabled renderer take effect the next time it is enabled.
#pragma once

#include <string>

#include "platform/render/Meshes.hpp"
#include "platform/scene/Component.hpp"

namespace swathe {

class MeshRenderer : public Component {
 public:
  std::string mesh = "box";
  Color color{1, 1, 1, 1};
  float emission = 0;
  bool unlit = false;

  MeshRenderer() = default;
  MeshRenderer(const MeshRenderer& other);
  ~MeshRenderer() override;

  void Fields(FieldVisitor& v) override;
  // The mesh must be one the library knows, so a misspelt name fails the load.
  std::string CheckData() const override;
  void OnEnable() override;
  void OnDisable() override;

  void SetMesh(const std::string& name);
  void SetColor(const Color& c);
  void SetEmission(float e);
  MeshId meshId() const;
  bool registered() const { return entry_ >= 0; }

 private:
  friend class RenderWorld;
  void Refresh();
  int entry_ = -1;
};

}  // namespace swathe
