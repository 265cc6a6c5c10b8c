// GLSL sources of the renderer (no version line: see Gl.hpp). They keep to
// what GLSL ES 3.00 also has: gl_VertexID, dFdx/dFdy, no geometry stages.
#pragma once

namespace swathe::shaders {

// Sky gradient and distance fog, shared by every fragment shader.
inline constexpr const char* kSkyFog = R"(
uniform vec3 uCameraPos;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
uniform vec3 uSkyBottom;
uniform vec3 uFlatColor;
uniform int uFlatSky;
uniform vec2 uFog;  // start, end; end <= start: no fog
vec3 SkyColor(vec3 dir) {
  if (uFlatSky == 1) return uFlatColor;
  float e = dir.y;
  if (e >= 0.0) return mix(uSkyHorizon, uSkyTop, pow(clamp(e, 0.0, 1.0), 0.6));
  return mix(uSkyHorizon, uSkyBottom, clamp(-e * 3.0, 0.0, 1.0));
}
float FogFactor(vec3 world) {
  if (uFog.y <= uFog.x) return 0.0;
  float d = length(world - uCameraPos);
  float f = clamp((d - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0);
  return f * f * (3.0 - 2.0 * f);
}
vec3 ApplyFog(vec3 c, vec3 world) {
  vec3 d = world - uCameraPos;
  return mix(c, SkyColor(normalize(d)), FogFactor(world));
}
)";

// One draw covers up to kMeshBatch copies of a mesh laid end to end in its
// vertex buffer: the copy a vertex belongs to picks its instance (three rows
// of the world matrix and a colour) from the uniform block. Software GL runs
// every instance of an instanced draw as a draw of its own, which made a
// field of thousands of objects cost a draw per object.
inline constexpr int kMeshBatch = 256;  // 256 x 64 bytes: the 16 KB every GL gives a block
inline constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(std140) uniform Instances {
  vec4 uInstances[4 * 256];  // kMeshBatch
};
uniform int uMeshVertices;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec4 vColor;
void main() {
  int i = (gl_VertexID / uMeshVertices) * 4;
  vec4 iRow0 = uInstances[i];
  vec4 iRow1 = uInstances[i + 1];
  vec4 iRow2 = uInstances[i + 2];
  vec4 iColor = uInstances[i + 3];
  vec4 p = vec4(aPosition, 1.0);
  vec3 w = vec3(dot(iRow0, p), dot(iRow1, p), dot(iRow2, p));
  vWorld = w;
  vColor = vec4(aColor.rgb * iColor.rgb, iColor.a);
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

// Flat shading: the face normal comes from screen-space derivatives of the
// world position, so meshes need no normals and scaling cannot skew them.
inline constexpr const char* kMeshFragment = R"(
in vec3 vWorld;
in vec4 vColor;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
out vec4 fragColor;
void main() {
  vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
  if (dot(n, uCameraPos - vWorld) < 0.0) n = -n;
  float diffuse = max(dot(n, -uLightDir), 0.0);
  vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
  vec3 lit = vColor.rgb * (ambient + uLightColor * diffuse);
  vec3 c = mix(lit, vColor.rgb, vColor.a);
  fragColor = vec4(ApplyFog(c, vWorld), 1.0);
}
)";

// A full-screen triangle at the far plane; drawn after the opaque meshes so
// only uncovered pixels shade it.
inline constexpr const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Takes the pixel back to a point on the far plane and uses the direction to it from the eye. The
// sun glow adds a quarter of the sun colour at its centre and falls off fast: at a dot product of
// 0.9 the power leaves about 0.08, so 0.02 is added.
inline constexpr const char* kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
out vec4 fragColor;
void main() {
  vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - uCameraPos);
  vec3 c = SkyColor(dir);
  if (uFlatSky == 0) c += uSunColor * (0.25 * pow(max(dot(dir, uSunDir), 0.0), 24.0));
  fragColor = vec4(c, 1.0);
}
)";

