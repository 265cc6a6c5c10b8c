// The one place that pulls in the GL entry points (libepoxy). Shader sources
// are written without a version line; GlslHeader() supplies it, so a GLES 3
// port changes only this header.
#pragma once

#include <epoxy/gl.h>

namespace swathe::gl {

inline const char* GlslHeader() { return "#version 330 core\n"; }

}  // namespace swathe::gl
