// BlobShadow component: registration only; the renderer places and draws it.
#include "platform/render/BlobShadow.hpp"

#include "platform/render/RenderWorld.hpp"

namespace swathe {

BlobShadow::~BlobShadow() { RenderWorld::Remove(RenderWorld::Get().shadows, this); }

void BlobShadow::Fields(FieldVisitor& v) {
  Component::Fields(v);
  v("radius", radius);
  v("opacity", opacity);
  v("groundOffset", groundOffset);
  v("maxHeight", maxHeight);
  v("offset", offset);
}

void BlobShadow::OnEnable() { RenderWorld::Add(RenderWorld::Get().shadows, this); }
void BlobShadow::OnDisable() { RenderWorld::Remove(RenderWorld::Get().shadows, this); }

}  // namespace swathe
