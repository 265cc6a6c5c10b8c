// Renderer implementation: gathering, culling, instanced drawing, effects.
// Depends on the scene (transforms, clock), libepoxy and the render lists.
#include "platform/render/Renderer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/base/Log.hpp"
#include "platform/base/Screen.hpp"
#include "platform/render/BlobShadow.hpp"
#include "platform/render/Camera.hpp"
#include "platform/render/Gl.hpp"
#include "platform/render/OverlayRunner.hpp"
#include "platform/render/ParticleSystem.hpp"
#include "platform/render/RenderSettings.hpp"
#include "platform/render/RenderShaders.hpp"
#include "platform/render/Shader.hpp"
#include "platform/render/TrailRenderer.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Time.hpp"

namespace swathe {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Positive when `b` is the later time; the frame statistics all take their durations from here.
double Seconds(SteadyClock::time_point a, SteadyClock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// One particle quad as the GPU reads it: world centre in xyz and size in w, then the colour. The
// constructor's attribute offsets come from these fields, so a new field also needs an attribute
// there.
struct ParticleInstance {
  float centerSize[4];
  float color[4];
};

// One blob shadow: ground point and radius, an in-plane axis with the alpha in w, and the ground
// normal. GatherEffects fills it by position in a braced list, so the order of the fields matters.
struct ShadowInstance {
  float centerRadius[4];
  float axisAlpha[4];
  float normal[3];
};

// A plain vertex, not an instance: GatherEffects writes six of these for each trail segment.
struct TrailVertex {
  float position[3];
  float color[4];
};

// Uniform locations shared by every program (sky and fog, camera).
struct CommonUniforms {
  GLint viewProj, cameraPos, skyTop, skyHorizon, skyBottom, flatColor, flatSky, fog;
  // Needs a program that is already built, since locations exist only after linking. glUniform
  // calls ignore a location of -1, so a program that lacks one of these uniforms does no harm in
  // SetCommon.
  void Find(const ShaderProgram& p) {
    viewProj = p.Uniform("uViewProj");
    cameraPos = p.Uniform("uCameraPos");
    skyTop = p.Uniform("uSkyTop");
    skyHorizon = p.Uniform("uSkyHorizon");
    skyBottom = p.Uniform("uSkyBottom");
    flatColor = p.Uniform("uFlatColor");
    flatSky = p.Uniform("uFlatSky");
    fog = p.Uniform("uFog");
  }
};

// Alpha is dropped. `scale` lets a light's intensity be folded into its colour.
void SetColor3(GLint loc, const Color& c, float scale = 1.0f) {
  glUniform3f(loc, c.r * scale, c.g * scale, c.b * scale);
}

// Six planes (a, b, c, d) with inward normals, from a view-projection matrix.
void FrustumPlanes(const Mat4& m, Vec4 planes[6]) {
  // glm stores columns, so m[column][row] is read across here to collect the matrix rows.
  const Vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
  const Vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
  const Vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
  const Vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
  // A point is inside when -w <= x <= w in clip space. The left half of that is (r3 + r0) . p >= 0
  // and the right half (r3 - r0) . p >= 0; y and z give the other four planes the same way.
  planes[0] = r3 + r0;
  planes[1] = r3 - r0;
  planes[2] = r3 + r1;
  planes[3] = r3 - r1;
  planes[4] = r3 + r2;
  planes[5] = r3 - r2;
  // Dividing by the normal's length makes the plane equation yield a distance in world units,
  // which GatherMeshes compares directly with a sphere's radius.
  for (int i = 0; i < 6; ++i) planes[i] /= glm::length(Vec3(planes[i]));
}

}  // namespace

namespace {
// Shared by every Renderer. SetQuality only stores it here; BindSceneTarget reads it when the next
// frame starts.
SceneQuality gQuality;
}  // namespace

// The offscreen framebuffer the scene draws into when the quality asks for
// multisampling or a smaller scene: colour and depth at the scene's size
// (multisampled renderbuffers, resolved into a texture), or a texture to draw
// into directly.
struct SceneTarget {
  int width = 0, height = 0, samples = 0;
  // Without multisampling `color` is the same name as `texture`, not an object of its own.
  GLuint fbo = 0, color = 0, depth = 0;  // color: a renderbuffer when multisampled
  GLuint resolveFbo = 0, texture = 0;
  bool failed = false;  // the driver refused this size and sample count

  ~SceneTarget() { Release(); }
  void Release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (resolveFbo) glDeleteFramebuffers(1, &resolveFbo);
    // The sample count tells whether `color` is a renderbuffer. With 0 samples it is an alias of
    // `texture`, which is deleted below.
    if (samples > 0 && color) glDeleteRenderbuffers(1, &color);
    if (depth) glDeleteRenderbuffers(1, &depth);
    if (texture) glDeleteTextures(1, &texture);
    fbo = color = depth = resolveFbo = texture = 0;
  }
  bool Matches(int w, int h, int s) const { return w == width && h == height && s == samples; }

  // Makes the target for `w` x `h` with `s` samples; false (logged) when the
  // framebuffer is incomplete. Not tried again for the same size and samples.
  bool Make(int w, int h, int s) {
    // Has to come before `samples` is overwritten: Release uses the old count to decide what kind
    // of object the old `color` is.
    Release();
    width = w;
    height = h;
    samples = s;
    failed = false;
    // The texture is made in both cases: it is the resolve destination with multisampling and the
    // colour attachment without. PresentScene reads it either way.
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mipmaps, which this texture lacks, so it must be set.
    // Linear filtering also smooths the stretch from a smaller scene to the window.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    if (s > 0) {
      // Depth and colour must have the same sample count, or the framebuffer is incomplete.
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, w, h);
      glGenRenderbuffers(1, &color);
      glBindRenderbuffer(GL_RENDERBUFFER, color);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    } else {
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
      color = texture;
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // A multisampled renderbuffer cannot be sampled by a shader, so a second framebuffer around
    // the texture receives the resolved colour. It needs no depth attachment.
    if (complete && s > 0) {
      glGenFramebuffers(1, &resolveFbo);
      glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
      complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    // Leaves the window bound, so the caller has to bind `fbo` itself before drawing into it.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      Log::Warning("renderer: no " + std::to_string(w) + "x" + std::to_string(h) +
                   " scene target with " + std::to_string(s) +
                   " samples; the scene draws into the window");
      Release();
      // The refused size and sample count stay recorded, so Matches still holds for them and
      // BindSceneTarget, seeing this flag, goes to the window without another attempt.
      failed = true;
    }
    return complete;
  }
};

