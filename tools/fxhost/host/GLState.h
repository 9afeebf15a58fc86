#pragma once
// GLState: the host-visible GL state a plugin must hand back exactly as it
// found it: framebuffer bindings, viewport, program, texture units (2D and
// 2D array textures) and samplers, buffers (array, element, copy, uniform
// and the first uniform binding points) and vertex array, the fixed-function switches and the
// colour mask. A host captures it before a plugin call and compares after.
#include <string>
#include <vector>

namespace fxhost {

struct GLState {
  int program = -1, activeTexture = -1, arrayBuffer = -1, elementBuffer = -1, uniformBuffer = -1;
  int copyReadBuffer = -1, copyWriteBuffer = -1;
  int vertexArray = -1, drawFramebuffer = -1, readFramebuffer = -1, renderbuffer = -1;
  int viewport[4] = {-1, -1, -1, -1};
  bool blend = true, depth = true, stencil = true, scissor = true, cull = true, srgb = true;
  bool colourMask[4] = {false, false, false, false};
  std::vector<int> texture2D;       // per texture unit
  std::vector<int> texture2DArray;  // per texture unit
  std::vector<int> sampler;         // per texture unit
  // Uniform buffer binding points 0 .. kUniformBindings - 1: buffer, start, size.
  static constexpr int kUniformBindings = 4;
  long long uniformBinding[kUniformBindings][3] = {};

  // Reads the state of the current context. Leaves the active unit as it was.
  static GLState Capture();
};

// Every difference between two captures, one readable line each
// ("viewport width: was 640, now 0"); empty when they agree.
std::vector<std::string> GLStateDifferences(const GLState& before, const GLState& after);

// The differences as one text, each line indented; empty when they agree.
std::string DescribeGLStateDifferences(const GLState& before, const GLState& after);

// Puts the context into the state a host hands to a plugin: `framebuffer`
// bound for drawing and reading, the viewport, program 0, texture unit 0
// active with no 2D texture or sampler on units 0..15, no vertex array or
// buffer, blending, depth, stencil, scissor, culling and sRGB writes off,
// colour mask all on.
void HandOverHostState(unsigned framebuffer, const int viewport[4]);

// What differs in `state` from that hand-over state; empty when nothing.
std::vector<std::string> HandOverStateViolations(const GLState& state, unsigned framebuffer,
                                                 const int viewport[4]);

}  // namespace fxhost
