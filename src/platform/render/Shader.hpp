// Small GL program helper: compiles a vertex and a fragment shader (sources
// without a version line), links them and looks uniforms up by name.
#pragma once

#include <string>

#include "platform/render/Gl.hpp"

namespace swathe {

class ShaderProgram {
 public:
  ShaderProgram() = default;
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  // False with the compiler's message in `error`.
  bool Build(const std::string& vertex, const std::string& fragment, std::string& error);
  GLuint id() const { return program_; }
  GLint Uniform(const char* name) const { return glGetUniformLocation(program_, name); }
  void Use() const { glUseProgram(program_); }

 private:
  GLuint program_ = 0;
};

}  // namespace swathe