// Owns the renderer's GL objects and the lists built for them. The per-mesh vectors run in
// parallel, indexed by the mesh's number in MeshLibrary. The destructor makes GL calls, so the
// context must still be current when the Renderer goes away.
struct Renderer::Gpu {
  ShaderProgram mesh, sky, particle, shadow, trail, present;
  GLint presentScene = -1;
  SceneTarget target;
  // The driver's limit, read once in the constructor; BindSceneTarget caps the requested sample
  // count with it.
  GLint maxSamples = 0;
  CommonUniforms meshU{}, skyU{}, particleU{}, shadowU{}, trailU{};
  GLint lightDir = -1, lightColor = -1, ambientSky = -1, ambientGround = -1;
  GLint invViewProj = -1, sunDir = -1, sunColor = -1, camRight = -1, camUp = -1;
  GLint meshVertices = -1;

  std::vector<GLuint> meshVao, meshVbo;
  std::vector<GLsizei> meshVertexCount;
  std::vector<int> meshCopies;  // copies of the mesh its vertex buffer holds, end to end
  // Per mesh: its instance buffer (a uniform buffer read a batch at a time),
  // what it holds, and whether that went stale. Static objects under a moving
  // camera keep their buffers frame after frame.
  std::vector<GLuint> instanceVbo;
  std::vector<size_t> instanceCapacity;  // bytes
  // Instances in the buffer as last uploaded. DrawOpaque draws from this count, not from the
  // bucket's size.
  std::vector<GLsizei> instanceCount;
  // Set by the constructor and GatherMeshes, cleared by DrawOpaque after the upload.
  std::vector<uint8_t> bucketDirty;
  std::vector<uint64_t> meshVersions;  // the world's, as last copied
  // For draws that read no vertex buffer: a core profile still requires some vertex array to be
  // bound.
  GLuint emptyVao = 0;
  GLuint particleVao = 0, particleVbo = 0;
  // Capacities are in bytes and are kept up to date by Upload.
  size_t particleCapacity = 0;
  GLuint shadowVao = 0, shadowVbo = 0;
  size_t shadowCapacity = 0;
  GLuint trailVao = 0, trailVbo = 0;
  size_t trailCapacity = 0;

  // Per-frame staging, kept between frames so steady frames do not allocate.
  std::vector<std::vector<InstanceData>> buckets;
  std::vector<ParticleInstance> particles;
  std::vector<ShadowInstance> shadows;
  std::vector<TrailVertex> trailVertices;

  // Fences after the last frames' commands, oldest first. A frame starts
  // drawing once fewer than kFramesInFlight frames before it are unfinished:
  // a software GL bins each frame into scenes its rasteriser threads work
  // through later, and with nothing to hold it the game runs ahead and the
  // queued scenes grow into gigabytes (up to 2.5 GB for a 1280x720 race on a
  // busy machine). Two in flight keep the binning of a frame going while the
  // one before is rasterised; one in flight held ~60 MB less but made frames
  // ~1.8x slower there.
  static constexpr int kFramesInFlight = 2;

  // Makes room in mesh `m`'s vertex buffer for the copies a draw of `count`
  // instances needs (a batch at most), doubling as it goes.
  void GrowMeshCopies(size_t m, int count);
  // Slot 0 is the oldest. WaitForFrames shifts the slots down and empties the last; FenceFrame
  // fills it again at the end of the frame.
  GLsync frameFences[kFramesInFlight] = {};

  // The per-mesh vectors stay empty when the shaders failed to build, hence the checks. The single
  // names are then 0, which glDelete calls skip.
  ~Gpu() {
    for (GLsync fence : frameFences)
      if (fence) glDeleteSync(fence);
    if (!meshVao.empty())
      glDeleteVertexArrays(static_cast<GLsizei>(meshVao.size()), meshVao.data());
    if (!meshVbo.empty()) glDeleteBuffers(static_cast<GLsizei>(meshVbo.size()), meshVbo.data());
    if (!instanceVbo.empty())
      glDeleteBuffers(static_cast<GLsizei>(instanceVbo.size()), instanceVbo.data());
    const GLuint buffers[] = {particleVbo, shadowVbo, trailVbo};
    glDeleteBuffers(3, buffers);
    const GLuint arrays[] = {emptyVao, particleVao, shadowVao, trailVao};
    glDeleteVertexArrays(4, arrays);
  }
};

