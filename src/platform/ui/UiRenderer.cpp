// GL side of the toolkit: shader, atlas upload, streaming vertices.
#include "platform/ui/UiRenderer.hpp"

#include <SDL.h>

#include <cstddef>
#include <string>

#include "platform/base/Log.hpp"
#include "platform/render/Gl.hpp"

namespace swathe {
namespace {

// Turns a mesh in screen pixels into one blended, textured draw over the current framebuffer.
// Create compiles and links the program, uploads the atlas and records the vertex format once;
// Draw then streams each mesh into the same vertex buffer. The vertex shader maps pixels to clip
// space with y flipped, so on an 800 by 600 target pixel (0, 0) becomes (-1, 1) and (400, 300)
// becomes (0, 0). The GL names belong to the context stored at creation, and the destructor frees
// them only while that one is current.
constexpr const char* kVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

constexpr const char* kFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() { fragColor = texture(uAtlas, vUv) * vColor; }
)";

// Returns a shader the caller must delete, or 0 with the driver's message in log and the failed
// shader already deleted.
GLuint Compile(GLenum type, const char* body, std::string& log) {
  GLuint s = glCreateShader(type);
  // The bodies hold no #version line; GLSL wants that directive ahead of all other code, so the
  // shared header has to be the first string.
  const char* parts[2] = {gl::GlslHeader(), body};
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[1024];
    glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
    log = buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

std::unique_ptr<UiRenderer> UiRenderer::Create() {
  std::unique_ptr<UiRenderer> r(new UiRenderer());
  // Set before any GL object is made, since the destructor compares it with the current context:
  // on the link failure below, dropping r frees the program only because this is filled in.
  r->context_ = SDL_GL_GetCurrentContext();
  std::string log;
  GLuint vs = Compile(GL_VERTEX_SHADER, kVertex, log);
  GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, kFragment, log) : 0;
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    Log::Error("ui: shader does not compile: " + log);
    return nullptr;
  }
  r->program_ = glCreateProgram();
  glAttachShader(r->program_, vs);
  glAttachShader(r->program_, fs);
  glLinkProgram(r->program_);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(r->program_, GL_LINK_STATUS, &ok);
  if (!ok) {
    Log::Error("ui: shader does not link");
    return nullptr;
  }
  r->screenLoc_ = glGetUniformLocation(r->program_, "uScreen");
  glUseProgram(r->program_);
  glUniform1i(glGetUniformLocation(r->program_, "uAtlas"), 0);

  const UiAtlas& atlas = UiAtlas::Get();
  glGenTextures(1, &r->texture_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, r->texture_);
  // Rows are width * 4 bytes, a multiple of 4 for any width, so this alignment reads them without
  // padding; a leftover 8 would skew an odd width.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlas.width(), atlas.height(), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, atlas.pixels().data());
  // Two mip levels at most: the atlas padding keeps neighbours apart that far.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  glGenVertexArrays(1, &r->vao_);
  glGenBuffers(1, &r->vbo_);
  glBindVertexArray(r->vao_);
  // Has to be bound before the attribute calls, because each one stores the currently bound buffer
  // in the vertex array.
  glBindBuffer(GL_ARRAY_BUFFER, r->vbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                        reinterpret_cast<void*>(offsetof(UiVertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                        reinterpret_cast<void*>(offsetof(UiVertex, u)));
  glEnableVertexAttribArray(2);
  // GL_TRUE maps bytes 0..255 to 0..1, so 255 leaves a texel unchanged in the fragment shader's
  // product.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex),
                        reinterpret_cast<void*>(offsetof(UiVertex, r)));
  glBindVertexArray(0);
  return r;
}

UiRenderer::~UiRenderer() {
  // With the context gone its objects are gone too; GL calls now would fault.
  if (!context_ || SDL_GL_GetCurrentContext() != context_) return;
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (texture_) glDeleteTextures(1, &texture_);
  if (program_) glDeleteProgram(program_);
}

// The switches it changes are put back as they were (their state is kept on
// the calling side, so asking is cheap). The blend function is not asked
// for: in the browser every glGet is a round trip to the GPU process that
// waits for all the work queued before it, which held each frame's commands
// back until the frame before had been drawn. The overlay passes start from
// straight alpha blending, as the renderer leaves it, and get it back.
void UiRenderer::Draw(const UiMesh& mesh, int width, int height) {
  if (mesh.vertices.empty() || width <= 0 || height <= 0) return;
  const GLboolean blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST),
                  cull = glIsEnabled(GL_CULL_FACE), scissor = glIsEnabled(GL_SCISSOR_TEST);

  glViewport(0, 0, width, height);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);

  glUseProgram(program_);
  glUniform2f(screenLoc_, static_cast<float>(width), static_cast<float>(height));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const size_t n = mesh.vertices.size();
  if (n > capacity_) {
    capacity_ = n + n / 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_ * sizeof(UiVertex)), nullptr,
                 GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n * sizeof(UiVertex)),
                  mesh.vertices.data());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(n));
  glBindVertexArray(0);
  glUseProgram(0);

  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (!blend) glDisable(GL_BLEND);
  if (depth) glEnable(GL_DEPTH_TEST);
  if (cull) glEnable(GL_CULL_FACE);
  if (scissor) glEnable(GL_SCISSOR_TEST);
}

}  // namespace swathe
