// Registration of the render components for scene and template files.
#include "platform/render/Animator.hpp"
#include "platform/render/BlobShadow.hpp"
#include "platform/render/Camera.hpp"
#include "platform/render/MeshRenderer.hpp"
#include "platform/render/ParticleSystem.hpp"
#include "platform/render/RenderSettings.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/render/TrailRenderer.hpp"
#include "platform/scene/Registry.hpp"

namespace swathe {

// Ties each render component type to the name it goes by in scene and template files. It takes no
// input and keeps no state of its own, so it has to run before anything looks these names up. The
// strings are part of the file format: changing one breaks files that use it.
void RegisterRenderComponents() {
  ComponentRegistry::Register<MeshRenderer>("MeshRenderer");
  ComponentRegistry::Register<Camera>("Camera");
  ComponentRegistry::Register<RenderSettings>("RenderSettings");
  ComponentRegistry::Register<BlobShadow>("BlobShadow");
  ComponentRegistry::Register<ParticleSystem>("ParticleSystem");
  ComponentRegistry::Register<Animator>("Animator");
  ComponentRegistry::Register<TrailRenderer>("TrailRenderer");
}

}  // namespace swathe