// The scene target drawn over the whole window, filtered when it is smaller.
inline constexpr const char* kPresentVertex = R"(
out vec2 vUv;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vUv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

inline constexpr const char* kPresentFragment = R"(
in vec2 vUv;
uniform sampler2D uScene;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uScene, vUv).rgb, 1.0); }
)";

// Two triangles over the square from -1 to 1, picked by gl_VertexID, so a draw must start at
// vertex 0 and use six vertices. Must stand ahead of any source that reads kCorners.
inline constexpr const char* kQuadCorners = R"(
const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0),
                                 vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));
)";

// The w of iCenterSize is the full width, hence the half: a size of 2 reaches one unit to each
// side of the centre. Building the quad on the camera's axes keeps it facing the viewer.
inline constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec4 iCenterSize;
layout(location = 1) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
out vec2 vCorner;
out vec4 vColor;
out vec3 vWorld;
void main() {
  vec2 c = kCorners[gl_VertexID];
  vec3 w = iCenterSize.xyz + (uCamRight * c.x + uCamUp * c.y) * (iCenterSize.w * 0.5);
  vCorner = c;
  vColor = iColor;
  vWorld = w;
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

// Solid up to three quarters of the radius, then a soft edge: alpha is halved at 0.875 and gone at
// 1, which rounds off the quad's corners.
inline constexpr const char* kParticleFragment = R"(
in vec2 vCorner;
in vec4 vColor;
in vec3 vWorld;
out vec4 fragColor;
void main() {
  float r = length(vCorner);
  float a = vColor.a * (1.0 - smoothstep(0.75, 1.0, r));
  if (a < 0.01) discard;
  fragColor = vec4(ApplyFog(vColor.rgb, vWorld), a);
}
)";

// The cross product yields the second axis of the disc's plane, and the disc stays round only if
// iNormal and the axis are unit length and at right angles, as GatherEffects makes them. The w of
// iCenterRadius is a radius, so it is not halved as in the particle quad.
inline constexpr const char* kShadowVertex = R"(
layout(location = 0) in vec4 iCenterRadius;
layout(location = 1) in vec4 iAxisAlpha;
layout(location = 2) in vec3 iNormal;
uniform mat4 uViewProj;
out vec2 vCorner;
out float vAlpha;
out vec3 vWorld;
void main() {
  vec2 c = kCorners[gl_VertexID];
  vec3 u = iAxisAlpha.xyz;
  vec3 v = cross(iNormal, u);
  vec3 w = iCenterRadius.xyz + (u * c.x + v * c.y) * iCenterRadius.w;
  // Pulled a little toward the eye so the disc wins over the ground it lies on.
  w += normalize(uCameraPos - w) * 0.12;
  vCorner = c;
  vAlpha = iAxisAlpha.w;
  vWorld = w;
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

// Works on the squared radius: at half the radius r2 is 0.25 and about 0.65 of the alpha is left.
// The discard also keeps the base of pow positive. Fog thins the alpha rather than tinting the
// colour, so a far shadow vanishes into the haze instead of staying as a dark patch.
inline constexpr const char* kShadowFragment = R"(
in vec2 vCorner;
in float vAlpha;
in vec3 vWorld;
out vec4 fragColor;
void main() {
  float r2 = dot(vCorner, vCorner);
  if (r2 >= 1.0) discard;
  float a = vAlpha * pow(1.0 - r2, 1.5) * (1.0 - FogFactor(vWorld));
  fragColor = vec4(0.05, 0.07, 0.12, a);
}
)";

// GatherEffects builds the ribbon in world space, so no model matrix is applied here.
inline constexpr const char* kTrailVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
out vec3 vWorld;
void main() {
  vColor = aColor;
  vWorld = aPosition;
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// Fog shifts the colour toward the sky but leaves the trail's alpha as it is.
inline constexpr const char* kTrailFragment = R"(
in vec4 vColor;
in vec3 vWorld;
out vec4 fragColor;
void main() { fragColor = vec4(ApplyFog(vColor.rgb, vWorld), vColor.a); }
)";

}  // namespace swathe::shaders
