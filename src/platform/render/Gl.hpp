// The one place that pulls in the GL entry points: libepoxy on the desktop
// (OpenGL 3.3 core), the GLES 3 headers in the browser (WebGL 2). Shader
// sources are written without a version line; GlslHeader() supplies it, so
// both take the same sources.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace swathe::gl {

#ifdef __EMSCRIPTEN__
// GLSL ES wants a default float precision in fragment shaders; high in both
// stages keeps uniforms shared between them alike.
inline const char* GlslHeader() { return "#version 300 es\nprecision highp float;\n"; }
#else
inline const char* GlslHeader() { return "#version 330 core\n"; }
#endif

}  // namespace swathe::gl
