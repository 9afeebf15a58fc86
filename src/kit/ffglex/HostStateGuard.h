#pragma once
// For the length of one call from the host (GL initialisation, a frame, GL
// release): records the GL state the plugin's passes touch or depend on,
// puts the parts that would change what a pass draws into their default
// (no blending, depth, stencil, scissor, culling, logic op, rasterizer
// discard, sample masking or point sizes from programs; polygons filled; all
// colours and stencil bits written; no sampler objects; no pixel buffers;
// the scissor box kept; reads packed by the defaults), and restores everything as
// it was found when the call ends: it is the one place the plugin saves
// state; its passes bind what they use and leave the toolbox's defaults. A host should enter in the default state;
// one that does not still gets its state back and an uncorrupted frame.
#include <GL/glew.h>

namespace ffglex {

class HostStateGuard {
 public:
  HostStateGuard();
  ~HostStateGuard();
  HostStateGuard(const HostStateGuard&) = delete;
  HostStateGuard& operator=(const HostStateGuard&) = delete;

  static constexpr int kUnits = 19;  // the texture units the passes use
  // The uniform buffer binding points the passes use (0 .. this - 1).
  static constexpr int kUniformBufferBindings = 4;

 private:
  GLint activeUnit = GL_TEXTURE0;
  GLint textures[kUnits] = {};
  GLint textureArrays[kUnits] = {};
  GLint samplers[kUnits] = {};
  GLint vertexArray = 0;
  GLint arrayBuffer = 0;
  GLint copyReadBuffer = 0, copyWriteBuffer = 0;
  GLint uniformBuffer = 0;
  struct UniformBinding {
    GLint buffer = 0;
    GLint64 start = 0, size = 0;
  };
  UniformBinding uniformBindings[kUniformBufferBindings];
  GLint program = 0;
  GLint drawFramebuffer = 0, readFramebuffer = 0;
  GLint renderbuffer = 0;
  GLint unpackBuffer = 0, packBuffer = 0;
  static constexpr int kPackStates = 4;
  static constexpr GLenum kPackStateNames[kPackStates] = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_PIXELS,
                                                          GL_PACK_SKIP_ROWS};
  static constexpr GLint kPackStateDefaults[kPackStates] = {4, 0, 0, 0};
  GLint packStates[kPackStates] = {4, 0, 0, 0};
  GLint viewport[4] = {};
  GLint scissorBox[4] = {};
  GLfloat clearColour[4] = {};
  // Draw buffers 0 and 1 (the physics pass writes two at once).
  static constexpr int kDrawBuffers = 2;
  GLboolean colourMask[kDrawBuffers][4] = {};
  GLboolean blend[kDrawBuffers] = {};
  GLint logicOp = GL_COPY;
  GLint polygonMode[2] = {GL_FILL, GL_FILL};
  // Front and back: function, reference, value mask, fail, depth-fail and pass operations, write mask.
  GLint stencil[2][7] = {};
  GLint clearStencil = 0;
  static constexpr GLenum kCapabilities[] = {GL_DEPTH_TEST,   GL_STENCIL_TEST,    GL_SCISSOR_TEST,
                                             GL_CULL_FACE,    GL_COLOR_LOGIC_OP,  GL_RASTERIZER_DISCARD,
                                             GL_SAMPLE_MASK,  GL_SAMPLE_ALPHA_TO_COVERAGE, GL_PROGRAM_POINT_SIZE};
  GLboolean enabled[sizeof kCapabilities / sizeof kCapabilities[0]] = {};
};

}  // namespace ffglex