namespace {

// Uploads `bytes` into `vbo`, growing it when needed (orphaning each frame so
// the driver never waits on the previous frame's data).
void Upload(GLuint vbo, size_t& capacity, const void* data, size_t bytes) {
  // Stays bound on return. `capacity` must belong to this `vbo`, since it is the only record of
  // the buffer's size.
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  // At least doubles, so a slowly growing list seldom changes size: from 1000 bytes, a need of
  // 1200 gives 2000, while a need of 2500 gives 2500.
  if (bytes > capacity) capacity = std::max(bytes, capacity * 2);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

// One block of instances: what a mesh draw binds.
constexpr size_t kBatchBytes = shaders::kMeshBatch * sizeof(InstanceData);
// InstanceData is copied byte for byte into the uniform block, so a change in its size has to go
// together with the shader's block.
static_assert(sizeof(InstanceData) == 64, "the mesh shader reads four vec4 per instance");

}  // namespace

// Mesh draws are not instanced: one glDrawArrays runs through as many copies of the mesh as there
// are instances in the batch. This keeps enough copies in the buffer, and must run before a draw
// that needs more.
void Renderer::Gpu::GrowMeshCopies(size_t m, int count) {
  const int want = std::min(count, shaders::kMeshBatch);
  int& copies = meshCopies[m];
  if (want <= copies) return;
  // With 1 copy held, 3 instances give max(3, 2) = 3 copies; a fourth instance then gives max(4,
  // 6) = 6. More than a batch is never needed, since larger counts are split over several draws.
  // The count does not shrink again.
  copies = std::min(shaders::kMeshBatch, std::max(want, copies * 2));
  const MeshData& mesh = MeshLibrary::Get(static_cast<int>(m));
  std::vector<MeshVertex> repeated;
  repeated.reserve(mesh.vertices.size() * static_cast<size_t>(copies));
  for (int c = 0; c < copies; ++c)
    repeated.insert(repeated.end(), mesh.vertices.begin(), mesh.vertices.end());
  // The buffer keeps its name, so the attribute pointers recorded in the mesh's vertex array stay
  // valid.
  glBindBuffer(GL_ARRAY_BUFFER, meshVbo[m]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(repeated.size() * sizeof(MeshVertex)),
               repeated.data(), GL_STATIC_DRAW);
}

namespace {

// Works on the vertex array and GL_ARRAY_BUFFER bound at the time, so both must be bound first.
// The divisor of 1 moves the attribute on once per instance instead of once per vertex.
void InstanceAttrib(GLuint index, GLint size, GLsizei stride, size_t offset) {
  glEnableVertexAttribArray(index);
  glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offset));
  glVertexAttribDivisor(index, 1);
}

}  // namespace

// Builds the programs, looks up their uniforms, then makes the buffers. If a program fails to
// build, it returns early with `ok_` not set, and Draw then only clears the window and runs the
// overlays. Needs a current GL context.
Renderer::Renderer(Scene& scene) : scene_(scene), gpu_(std::make_unique<Gpu>()) {
  Gpu& g = *gpu_;
  using namespace shaders;
  const std::string common = std::string(kSkyFog);
  std::string error;
  const bool built =
      g.mesh.Build(kMeshVertex, common + kMeshFragment, error) &&
      g.sky.Build(kSkyVertex, common + kSkyFragment, error) &&
      g.particle.Build(std::string(kQuadCorners) + kParticleVertex, common + kParticleFragment,
                       error) &&
      g.shadow.Build(std::string("uniform vec3 uCameraPos;\n") + kQuadCorners + kShadowVertex,
                     common + kShadowFragment, error) &&
      g.trail.Build(kTrailVertex, common + kTrailFragment, error) &&
      g.present.Build(kPresentVertex, kPresentFragment, error);
  // The && chain stops at the first failure, so `error` holds that program's message.
  if (!built) {
    Log::Error("renderer: " + error);
    return;
  }
  g.meshU.Find(g.mesh);
  g.skyU.Find(g.sky);
  g.particleU.Find(g.particle);
  g.shadowU.Find(g.shadow);
  g.trailU.Find(g.trail);
  g.lightDir = g.mesh.Uniform("uLightDir");
  g.lightColor = g.mesh.Uniform("uLightColor");
  g.ambientSky = g.mesh.Uniform("uAmbientSky");
  g.ambientGround = g.mesh.Uniform("uAmbientGround");
  g.invViewProj = g.sky.Uniform("uInvViewProj");
  g.sunDir = g.sky.Uniform("uSunDir");
  g.sunColor = g.sky.Uniform("uSunColor");
  g.camRight = g.particle.Uniform("uCamRight");
  g.camUp = g.particle.Uniform("uCamUp");
  g.presentScene = g.present.Uniform("uScene");
  g.meshVertices = g.mesh.Uniform("uMeshVertices");
  // Block binding 0 is the index DrawOpaque passes to glBindBufferRange; the two must agree.
  glUniformBlockBinding(g.mesh.id(), glGetUniformBlockIndex(g.mesh.id(), "Instances"), 0);
  glGetIntegerv(GL_MAX_SAMPLES, &g.maxSamples);

  // Every mesh is uploaded now, once; the library takes no more after this.
  MeshLibrary::Close();
  const int meshCount = MeshLibrary::Count();
  g.instanceVbo.resize(static_cast<size_t>(meshCount));
  g.instanceCapacity.assign(static_cast<size_t>(meshCount), 0);
  g.instanceCount.assign(static_cast<size_t>(meshCount), 0);
  // Everything starts dirty, so the first frame fills each list that has something to draw.
  g.bucketDirty.assign(static_cast<size_t>(meshCount), 1);
  glGenBuffers(meshCount, g.instanceVbo.data());
  g.meshVao.resize(static_cast<size_t>(meshCount));
  g.meshVbo.resize(static_cast<size_t>(meshCount));
  g.meshVertexCount.resize(static_cast<size_t>(meshCount));
  // The upload loop below stores one copy of each mesh; GrowMeshCopies adds more when a draw needs
  // them.
  g.meshCopies.assign(static_cast<size_t>(meshCount), 1);
  g.buckets.resize(static_cast<size_t>(meshCount));
  glGenVertexArrays(meshCount, g.meshVao.data());
  glGenBuffers(meshCount, g.meshVbo.data());
  for (int i = 0; i < meshCount; ++i) {
    const MeshData& m = MeshLibrary::Get(i);
    glBindVertexArray(g.meshVao[static_cast<size_t>(i)]);
    glBindBuffer(GL_ARRAY_BUFFER, g.meshVbo[static_cast<size_t>(i)]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(MeshVertex)),
                 m.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
    // Four bytes, normalised: 255 reaches the shader as 1.0. There is no instance attribute in
    // this vertex array, as instances come through the uniform block.
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex),
                          reinterpret_cast<const void*>(offsetof(MeshVertex, color)));
    g.meshVertexCount[static_cast<size_t>(i)] = static_cast<GLsizei>(m.vertices.size());
  }

  glGenVertexArrays(1, &g.emptyVao);

  glGenVertexArrays(1, &g.particleVao);
  glGenBuffers(1, &g.particleVbo);
  glBindVertexArray(g.particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, g.particleVbo);
  // Only per-instance attributes are set up: the quad's six corners come from the shader, so there
  // is no corner buffer.
  InstanceAttrib(0, 4, sizeof(ParticleInstance), offsetof(ParticleInstance, centerSize));
  InstanceAttrib(1, 4, sizeof(ParticleInstance), offsetof(ParticleInstance, color));

  glGenVertexArrays(1, &g.shadowVao);
  glGenBuffers(1, &g.shadowVbo);
  glBindVertexArray(g.shadowVao);
  glBindBuffer(GL_ARRAY_BUFFER, g.shadowVbo);
  InstanceAttrib(0, 4, sizeof(ShadowInstance), offsetof(ShadowInstance, centerRadius));
  InstanceAttrib(1, 4, sizeof(ShadowInstance), offsetof(ShadowInstance, axisAlpha));
  InstanceAttrib(2, 3, sizeof(ShadowInstance), offsetof(ShadowInstance, normal));

  glGenVertexArrays(1, &g.trailVao);
  glGenBuffers(1, &g.trailVbo);
  glBindVertexArray(g.trailVao);
  glBindBuffer(GL_ARRAY_BUFFER, g.trailVbo);
  // No divisor here: trails are ordinary triangles with one entry per vertex.
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TrailVertex),
                        reinterpret_cast<const void*>(offsetof(TrailVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(TrailVertex),
                        reinterpret_cast<const void*>(offsetof(TrailVertex, color)));
  glBindVertexArray(0);
  // Set last, so that Draw uses the programs and buffers only when all of them were made.
  ok_ = true;
}

