#include "DrawCounter.h"

#include <map>

extern "C" void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);

namespace {
std::map<GLuint, int>& Counts() {
  static std::map<GLuint, int> counts;
  return counts;
}
}  // namespace

extern "C" void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  ++Counts()[static_cast<GLuint>(framebuffer)];
  __real_glDrawArrays(mode, first, count);
}

namespace draw_counter {
void Reset() { Counts().clear(); }
int DrawsInto(GLuint framebuffer) {
  auto found = Counts().find(framebuffer);
  return found == Counts().end() ? 0 : found->second;
}
int Total() {
  int total = 0;
  for (const auto& [framebuffer, count] : Counts()) total += count;
  return total;
}
}  // namespace draw_counter
