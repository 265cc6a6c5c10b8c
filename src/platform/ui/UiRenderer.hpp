// The UI's small 2D GL pipeline: one shader, one atlas texture, one dynamic
// vertex buffer; a canvas is one draw call. GL 3.3 core through libepoxy,
// written so a GLES 3 port only swaps the shader header.
// Create and Draw need the GL context current; the destructor frees the GL
// objects only while the context that made them is still current.
#pragma once

#include <memory>

#include "platform/ui/UiLayout.hpp"

namespace swathe {

class UiRenderer {
 public:
  // Null (with one error line) when the shader or the texture cannot be made.
  static std::unique_ptr<UiRenderer> Create();
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // The context this renderer's objects belong to.
  void* context() const { return context_; }
  // Draws triangles in screen pixels (y down) over a framebuffer of this size.
  void Draw(const UiMesh& mesh, int width, int height);

 private:
  UiRenderer() = default;
  void* context_ = nullptr;
  unsigned program_ = 0, vao_ = 0, vbo_ = 0, texture_ = 0;
  int screenLoc_ = -1;
  size_t capacity_ = 0;  // vertices the buffer holds
};

}  // namespace swathe
