/*
 * Sets, records and compares the GL state that passes between host and plugin. HandOverHostState
 * puts the context into a known state and Capture reads the state into a GLState;
 * GLStateDifferences then compares two captures, while HandOverStateViolations compares one
 * capture with the values HandOverHostState sets. Both return one line of text per mismatch, so an
 * empty list means agreement on what they compare. The first two need a current context with GLEW
 * loaded; the comparisons make no GL calls.
 */
#include "host/GLState.h"

#include <GL/glew.h>

#include <sstream>

namespace fxhost {

namespace {

// Units a host clears before handing over; GL 4.1 guarantees at least 16.
constexpr int kHandOverUnits = 16;

int GetInt(GLenum name) {
  // A query that fails leaves -1 in place, so it is not mistaken for 0, which means nothing is
  // bound.
  GLint value = -1;
  glGetIntegerv(name, &value);
  return value;
}

// Appends a line for each mismatch to a vector the caller owns, which must outlive this object.
// Equal values add nothing.
class Differences {
 public:
  explicit Differences(std::vector<std::string>& lines) : lines_(lines) {}
  // Both values must have the same type, or T cannot be deduced. Booleans print as digits:
  // "GL_BLEND: was 0, now 1".
  template <typename T>
  void Compare(const std::string& what, T before, T after) {
    if (before == after) return;
    std::ostringstream line;
    line << what << ": was " << before << ", now " << after;
    lines_.push_back(line.str());
  }
  // For a required value instead of an earlier one: a wanted 0 and an actual 5 give "current
  // program is 5, should be 0".
  template <typename T>
  void Expect(const std::string& what, T wanted, T actual) {
    if (wanted == actual) return;
    std::ostringstream line;
    line << what << " is " << actual << ", should be " << wanted;
    lines_.push_back(line.str());
  }

 private:
  std::vector<std::string>& lines_;
};

const char* const kViewportNames[] = {"viewport x", "viewport y", "viewport width", "viewport height"};
const char* const kMaskNames[] = {"colour mask r", "colour mask g", "colour mask b", "colour mask a"};

}  // namespace

// Reads everything through GL queries and leaves the context as it found it; the one thing changed
// on the way, the active texture unit, is put back at the end.
GLState GLState::Capture() {
  GLState s;
  s.program = GetInt(GL_CURRENT_PROGRAM);
  s.activeTexture = GetInt(GL_ACTIVE_TEXTURE);
  s.arrayBuffer = GetInt(GL_ARRAY_BUFFER_BINDING);
  s.vertexArray = GetInt(GL_VERTEX_ARRAY_BINDING);
  // This binding belongs to the bound vertex array object, so a plugin that leaves another vertex
  // array bound can show up here as well.
  s.elementBuffer = GetInt(GL_ELEMENT_ARRAY_BUFFER_BINDING);
  s.uniformBuffer = GetInt(GL_UNIFORM_BUFFER_BINDING);
  s.copyReadBuffer = GetInt(GL_COPY_READ_BUFFER_BINDING);
  s.copyWriteBuffer = GetInt(GL_COPY_WRITE_BUFFER_BINDING);
  // Each indexed point has a buffer and a range of its own, apart from the general uniform binding
  // read above. Start and size are 64-bit values in GL and need their own query.
  for (GLuint point = 0; point < kUniformBindings; ++point) {
    GLint buffer = -1;
    GLint64 start = -1, size = -1;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, point, &buffer);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_START, point, &start);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, point, &size);
    s.uniformBinding[point][0] = buffer;
    s.uniformBinding[point][1] = start;
    s.uniformBinding[point][2] = size;
  }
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
  GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (int i = 0; i < 4; ++i) s.colourMask[i] = mask[i] == GL_TRUE;

  // Asks for the driver's full count, not just the units the hand-over clears, so a binding left
  // on a high unit is found too. If the query fails, the count is -1 and the loop does not run.
  const int units = GetInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  const int active = s.activeTexture;
  for (int unit = 0; unit < units; ++unit) {
    // The three queries below answer for the active unit only. They fill the lists in step, so one
    // index means the same unit in each.
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    s.texture2D.push_back(GetInt(GL_TEXTURE_BINDING_2D));
    s.texture2DArray.push_back(GetInt(GL_TEXTURE_BINDING_2D_ARRAY));
    s.sampler.push_back(GetInt(GL_SAMPLER_BINDING));
  }
  // Without this the capture itself would leave the last unit active and so change the state it is
  // meant to record.
  glActiveTexture(static_cast<GLenum>(active));
  return s;
}

