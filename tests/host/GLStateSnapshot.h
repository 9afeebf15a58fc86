#pragma once
// A snapshot of the GL state a host relies on between its calls into a
// plugin: a plugin must leave every piece of it as it found it.
#include <gtest/gtest.h>

#include <vector>

namespace hosttest {

// The host-visible GL state the plugin must leave as it found it.
struct GLStateSnapshot {
  int program = -1, activeTexture = -1, arrayBuffer = -1, elementBuffer = -1, uniformBuffer = -1;
  int vertexArray = -1, drawFramebuffer = -1, readFramebuffer = -1, renderbuffer = -1;
  int viewport[4] = {-1, -1, -1, -1};
  bool blend = true, depth = true, stencil = true, scissor = true, cull = true, srgb = true;
  bool colourMask[4] = {false, false, false, false};
  std::vector<int> texture2D;   // per unit
  std::vector<int> sampler;     // per unit

  static GLStateSnapshot Capture();
};
// Compares two snapshots, naming every difference.
::testing::AssertionResult SameGLState(const GLStateSnapshot& expected, const GLStateSnapshot& actual);

}  // namespace hosttest