// Defined here because Gpu is an incomplete type in the header, and the owning pointer needs the
// full type to delete it.
Renderer::~Renderer() = default;

// Moves particles on by the frame's delta time and samples the trails before drawing.
void Renderer::Render() { Draw(true); }
// Draws again without simulating particles or sampling trails, so repeated calls do not speed the
// effects up. Moved objects and the camera are still picked up.
void Renderer::Redraw() { Draw(false); }

// Called once at the start of each frame. With two slots, frame 5 waits for the fence of frame 3,
// while frame 4 may still be unfinished.
void Renderer::WaitForFrames() {
  Gpu& g = *gpu_;
  // The oldest fence is waited for; the others move up a place.
  GLsync oldest = g.frameFences[0];
  for (int i = 0; i + 1 < Gpu::kFramesInFlight; ++i) g.frameFences[i] = g.frameFences[i + 1];
  g.frameFences[Gpu::kFramesInFlight - 1] = nullptr;
  // The first frames find empty slots and do not wait.
  if (!oldest) return;
#ifndef __EMSCRIPTEN__
  // WebGL allows no waiting; the page's frame pacing holds the browser back.
  constexpr GLuint64 kTimeout = 2'000'000'000;  // ns: a stuck driver does not hang the game
  // The flush bit makes sure the fence itself has been sent to the driver; otherwise the wait
  // could sit out its whole timeout. The result is ignored, so the frame goes on after a timeout
  // too.
  glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, kTimeout);
#endif
  glDeleteSync(oldest);
}

// Stores a clamped copy: -4 samples become 0, 32 become 16, and a scale above 100 percent becomes
// 100. The driver's own sample limit is applied later, in BindSceneTarget.
void Renderer::SetQuality(const SceneQuality& quality) {
  SceneQuality q;
  q.samples = quality.samples <= 0 ? 0 : std::min(quality.samples, 16);
  q.scalePercent = std::clamp(quality.scalePercent, SceneQuality::kMinScale, 100);
  gQuality = q;
}

SceneQuality Renderer::Quality() { return gQuality; }

// Chooses where the scene is drawn, binds it and sets the viewport. Returns true when that is the
// offscreen target, in which case the frame must end with PresentScene for the scene to reach the
// window.
bool Renderer::BindSceneTarget(int width, int height) {
  Gpu& g = *gpu_;
  const SceneQuality q = gQuality;
  const int samples = std::min(q.samples, static_cast<int>(g.maxSamples));
  // Adding 50 rounds to the nearest pixel: a width of 1281 at 75 percent is 96075 + 50, divided by
  // 100, so 961. The lower bound of 1 keeps the target from having an empty side.
  const int w = std::max(1, (width * q.scalePercent + 50) / 100);
  const int h = std::max(1, (height * q.scalePercent + 50) / 100);
  // Full size without multisampling gains nothing from a detour, so it goes straight to the
  // window.
  bool use = samples > 0 || w != width || h != height;
  if (use && !g.target.Matches(w, h, samples)) g.target.Make(w, h, samples);
  use = use && !g.target.failed;
  if (!use && g.target.fbo) g.target.Release();
  glBindFramebuffer(GL_FRAMEBUFFER, use ? g.target.fbo : 0);
  stats_.sceneTarget = use;
  stats_.sceneWidth = use ? w : width;
  stats_.sceneHeight = use ? h : height;
  stats_.sceneSamples = use ? samples : 0;
  glViewport(0, 0, stats_.sceneWidth, stats_.sceneHeight);
  return use;
}