std::vector<std::string> GLStateDifferences(const GLState& before, const GLState& after) {
  std::vector<std::string> lines;
  Differences d(lines);
  d.Compare("current program", before.program, after.program);
  // GL_TEXTURE0 is subtracted so that the line shows unit numbers: 33987 is printed as 3.
  d.Compare("active texture unit", before.activeTexture - GL_TEXTURE0, after.activeTexture - GL_TEXTURE0);
  d.Compare("array buffer", before.arrayBuffer, after.arrayBuffer);
  d.Compare("vertex array", before.vertexArray, after.vertexArray);
  d.Compare("element buffer", before.elementBuffer, after.elementBuffer);
  d.Compare("uniform buffer", before.uniformBuffer, after.uniformBuffer);
  d.Compare("copy read buffer", before.copyReadBuffer, after.copyReadBuffer);
  d.Compare("copy write buffer", before.copyWriteBuffer, after.copyWriteBuffer);
  const char* const bindingParts[3] = {"buffer", "start", "size"};
  // Names the point and the part that changed, as in "uniform binding point 2 size: was 0, now
  // 256".
  for (int point = 0; point < GLState::kUniformBindings; ++point)
    for (int part = 0; part < 3; ++part)
      d.Compare("uniform binding point " + std::to_string(point) + " " + bindingParts[part],
                before.uniformBinding[point][part], after.uniformBinding[point][part]);
  d.Compare("draw framebuffer", before.drawFramebuffer, after.drawFramebuffer);
  d.Compare("read framebuffer", before.readFramebuffer, after.readFramebuffer);
  d.Compare("renderbuffer", before.renderbuffer, after.renderbuffer);
  for (int i = 0; i < 4; ++i) d.Compare(kViewportNames[i], before.viewport[i], after.viewport[i]);
  d.Compare("GL_BLEND", before.blend, after.blend);
  d.Compare("GL_DEPTH_TEST", before.depth, after.depth);
  d.Compare("GL_STENCIL_TEST", before.stencil, after.stencil);
  d.Compare("GL_SCISSOR_TEST", before.scissor, after.scissor);
  d.Compare("GL_CULL_FACE", before.cull, after.cull);
  d.Compare("GL_FRAMEBUFFER_SRGB", before.srgb, after.srgb);
  for (int i = 0; i < 4; ++i) d.Compare(kMaskNames[i], before.colourMask[i], after.colourMask[i]);
  // Stops at the shorter list, so captures with different unit counts are compared only where both
  // have a value. The sampler list is read with the same index and must be as long as the 2D
  // texture list, as Capture makes it.
  for (size_t unit = 0; unit < before.texture2D.size() && unit < after.texture2D.size(); ++unit) {
    const std::string where = " on unit " + std::to_string(unit);
    d.Compare("2D texture" + where, before.texture2D[unit], after.texture2D[unit]);
    if (unit < before.texture2DArray.size() && unit < after.texture2DArray.size())
      d.Compare("2D array texture" + where, before.texture2DArray[unit], after.texture2DArray[unit]);
    d.Compare("sampler" + where, before.sampler[unit], after.sampler[unit]);
  }
  return lines;
}

// Each line begins with a line break and two spaces, so the result can be added straight after a
// message's heading. It is empty when nothing differs.
std::string DescribeGLStateDifferences(const GLState& before, const GLState& after) {
  std::string text;
  for (const std::string& line : GLStateDifferences(before, after)) text += "\n  " + line;
  return text;
}

void HandOverHostState(unsigned framebuffer, const int viewport[4]) {
  // GL_FRAMEBUFFER sets the draw and the read binding together; HandOverStateViolations checks
  // both.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glUseProgram(0);
  // Takes the element buffer binding out of reach as well, since that is kept in the vertex array
  // object; the array that was bound keeps its own.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  // Counts down so that unit 0 is handled last and stays active, which is what
  // HandOverStateViolations expects. Counting up would leave unit 15 active.
  for (int unit = kHandOverUnits - 1; unit >= 0; --unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, 0);
    // glBindSampler takes the unit number itself and ignores the active unit, unlike glBindTexture
    // above.
    glBindSampler(static_cast<GLuint>(unit), 0);
  }
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Tells whether a captured state is the one HandOverHostState sets up for the same framebuffer and
// viewport. The expected values here mirror the calls there, so a change to one needs the matching
// change in the other.
std::vector<std::string> HandOverStateViolations(const GLState& state, unsigned framebuffer,
                                                 const int viewport[4]) {
  std::vector<std::string> lines;
  Differences d(lines);
  // GLState holds object names as signed integers, and Expect needs both values in one type.
  const int fbo = static_cast<int>(framebuffer);
  d.Expect("draw framebuffer", fbo, state.drawFramebuffer);
  d.Expect("read framebuffer", fbo, state.readFramebuffer);
  for (int i = 0; i < 4; ++i) d.Expect(kViewportNames[i], viewport[i], state.viewport[i]);
  d.Expect("current program", 0, state.program);
  d.Expect("active texture unit", 0, state.activeTexture - GL_TEXTURE0);
  d.Expect("vertex array", 0, state.vertexArray);
  d.Expect("array buffer", 0, state.arrayBuffer);
  d.Expect("uniform buffer", 0, state.uniformBuffer);
  d.Expect("GL_BLEND", false, state.blend);
  d.Expect("GL_DEPTH_TEST", false, state.depth);
  d.Expect("GL_STENCIL_TEST", false, state.stencil);
  d.Expect("GL_SCISSOR_TEST", false, state.scissor);
  d.Expect("GL_CULL_FACE", false, state.cull);
  d.Expect("GL_FRAMEBUFFER_SRGB", false, state.srgb);
  for (int i = 0; i < 4; ++i) d.Expect(kMaskNames[i], true, state.colourMask[i]);
  // Looks at no more than the first 16 units, the ones the hand-over clears; higher units may hold
  // bindings from earlier work. A capture with fewer units ends the loop sooner.
  for (size_t unit = 0; unit < state.texture2D.size() && unit < static_cast<size_t>(kHandOverUnits); ++unit) {
    const std::string where = " on unit " + std::to_string(unit);
    d.Expect("2D texture" + where, 0, state.texture2D[unit]);
    d.Expect("sampler" + where, 0, state.sampler[unit]);
  }
  return lines;
}

}  // namespace fxhost
