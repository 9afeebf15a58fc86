/*
 * Asks GL about the first colour attachment of the bound draw framebuffer and answers true only
 * for plain 8-bit linear storage; whatever cannot be determined counts as false.
 */
#include "gpu/FramebufferFormat.h"

bool BoundFramebufferIs8Bit() {
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  if (framebuffer == 0) return false;
  GLint objectType = GL_NONE, componentType = GL_NONE, encoding = GL_LINEAR, red = 0, alpha = 0;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &objectType);
  // Without an attachment the remaining queries would raise GL errors.
  if (objectType == GL_NONE) return false;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &componentType);
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, &red);
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
  // RGBA8 and RGB8 (alpha 0) pass; RGB10_A2 fails on its 10 red bits, SRGB8_ALPHA8 on its encoding
  // and RGBA16F on its component type.
  return componentType == GL_UNSIGNED_NORMALIZED && encoding == GL_LINEAR && red == 8 && (alpha == 8 || alpha == 0);
}