// Copies the scene target to the whole window. Changes depth test, blending and framebuffer
// bindings, which FinishFrame relies on or puts right.
void Renderer::PresentScene(int width, int height) {
  Gpu& g = *gpu_;
  SceneTarget& t = g.target;
  if (t.samples > 0) {
    // A multisample resolve needs source and destination of the same size, so it happens at the
    // scene's size; the stretch to the window is left to the draw below.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.resolveFbo);
    glBlitFramebuffer(0, 0, t.width, t.height, 0, 0, t.width, t.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
  // Binds the window for both reading and drawing, undoing the split bindings of the resolve.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  // The copy must replace each window pixel: neither leftover depth nor the scene's alpha may
  // affect it.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_FALSE);
  g.present.Use();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t.texture);
  glUniform1i(g.presentScene, 0);
  glBindVertexArray(g.emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // Unbound so the texture is not still attached to a texture unit when the next frame renders
  // into it.
  glBindTexture(GL_TEXTURE_2D, 0);
  glDepthMask(GL_TRUE);
}

// Must follow the frame's last GL commands, since the fence covers only what was issued before it.
void Renderer::FenceFrame() {
  Gpu& g = *gpu_;
  GLsync& last = g.frameFences[Gpu::kFramesInFlight - 1];
  // WaitForFrames has normally emptied this slot already; the check keeps a fence from leaking if
  // two frames are fenced without a wait between them.
  if (last) glDeleteSync(last);
  last = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

// What the passes of one frame share.
struct Renderer::Frame {
  SteadyClock::time_point start;
  // Summed by Timed and subtracted from the frame's total to give cpuSeconds.
  double driver = 0;  // seconds inside clear and draw calls
  // Points at the current settings, not a copy; set by Draw before any pass uses it.
  const RenderLook* look = nullptr;
  bool flatSky = false;
  // Also sent to the programs as the flat colour, so it is set even when the sky is drawn.
  Color clearColor;
  Vec3 camPos{0, 0, 0};
  Quat camRot{1, 0, 0, 0};
  Mat4 viewProj{1.0f};
  Vec4 planes[6];
  bool advance = false;
  float dt = 0;
  double now = 0;
  RenderWorld* world = nullptr;
  bool sceneTarget = false;   // the scene goes into the target, then the window
  int width = 0, height = 0;  // the window's

  template <class Fn>
  void Timed(Fn&& fn) {
    // Measures how long the calls hold this thread, not how long the GPU works on them.
    const auto a = SteadyClock::now();
    fn();
    driver += Seconds(a, SteadyClock::now());
  }

  // The camera, sky and fog uniforms every program shares.
  void SetCommon(const CommonUniforms& u) const {
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, &viewProj[0][0]);
    glUniform3f(u.cameraPos, camPos.x, camPos.y, camPos.z);
    SetColor3(u.skyTop, look->skyTop);
    SetColor3(u.skyHorizon, look->skyHorizon);
    SetColor3(u.skyBottom, look->skyBottom);
    SetColor3(u.flatColor, clearColor);
    glUniform1i(u.flatSky, flatSky ? 1 : 0);
    if (look->fog) {
      glUniform2f(u.fog, look->fogStart, look->fogEnd);
    } else {
      // Sent even when fog is off: a program keeps its uniform values between frames, so an
      // earlier range would otherwise remain.
      glUniform2f(u.fog, 0, 0);
    }
  }
};

// One whole frame: wait, choose a target, clear, gather, draw, then overlays and fence. Both ways
// out run the overlays and call FenceFrame, which keeps the fence slots in step with
// WaitForFrames.
void Renderer::Draw(bool advance) {
  stats_ = RenderStats{};
  {
    const auto waitStart = SteadyClock::now();
    WaitForFrames();
    stats_.waitSeconds = Seconds(waitStart, SteadyClock::now());
  }
  Frame f;
  // Taken after the wait, so cpuSeconds does not include waitSeconds.
  f.start = SteadyClock::now();
  const int width = Screen::width();
  const int height = Screen::height();
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const RenderLook& look = RenderSettings::Current();
  f.look = &look;
  Camera* camera = Camera::main();
  // A main camera that belongs to another scene counts as no camera.
  if (camera && &camera->scene() != &scene_) camera = nullptr;

  view_ = FrameView{};
  view_.width = width;
  view_.height = height;

  // The order of the tests matters: without `ok_` or a camera there is no scene to draw, and
  // BindSceneTarget is not called at all.
  const bool target = ok_ && camera && BindSceneTarget(width, height);
  if (!target) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    stats_.sceneWidth = width;
    stats_.sceneHeight = height;
  }
  f.sceneTarget = target;
  f.width = width;
  f.height = height;
  // glClear respects the depth mask, so with writes left off the depth buffer would keep its old
  // contents.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  f.flatSky = camera && camera->clear == CameraClear::Color;
  // With a drawn sky the horizon colour is used for clearing and is also passed on as the flat
  // colour.
  f.clearColor = f.flatSky ? camera->background : look.skyHorizon;
  glClearColor(f.clearColor.r, f.clearColor.g, f.clearColor.b, 1);
  f.Timed([] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); });

  if (!ok_ || !camera) {
    // Nothing to look through: the clear colour, and the overlays still draw.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Taken before the overlays, so their time counts neither as CPU nor as draw time here.
    stats_.cpuSeconds = Seconds(f.start, SteadyClock::now()) - f.driver;
    stats_.drawSeconds = f.driver;
    RunOverlayPasses(view_);
    FenceFrame();
    return;
  }

  const Transform& camT = camera->transform();
  f.camPos = camT.position();
  f.camRot = camT.rotation();
  const Mat4 viewM = camera->ViewMatrix();
  // The aspect is the window's. The scaled target's sides are rounded separately and may differ
  // slightly in proportion, but the picture is stretched back to the window.
  const Mat4 proj = camera->ProjectionMatrix(aspect);
  f.viewProj = proj * viewM;
  view_.hasCamera = true;
  view_.view = viewM;
  view_.projection = proj;
  view_.cameraPosition = f.camPos;
  view_.cameraRotation = f.camRot;
  // Computed from this frame's matrix and used by GatherMeshes for culling.
  FrustumPlanes(f.viewProj, f.planes);

  f.advance = advance;
  f.dt = advance ? Time::deltaTime() : 0.0f;
  f.now = Time::timeAsDouble();
  f.world = &RenderWorld::Get();

  // The order is fixed: gathering fills the lists the draws read, the sky relies on the depth of
  // the opaque meshes, and blended effects need the finished background under them.
  GatherMeshes(f);
  GatherEffects(f);
  DrawOpaque(f);
  DrawSky(f);
  DrawEffects(f);
  FinishFrame(f);
}

