/*
 * Reads the current GL context's bindings, switches and per-unit textures into a plain struct, and
 * compares two such structs field by field. A context must be current with its functions loaded.
 * The usual order is a capture, the calls under test, a second capture, then the comparison, whose
 * failure text lists each field that differs.
 */
#include "GLStateSnapshot.h"

#include <GL/glew.h>

#include <sstream>

namespace hosttest {

namespace {

// A query that GL rejects leaves value untouched, so the result is then -1 and not an
// uninitialised number.
int GetInt(GLenum name) {
  GLint value = -1;
  glGetIntegerv(name, &value);
  return value;
}

}  // namespace

GLStateSnapshot GLStateSnapshot::Capture() {
  GLStateSnapshot s;
  s.program = GetInt(GL_CURRENT_PROGRAM);
  s.activeTexture = GetInt(GL_ACTIVE_TEXTURE);
  s.arrayBuffer = GetInt(GL_ARRAY_BUFFER_BINDING);
  s.vertexArray = GetInt(GL_VERTEX_ARRAY_BINDING);
  s.elementBuffer = GetInt(GL_ELEMENT_ARRAY_BUFFER_BINDING);
  s.uniformBuffer = GetInt(GL_UNIFORM_BUFFER_BINDING);
  s.drawFramebuffer = GetInt(GL_DRAW_FRAMEBUFFER_BINDING);
  s.readFramebuffer = GetInt(GL_READ_FRAMEBUFFER_BINDING);
  s.renderbuffer = GetInt(GL_RENDERBUFFER_BINDING);
  glGetIntegerv(GL_VIEWPORT, s.viewport);
  s.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
  s.depth = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
  s.stencil = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
  s.scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  s.cull = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
  s.srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
  // Read as GLboolean first, because glGetBooleanv writes that type and the snapshot stores bool.
  GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (int i = 0; i < 4; ++i) s.colourMask[i] = mask[i] == GL_TRUE;

  const int units = GetInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  // Kept because the loop has to switch units: both queries inside it answer for the active unit
  // only. Without the restore after the loop, taking a snapshot would itself change the state it
  // records.
  const int active = s.activeTexture;
  for (int unit = 0; unit < units; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    // One entry goes into each list per unit, so the two stay the same length and share an index.
    // The comparison relies on this when it bounds its loop by texture2D alone.
    s.texture2D.push_back(GetInt(GL_TEXTURE_BINDING_2D));
    s.sampler.push_back(GetInt(GL_SAMPLER_BINDING));
  }
  glActiveTexture(static_cast<GLenum>(active));
  return s;
}

::testing::AssertionResult SameGLState(const GLStateSnapshot& expected, const GLStateSnapshot& actual) {
  std::ostringstream differences;
  // Generic so that it takes both the int and the bool fields; bools print as 1 and 0. Differences
  // are collected, not returned at once, so one failure reports them together.
  auto compare = [&](const char* what, auto want, auto got) {
    if (want != got) differences << "\n  " << what << ": was " << want << ", now " << got;
  };
  compare("current program", expected.program, actual.program);
  // Subtracting GL_TEXTURE0 prints the unit's number, so GL_TEXTURE2 shows as 2 and not as the raw
  // enum.
  compare("active texture unit", expected.activeTexture - GL_TEXTURE0, actual.activeTexture - GL_TEXTURE0);
  compare("array buffer", expected.arrayBuffer, actual.arrayBuffer);
  compare("vertex array", expected.vertexArray, actual.vertexArray);
  compare("element buffer", expected.elementBuffer, actual.elementBuffer);
  compare("uniform buffer", expected.uniformBuffer, actual.uniformBuffer);
  compare("draw framebuffer", expected.drawFramebuffer, actual.drawFramebuffer);
  compare("read framebuffer", expected.readFramebuffer, actual.readFramebuffer);
  compare("renderbuffer", expected.renderbuffer, actual.renderbuffer);
  for (int i = 0; i < 4; ++i) {
    static const char* const kViewport[] = {"viewport x", "viewport y", "viewport width", "viewport height"};
    compare(kViewport[i], expected.viewport[i], actual.viewport[i]);
  }
  compare("GL_BLEND", expected.blend, actual.blend);
  compare("GL_DEPTH_TEST", expected.depth, actual.depth);
  compare("GL_STENCIL_TEST", expected.stencil, actual.stencil);
  compare("GL_SCISSOR_TEST", expected.scissor, actual.scissor);
  compare("GL_CULL_FACE", expected.cull, actual.cull);
  compare("GL_FRAMEBUFFER_SRGB", expected.srgb, actual.srgb);
  for (int i = 0; i < 4; ++i) {
    static const char* const kMask[] = {"colour mask r", "colour mask g", "colour mask b", "colour mask a"};
    compare(kMask[i], expected.colourMask[i], actual.colourMask[i]);
  }
  // Stops at the shorter list, so units that only one snapshot holds are not compared.
  for (size_t unit = 0; unit < expected.texture2D.size() && unit < actual.texture2D.size(); ++unit) {
    const std::string where = " on unit " + std::to_string(unit);
    compare(("2D texture" + where).c_str(), expected.texture2D[unit], actual.texture2D[unit]);
    compare(("sampler" + where).c_str(), expected.sampler[unit], actual.sampler[unit]);
  }
  // compare writes only on a mismatch, so empty text means the snapshots agree.
  const std::string text = differences.str();
  if (text.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "GL state changed:" << text;
}

}  // namespace hosttest
