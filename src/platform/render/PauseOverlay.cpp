// Pause overlay: a translucent veil and block letters from stb_easy_font.
#include "platform/render/PauseOverlay.hpp"

#include <algorithm>
#include <vector>

#include "platform/base/Log.hpp"
#include "platform/render/Gl.hpp"
#include "platform/render/Shader.hpp"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wconversion"
#endif
#include <stb/stb_easy_font.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace swathe {
namespace {

// Draws the pause screen in one blended batch: Draw rebuilds a list of coloured triangles in pixel
// coordinates, first the veil, then the letter shadows, then the letters, and uploads it. The
// vertex shader maps pixels, with y running down from the top, to clip space: at 800 x 600, (0, 0)
// becomes (-1, 1) and (800, 600) becomes (1, -1). The constructor prepares the program and
// buffers, so both it and Draw need a current GL context.
constexpr const char* kVertex = R"(
layout(location = 0) in vec2 aPixel;
layout(location = 1) in vec4 aColor;
uniform vec2 uSize;
out vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = vec4(aPixel.x / uSize.x * 2.0 - 1.0, 1.0 - aPixel.y / uSize.y * 2.0, 0.0, 1.0);
}
)";

constexpr const char* kFragment = R"(
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

struct Vertex {
  float x, y;
  float r, g, b, a;
};

}  // namespace

// Must be destroyed while the GL context is current. Names still 0 after a failed build are
// ignored by the delete calls.
struct PauseOverlay::Gpu {
  ShaderProgram program;
  GLint size = -1;
  GLuint vao = 0, vbo = 0;
  std::vector<Vertex> vertices;
  std::vector<char> quads;
  bool ok = false;
  ~Gpu() {
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
  }
};

PauseOverlay::PauseOverlay() : gpu_(std::make_unique<Gpu>()) {
  std::string error;
  // ok stays false on failure, and Draw then returns at once.
  if (!gpu_->program.Build(kVertex, kFragment, error)) {
    Log::Error("pause overlay: " + error);
    return;
  }
  gpu_->size = gpu_->program.Uniform("uSize");
  glGenVertexArrays(1, &gpu_->vao);
  glGenBuffers(1, &gpu_->vbo);
  glBindVertexArray(gpu_->vao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu_->vbo);
  glEnableVertexAttribArray(0);
  // The offsets follow Vertex: position at byte 0, colour at byte 8, vertices 24 bytes apart. The
  // vertex array records them together with the bound buffer.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<const void*>(2 * sizeof(float)));
  glBindVertexArray(0);
  gpu_->ok = true;
}

// Defined here because unique_ptr needs the complete Gpu to delete it.
PauseOverlay::~PauseOverlay() = default;

void PauseOverlay::Draw(int width, int height, const std::string& text) {
  Gpu& g = *gpu_;
  if (!g.ok || width <= 0 || height <= 0) return;
  g.vertices.clear();
  auto quad = [&](float x0, float y0, float x1, float y1, float r, float gr, float b, float a) {
    const Vertex v[6] = {{x0, y0, r, gr, b, a}, {x1, y0, r, gr, b, a}, {x1, y1, r, gr, b, a},
                         {x0, y0, r, gr, b, a}, {x1, y1, r, gr, b, a}, {x0, y1, r, gr, b, a}};
    g.vertices.insert(g.vertices.end(), v, v + 6);
  };
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  quad(0, 0, w, h, 0.02f, 0.04f, 0.10f, 0.45f);

  // stb_easy_font letters are about 7 units high; scale them to a tenth of the height.
  std::string copy = text;
  // Not wider than most of the window.
  const float units = static_cast<float>(std::max(1, stb_easy_font_width(copy.data())));
  // At 1280 x 720 the height allows about 10.3 and a text 200 units wide allows 5.44, so the width
  // decides. The scale stops at 1, so in a tiny window the text may overrun.
  const float scale = std::max(1.0f, std::min(h / 70.0f, 0.85f * w / units));
  const float textW = static_cast<float>(stb_easy_font_width(copy.data())) * scale;
  const float textH = static_cast<float>(stb_easy_font_height(copy.data())) * scale;
  g.quads.resize(copy.size() * 270 + 64);
  const int count = stb_easy_font_print(0, 0, copy.data(), nullptr, g.quads.data(),
                                        static_cast<int>(g.quads.size()));
  const float ox = (w - textW) * 0.5f, oy = (h - textH) * 0.5f;
  // Each quad is four vertices of x, y, z and a packed colour (16 bytes).
  const float* q = reinterpret_cast<const float*>(g.quads.data());
  for (int i = 0; i < count; ++i) {
    // 16 floats hold one quad; p[0], p[1] is its top-left corner and p[8], p[9] the opposite one,
    // enough for an upright rectangle.
    const float* p = q + i * 16;
    const float x0 = ox + p[0] * scale, y0 = oy + p[1] * scale;
    const float x1 = ox + p[8] * scale, y1 = oy + p[9] * scale;
    const float shadow = scale * 0.6f;
    quad(x0 + shadow, y0 + shadow, x1 + shadow, y1 + shadow, 0, 0, 0, 0.6f);
  }
  // A second pass, so that no shadow covers a letter drawn before it.
  for (int i = 0; i < count; ++i) {
    const float* p = q + i * 16;
    quad(ox + p[0] * scale, oy + p[1] * scale, ox + p[8] * scale, oy + p[9] * scale, 1, 1, 1, 1);
  }

  // The viewport, depth, culling and blend settings are made on every draw and stay in place
  // afterwards.
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  g.program.Use();
  glUniform2f(g.size, w, h);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.vertices.size() * sizeof(Vertex)),
               g.vertices.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(g.vertices.size()));
  glBindVertexArray(0);
}

}  // namespace swathe
