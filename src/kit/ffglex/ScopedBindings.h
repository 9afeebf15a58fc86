#pragma once
// Scoped GL bindings: each binds on construction and, when it ends, restores
// what was bound before (framebuffers, program) or returns to the neutral
// state the host expects (texture 0, unit 0, vertex array 0).
#include <GL/glew.h>

namespace ffglex {

class ScopedFBOBinding {
 public:
  enum RestoreBehaviour { RB_REVERT };
  // Binds `fbo` for drawing and reading; restores both previous bindings.
  ScopedFBOBinding(GLuint fbo, RestoreBehaviour behaviour);
  ~ScopedFBOBinding();
  ScopedFBOBinding(const ScopedFBOBinding&) = delete;
  ScopedFBOBinding& operator=(const ScopedFBOBinding&) = delete;

 private:
  GLint previousDraw = 0;
  GLint previousRead = 0;
};

class ScopedShaderBinding {
 public:
  explicit ScopedShaderBinding(GLuint program);
  ~ScopedShaderBinding();
  ScopedShaderBinding(const ScopedShaderBinding&) = delete;
  ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;

 private:
  GLint previous = 0;
};

// Activates a texture unit; ends back on unit 0.
class ScopedSamplerActivation {
 public:
  explicit ScopedSamplerActivation(GLuint unit);
  ~ScopedSamplerActivation();
  ScopedSamplerActivation(const ScopedSamplerActivation&) = delete;
  ScopedSamplerActivation& operator=(const ScopedSamplerActivation&) = delete;
};

// Binds a 2D texture on the active unit; ends with texture 0 bound there.
class Scoped2DTextureBinding {
 public:
  explicit Scoped2DTextureBinding(GLuint texture);
  ~Scoped2DTextureBinding();
  Scoped2DTextureBinding(const Scoped2DTextureBinding&) = delete;
  Scoped2DTextureBinding& operator=(const Scoped2DTextureBinding&) = delete;
};

class ScopedVAOBinding {
 public:
  explicit ScopedVAOBinding(GLuint vao);
  ~ScopedVAOBinding();
  ScopedVAOBinding(const ScopedVAOBinding&) = delete;
  ScopedVAOBinding& operator=(const ScopedVAOBinding&) = delete;
};

}  // namespace ffglex