// Pass one: world poses of moved objects, culling, and which meshes' drawn
// sets changed. Pass two copies instances only for those meshes.
void Renderer::GatherMeshes(Frame& f) {
  Gpu& g = *gpu_;
  RenderWorld& world = *f.world;
  const Vec4* planes = f.planes;
  g.meshVersions.resize(g.buckets.size(), 0);
  // Bounded by both sizes, because the world's list of versions may differ in length from the
  // buckets.
  for (size_t m = 0; m < g.buckets.size() && m < world.meshVersions.size(); ++m) {
    if (world.meshVersions[m] == g.meshVersions[m]) continue;
    g.meshVersions[m] = world.meshVersions[m];
    // Catches changes to a mesh's entries that the stamp and visibility tests below would not
    // notice.
    g.bucketDirty[m] = 1;
  }
  bool anyDirty = false;
  for (MeshEntry& e : world.meshes) {
    // A negative mesh number means nothing to draw; it must be skipped before it is used as an
    // index.
    if (e.scene != &scene_ || e.mesh < 0) continue;
    const uint64_t stamp = e.transform->changeStamp();
    bool changed = false;
    // The matrix and sphere are recomputed only after the transform has changed; otherwise the
    // values stored in the entry are used again.
    if (stamp != e.stamp) {
      e.stamp = stamp;
      changed = true;
      const Mat4& m = e.transform->localToWorld();
      // The matrix is stored as three rows of four floats, with the translation at 3, 7 and 11.
      // The fourth row of an affine matrix is 0 0 0 1 and is left out.
      float* r = e.instance.rows;
      for (int row = 0; row < 3; ++row) {
        r[row * 4 + 0] = m[0][row];
        r[row * 4 + 1] = m[1][row];
        r[row * 4 + 2] = m[2][row];
        r[row * 4 + 3] = m[3][row];
      }
      const MeshData& md = MeshLibrary::Get(e.mesh);
      const Vec3 c = Vec3(m * Vec4(md.boundsCenter, 1));
      // The longest transformed axis, so the sphere still covers the mesh under uneven scale:
      // scale (2, 1, 3) with a bounding radius of 0.5 gives 1.5. Comparing squares leaves a single
      // square root.
      const float s =
          std::sqrt(std::max({glm::dot(Vec3(m[0]), Vec3(m[0])), glm::dot(Vec3(m[1]), Vec3(m[1])),
                              glm::dot(Vec3(m[2]), Vec3(m[2]))}));
      e.sphere = Vec4(c, md.boundsRadius * s);
    }
    bool inside = true;
    for (int p = 0; p < 6; ++p) {
      // Culled only when the whole sphere lies behind one plane: with radius 2, a centre 1.5
      // behind stays and one 2.5 behind goes. A sphere near a corner may be kept although it is
      // out of view, which costs a little drawing but loses nothing.
      if (planes[p].x * e.sphere.x + planes[p].y * e.sphere.y + planes[p].z * e.sphere.z +
              planes[p].w <
          -e.sphere.w) {
        inside = false;
        break;
      }
    }
    if (!inside) ++stats_.culled;
    // An object that moves while out of view leaves the list as it is; only entering, leaving or
    // moving within the view makes it stale.
    if (inside != e.visible || (inside && changed)) {
      e.visible = inside;
      g.bucketDirty[static_cast<size_t>(e.mesh)] = 1;
      anyDirty = true;
    }
  }
  // Adds the flags set outside the loop above, by the version check or the constructor.
  for (uint8_t d : g.bucketDirty) anyDirty |= d != 0;
  if (anyDirty) {
    // A stale list is rebuilt from scratch. Clean ones are not touched, and their GPU buffers are
    // used again as they are.
    for (size_t m = 0; m < g.buckets.size(); ++m)
      if (g.bucketDirty[m]) g.buckets[m].clear();
    for (const MeshEntry& e : world.meshes) {
      if (!e.visible || e.scene != &scene_ || e.mesh < 0) continue;
      if (g.bucketDirty[static_cast<size_t>(e.mesh)])
        g.buckets[static_cast<size_t>(e.mesh)].push_back(e.instance);
    }
  }
}

