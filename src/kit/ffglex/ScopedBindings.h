#pragma once
// Scoped GL bindings for the kit's own objects (making a framebuffer, a
// texture's storage, the quad's vertex array) and for effects outside the
// framework. Two kinds, by what the binding is for:
// - Restoring: ScopedFBOBinding and ScopedShaderBinding put back what was
//   bound before. A framebuffer can be made in the middle of a draw (the
//   first use in a new context), and the draw must go on into its target.
// - Neutral: texture units, textures and vertex arrays end at 0 (unit 0),
//   the state the host expects between its calls and that every pass starts
//   from; nothing of ours is left bound there for later draws to rely on.
// The framework's stages use neither kind for their targets: they bind what
// they draw into and put the host's target back from the frame view.
#include <GL/glew.h>

namespace ffglex {

// ---- Restoring ----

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

// ---- Neutral ----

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
