// Module-level render lists and the mesh renderer component that feeds them.
#include "platform/render/RenderWorld.hpp"

#include <unordered_set>

#include "platform/base/Log.hpp"
#include "platform/render/MeshRenderer.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe {

RenderWorld& RenderWorld::Get() {
  static RenderWorld world;
  return world;
}

// The entry starts with no mesh, so adding it moves no mesh version; the Refresh that OnEnable
// runs next does that. The returned index holds only until a removal moves the entry, which
// rewrites the owner's entry_.
int RenderWorld::AddMesh(MeshRenderer* owner) {
  MeshEntry e{};
  e.owner = owner;
  e.transform = &owner->transform();
  e.scene = &owner->scene();
  e.stamp = 0;
  e.mesh = kNoMesh;
  e.visible = false;
  meshes.push_back(e);  // drawn from its first Refresh, which names the mesh
  return static_cast<int>(meshes.size()) - 1;
}

// Swap-remove in constant time: with five entries, removing index 1 copies entry 4 into slot 1,
// sets that owner's entry_ to 1 and drops the tail. The removed owner's entry_ is left as it was,
// so OnDisable resets it itself. An index out of range is ignored.
void RenderWorld::RemoveMesh(int index) {
  if (index < 0 || static_cast<size_t>(index) >= meshes.size()) return;
  // The entry moved into the hole keeps its mesh's set of instances as it was.
  TouchMesh(meshes[static_cast<size_t>(index)].mesh);
  const size_t last = meshes.size() - 1;
  if (static_cast<size_t>(index) != last) {
    meshes[static_cast<size_t>(index)] = meshes[last];
    meshes[static_cast<size_t>(index)].owner->entry_ = index;
  }
  meshes.pop_back();
}

void RenderWorld::RefreshAll() {
  for (size_t i = 0; i < meshes.size(); ++i) meshes[i].owner->Refresh();
}

// ---- MeshRenderer ----

MeshRenderer::MeshRenderer(const MeshRenderer& other)
    : Component(other),
      mesh(other.mesh),
      color(other.color),
      emission(other.emission),
      unlit(other.unlit) {}

MeshRenderer::~MeshRenderer() {
  // OnDisable sets entry_ to -1, so a renderer disabled before it dies is not removed twice.
  if (entry_ >= 0) RenderWorld::Get().RemoveMesh(entry_);
}

void MeshRenderer::Fields(FieldVisitor& v) {
  Component::Fields(v);
  v("mesh", mesh);
  v("color", color);
  v("emission", emission, FieldRange{0, 1});
  v("unlit", unlit);
}

std::string MeshRenderer::CheckData() const {
  if (MeshLibrary::Find(mesh) == kNoMesh) return "no mesh named \"" + mesh + "\"";
  return {};
}

void MeshRenderer::OnEnable() {
  // Enabling twice keeps the one entry, while Refresh still picks up fields written directly since
  // the last time.
  if (entry_ < 0) entry_ = RenderWorld::Get().AddMesh(this);
  Refresh();
}

void MeshRenderer::OnDisable() {
  if (entry_ >= 0) RenderWorld::Get().RemoveMesh(entry_);
  entry_ = -1;
}

void MeshRenderer::SetMesh(const std::string& name) {
  mesh = name;
  Refresh();
}

void MeshRenderer::SetColor(const Color& c) {
  color = c;
  Refresh();
}

void MeshRenderer::SetEmission(float e) {
  emission = e;
  Refresh();
}

// While registered this is the mesh last sent by Refresh, so a direct write to the field does not
// show here yet; otherwise the name is looked up afresh.
MeshId MeshRenderer::meshId() const {
  return entry_ >= 0 ? RenderWorld::Get().meshes[static_cast<size_t>(entry_)].mesh
                     : MeshLibrary::Find(mesh);
}

void MeshRenderer::Refresh() {
  if (entry_ < 0) return;
  MeshEntry& e = RenderWorld::Get().meshes[static_cast<size_t>(entry_)];
  const MeshId id = MeshLibrary::Find(mesh);
  if (id == kNoMesh) {
    // Once per name: a thousand copies of a bad template would otherwise flood the log.
    static std::unordered_set<std::string> reported;
    if (reported.insert(mesh).second) Log::Error("MeshRenderer: no mesh named \"" + mesh + "\"");
  }
  RenderWorld& world = RenderWorld::Get();
  // The old mesh loses an instance and the new one gains it, so both versions must move. TouchMesh
  // ignores kNoMesh.
  if (e.mesh != id) world.TouchMesh(e.mesh);
  world.TouchMesh(id);
  e.mesh = id;
  e.stamp = 0;  // bounds depend on the mesh
  const Color drawn = world.recolour ? world.recolour(*this) : color;
  e.instance.color[0] = drawn.r;
  e.instance.color[1] = drawn.g;
  e.instance.color[2] = drawn.b;
  // The fourth slot carries emission, so the alpha of the drawn colour is dropped. At 1 the mesh
  // shader shows the plain colour without light, though fog still applies.
  e.instance.color[3] = unlit ? 1.0f : Clamp01(emission);
}

}  // namespace swathe