// Particles, blob shadows and trails: advanced (unless redrawing) and copied
// into their vertex lists.
void Renderer::GatherEffects(Frame& f) {
  Gpu& g = *gpu_;
  RenderWorld& world = *f.world;
  const RenderLook& look = *f.look;
  const bool advance = f.advance;
  const float dt = f.dt;
  const double now = f.now;
  const Vec3& camPos = f.camPos;
  g.particles.clear();
  for (ParticleSystem* ps : world.particles) {
    if (&ps->scene() != &scene_) continue;
    // Skipped on a redraw, so the particles keep their positions and ages.
    if (advance) ps->Simulate(dt);
    const int n = ps->particleCount();
    if (n == 0) continue;
    const bool local = !ps->worldSpace;
    // Local particles follow their object. World-space ones already hold final positions and are
    // copied without the matrix.
    const Mat4 toWorld = local ? ps->transform().localToWorld() : Mat4(1.0f);
    const ParticleSystem::Particle* parts = ps->particles();
    for (int i = 0; i < n; ++i) {
      const ParticleSystem::Particle& p = parts[i];
      // Share of the particle's life that has passed: 0 at birth, 1 at the end.
      const float t = p.age / p.lifetime;
      const Vec3 pos = local ? Vec3(toWorld * Vec4(p.position, 1)) : p.position;
      ParticleInstance pi;
      pi.centerSize[0] = pos.x;
      pi.centerSize[1] = pos.y;
      pi.centerSize[2] = pos.z;
      // Size 2 with an end scale of 0.5 is, at half its life, 2 * (1 - 0.5 * 0.5) = 1.5.
      pi.centerSize[3] = p.size * (1 + (ps->endSizeScale - 1) * t);
      // The system's colour runs from start to end over the life, and the particle's own tint
      // multiplies it.
      pi.color[0] = p.tint.r * (ps->startColor.r + (ps->endColor.r - ps->startColor.r) * t);
      pi.color[1] = p.tint.g * (ps->startColor.g + (ps->endColor.g - ps->startColor.g) * t);
      pi.color[2] = p.tint.b * (ps->startColor.b + (ps->endColor.b - ps->startColor.b) * t);
      pi.color[3] = p.tint.a * (ps->startColor.a + (ps->endColor.a - ps->startColor.a) * t);
      g.particles.push_back(pi);
    }
  }

  g.shadows.clear();
  for (BlobShadow* bs : world.shadows) {
    if (&bs->scene() != &scene_) continue;
    const Transform& t = bs->transform();
    const Quat rot = t.rotation();
    // The offset turns with the object but is not scaled with it.
    const Vec3 origin = t.position() + rot * bs->offset;
    Vec3 point, normal;
    float alpha = bs->opacity * look.shadowOpacity;
    float radius = bs->radius;
    if (probe_) {
      // No ground within reach means no shadow.
      if (!probe_(origin, bs->maxHeight, point, normal)) continue;
      const float h = glm::distance(origin, point);
      // Higher above the ground the shadow gets fainter and wider: 1 unit up with a maximum of 4
      // gives a fade of 0.75, so alpha times 0.75 and radius times 1.075. A maximum of 0 or less
      // gives 0, and the shadow is skipped.
      const float fade = bs->maxHeight > 0 ? 1 - h / bs->maxHeight : 0;
      if (fade <= 0) continue;
      alpha *= fade;
      radius *= 1 + 0.3f * (1 - fade);
    } else {
      // Without a probe the ground is taken to lie `groundOffset` below the origin, along the
      // object's own up direction, with no fade.
      normal = rot * kVecUp;
      point = origin - normal * bs->groundOffset;
    }
    normal = glm::normalize(normal);
    // The object's forward direction, turned a quarter within the ground plane, orients the blob
    // with the object.
    Vec3 axis = glm::cross(normal, rot * kVecForward);
    // When forward points along the normal the cross product is almost zero, and normalising it
    // would give NaN.
    if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(normal, kVecRight);
    axis = glm::normalize(axis);
    ShadowInstance si{{point.x, point.y, point.z, radius},
                      {axis.x, axis.y, axis.z, alpha},
                      {normal.x, normal.y, normal.z}};
    g.shadows.push_back(si);
  }

  g.trailVertices.clear();
  for (TrailRenderer* tr : world.trails) {
    if (&tr->scene() != &scene_) continue;
    if (advance) tr->Sample(now);
    const auto& pts = tr->points();
    // One point makes no segment.
    if (pts.size() < 2) continue;
    // The floor keeps the division below away from zero.
    const float life = std::max(tr->time, 1e-3f);
    // Gives the two border points and the colour of the ribbon at point `i`. The direction runs
    // from the previous to the next point, or uses the point itself at either end, and the ribbon
    // is widened across both that direction and the line to the camera, so it faces the viewer.
    auto edge = [&](size_t i, Vec3& left, Vec3& right, Color& c) {
      const Vec3 a = pts[i > 0 ? i - 1 : i].position;
      const Vec3 b = pts[i + 1 < pts.size() ? i + 1 : i].position;
      Vec3 side = glm::cross(b - a, camPos - pts[i].position);
      const float len = glm::length(side);
      // Coinciding points, or a trail seen exactly end on, give no sideways direction; a fixed one
      // avoids dividing by zero.
      side = len > 1e-6f ? side / len : kVecRight;
      // Age as a share of the trail's life, 0 for new and 1 for old. The times are subtracted as
      // doubles before the cast, which keeps small ages exact late in a long session.
      const float u = std::clamp(static_cast<float>(now - pts[i].time) / life, 0.0f, 1.0f);
      // Half the width, as it is applied to both sides: from width 1 to 0, at u = 0.25 the width
      // is 0.75 and each side gets 0.375.
      const float w = 0.5f * (tr->width + (tr->endWidth - tr->width) * u);
      left = pts[i].position - side * w;
      right = pts[i].position + side * w;
      c = Color{tr->color.r + (tr->endColor.r - tr->color.r) * u,
                tr->color.g + (tr->endColor.g - tr->color.g) * u,
                tr->color.b + (tr->endColor.b - tr->color.b) * u,
                tr->color.a + (tr->endColor.a - tr->color.a) * u};
    };
    Vec3 l0, r0, l1, r1;
    Color c0, c1;
    edge(0, l0, r0, c0);
    for (size_t i = 1; i < pts.size(); ++i) {
      edge(i, l1, r1, c1);
      auto put = [&](const Vec3& p, const Color& c) {
        g.trailVertices.push_back({{p.x, p.y, p.z}, {c.r, c.g, c.b, c.a}});
      };
      // Two triangles per segment, (l0, r0, r1) and (l0, r1, l1). Writing separate triangles lets
      // all trails share one list and one draw without being joined to each other.
      put(l0, c0);
      put(r0, c0);
      put(r1, c1);
      put(l0, c0);
      put(r1, c1);
      put(l1, c1);
      ++stats_.trailSegments;
      // The far edge becomes the next segment's near edge, so neighbours meet without a gap and
      // each edge is computed once.
      l0 = l1;
      r0 = r1;
      c0 = c1;
    }
  }
}

