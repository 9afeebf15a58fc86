/*
 * Reads the bound framebuffers, viewport and colour depth into a new FrameView; the input, sizes
 * and times keep their defaults. It must run before a stage binds its own target.
 */
#include "gpu/FrameView.h"

#include "gpu/FramebufferFormat.h"

FrameView CaptureFrameView() {
  FrameView view;
  GLint draw = 0, read = 0, viewport[4] = {};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glGetIntegerv(GL_VIEWPORT, viewport);
  view.host.drawFramebuffer = static_cast<GLuint>(draw);
  view.host.readFramebuffer = static_cast<GLuint>(read);
  view.host.viewport = {viewport[0], viewport[1], viewport[2], viewport[3]};
  view.host8Bit = BoundFramebufferIs8Bit();
  return view;
}
