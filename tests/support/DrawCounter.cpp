/*
 * Tallies draw calls in one map keyed by the draw framebuffer bound at the time of the call. Plain
 * draws arrive through the linker's wrapped symbol, instanced ones through a replaced GLEW
 * pointer. Both count first and then forward the call unchanged. The tally runs on until Reset.
 */
#include "DrawCounter.h"

#include <map>

extern "C" void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
extern "C" GLenum __real_glewInit();

namespace {
std::map<GLuint, int>& Counts() {
  static std::map<GLuint, int> counts;
  return counts;
}

void Count() {
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  ++Counts()[static_cast<GLuint>(framebuffer)];
}

PFNGLDRAWARRAYSINSTANCEDPROC realDrawArraysInstanced = nullptr;

void GLAPIENTRY CountedDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
  Count();
  realDrawArraysInstanced(mode, first, count, instances);
}
}  // namespace

extern "C" void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  Count();
  __real_glDrawArrays(mode, first, count);
}

// Instanced draws come through GLEW's entry point, which glewInit sets: the
// counting one takes its place after every glewInit.
extern "C" GLenum __wrap_glewInit() {
  const GLenum status = __real_glewInit();
  // A repeated glewInit may leave the counting function in place; saving that as the real one
  // would make it call itself forever.
  if (__glewDrawArraysInstanced != nullptr && __glewDrawArraysInstanced != CountedDrawArraysInstanced) {
    realDrawArraysInstanced = __glewDrawArraysInstanced;
    __glewDrawArraysInstanced = CountedDrawArraysInstanced;
  }
  return status;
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