// The opaque meshes, one draw per block of a mesh's instances; changed instance lists are
// uploaded first.
void Renderer::DrawOpaque(Frame& f) {
  Gpu& g = *gpu_;
  const RenderLook& look = *f.look;
  // This depth state also holds for DrawSky and DrawEffects, which change only the depth mask.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);

  bool anyInstances = false;
  for (size_t m = 0; m < g.buckets.size(); ++m) {
    if (g.bucketDirty[m]) {
      // Orphaned and refilled, so the driver never waits on last frame's copy.
      // Whole batches: each draw binds a full block's worth.
      const auto& b = g.buckets[m];
      const size_t bytes = b.size() * sizeof(InstanceData);
      // An empty list uploads nothing; the count of 0 stored below keeps the old contents from
      // being drawn.
      if (bytes > 0) {
        // Rounded up to full blocks, because the last draw binds a whole block even when it is
        // partly filled. If a block were 1024 bytes, 20 instances (1280 bytes) would reserve 2048.
        const size_t whole = (bytes + kBatchBytes - 1) / kBatchBytes * kBatchBytes;
        if (whole > g.instanceCapacity[m])
          g.instanceCapacity[m] = std::max(whole, g.instanceCapacity[m] * 2);
        glBindBuffer(GL_UNIFORM_BUFFER, g.instanceVbo[m]);
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(g.instanceCapacity[m]), nullptr,
                     GL_STREAM_DRAW);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(bytes), b.data());
        ++stats_.uploads;
        // Must happen before the draws below, which read one copy of the mesh per instance in a
        // batch.
        g.GrowMeshCopies(m, static_cast<int>(b.size()));
      }
      g.instanceCount[m] = static_cast<GLsizei>(b.size());
      g.bucketDirty[m] = 0;
    }
    anyInstances |= g.instanceCount[m] > 0;
  }
  if (anyInstances) {
    g.mesh.Use();
    f.SetCommon(g.meshU);
    // A zero direction cannot be normalised, so the light then shines straight down.
    const Vec3 ld = glm::length(look.lightDirection) > 1e-6f ? glm::normalize(look.lightDirection)
                                                             : Vec3(0, -1, 0);
    glUniform3f(g.lightDir, ld.x, ld.y, ld.z);
    SetColor3(g.lightColor, look.lightColor, look.lightIntensity);
    SetColor3(g.ambientSky, look.ambientSky);
    SetColor3(g.ambientGround, look.ambientGround);
    for (size_t m = 0; m < g.buckets.size(); ++m) {
      const GLsizei count = g.instanceCount[m];
      if (count == 0 || g.meshVertexCount[m] == 0) continue;
      glBindVertexArray(g.meshVao[m]);
      // The length of one copy, sent because the draw sees all copies as one run of vertices.
      glUniform1i(g.meshVertices, g.meshVertexCount[m]);
      // If a batch were 100, then 250 instances would go out as draws of 100, 100 and 50.
      for (GLsizei first = 0; first < count; first += shaders::kMeshBatch) {
        const GLsizei n = std::min<GLsizei>(count - first, shaders::kMeshBatch);
        // `first` moves in whole batches, so the offset is a multiple of kBatchBytes. GL wants
        // such offsets aligned to GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, which any change of batch
        // size has to respect.
        glBindBufferRange(GL_UNIFORM_BUFFER, 0, g.instanceVbo[m],
                          static_cast<GLintptr>(first) * sizeof(InstanceData),
                          static_cast<GLsizeiptr>(kBatchBytes));
        f.Timed([&] { glDrawArrays(GL_TRIANGLES, 0, g.meshVertexCount[m] * n); });
        ++stats_.drawCalls;
        ++stats_.batches;
      }
      stats_.meshInstances += count;
    }
  }
}

// Sky after the opaque meshes: only uncovered pixels pass the depth test.
void Renderer::DrawSky(Frame& f) {
  Gpu& g = *gpu_;
  const RenderLook& look = *f.look;
  // The clear has already painted the flat colour.
  if (f.flatSky) return;
  g.sky.Use();
  f.SetCommon(g.skyU);
  const Mat4 inv = glm::inverse(f.viewProj);
  glUniformMatrix4fv(g.invViewProj, 1, GL_FALSE, &inv[0][0]);
  // The light direction points away from the sun, so it is reversed. The fallback of up matches
  // the downward light DrawOpaque uses for a zero direction.
  Vec3 sun = -look.lightDirection;
  sun = glm::length(sun) > 1e-6f ? glm::normalize(sun) : kVecUp;
  glUniform3f(g.sunDir, sun.x, sun.y, sun.z);
  SetColor3(g.sunColor, look.lightColor);
  // The sky leaves the depth buffer as the meshes wrote it.
  glDepthMask(GL_FALSE);
  glBindVertexArray(g.emptyVao);
  f.Timed([] { glDrawArrays(GL_TRIANGLES, 0, 3); });
  ++stats_.drawCalls;
}

// Blended effects over the scene: blob shadows, trails, particles.
void Renderer::DrawEffects(Frame& f) {
  Gpu& g = *gpu_;
  const Quat& camRot = f.camRot;
  // Depth is tested but not written: meshes hide the effects behind them, while overlapping
  // effects blend instead of cutting each other out.
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  if (!g.shadows.empty()) {
    g.shadow.Use();
    f.SetCommon(g.shadowU);
    // Only the buffer's storage is replaced, so the vertex array made in the constructor still
    // points at it.
    Upload(g.shadowVbo, g.shadowCapacity, g.shadows.data(),
           g.shadows.size() * sizeof(ShadowInstance));
    glBindVertexArray(g.shadowVao);
    f.Timed(
        [&] { glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(g.shadows.size())); });
    ++stats_.drawCalls;
    stats_.shadows = static_cast<int>(g.shadows.size());
  }

  if (!g.trailVertices.empty()) {
    g.trail.Use();
    f.SetCommon(g.trailU);
    Upload(g.trailVbo, g.trailCapacity, g.trailVertices.data(),
           g.trailVertices.size() * sizeof(TrailVertex));
    glBindVertexArray(g.trailVao);
    f.Timed([&] { glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(g.trailVertices.size())); });
    ++stats_.drawCalls;
  }

  if (!g.particles.empty()) {
    g.particle.Use();
    f.SetCommon(g.particleU);
    // The camera's own axes in world space, so the quads are spread out parallel to the screen.
    const Vec3 right = camRot * kVecRight;
    const Vec3 up = camRot * kVecUp;
    glUniform3f(g.camRight, right.x, right.y, right.z);
    glUniform3f(g.camUp, up.x, up.y, up.z);
    Upload(g.particleVbo, g.particleCapacity, g.particles.data(),
           g.particles.size() * sizeof(ParticleInstance));
    glBindVertexArray(g.particleVao);
    f.Timed([&] {
      glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(g.particles.size()));
    });
    ++stats_.drawCalls;
    stats_.particles = static_cast<int>(g.particles.size());
  }
}

// Leaves the state the overlay passes start from and runs them.
void Renderer::FinishFrame(Frame& f) {
  // Writes go back on and testing goes off for the overlays, whichever path the scene took.
  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  // Done before the overlays, so they draw straight into the window at its full resolution.
  if (f.sceneTarget) {
    f.Timed([&] { PresentScene(f.width, f.height); });
    // PresentScene switched blending off. On the direct path it is still on from DrawEffects, so
    // the overlays start with the same blending either way.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glBindVertexArray(0);
  stats_.drawSeconds = f.driver;
  stats_.cpuSeconds = Seconds(f.start, SteadyClock::now()) - f.driver;
  RunOverlayPasses(view_);
  // After the overlays, so the fence covers their commands too.
  FenceFrame();
}

}  // namespace swathe
