/*
 * Runs single plugin frames against raw GL objects and judges the pixels as floats, so values
 * outside 0..1 stay visible on float targets. A test makes a RawHostTarget and a RawInput, passes
 * both to ProcessInto, then gives what Read returns to InvalidPixels and drains errors with
 * TakeGLErrors. The two classes own their GL names, so the context that made them, or one sharing
 * with it, has to be current when they are destroyed.
 */
#include "HostRawFrame.h"

#include <cmath>

namespace hosttest {

const char* FormatName(HostFormat format) {
  switch (format) {
    case HostFormat::Rgba8:
      return "RGBA8";
    case HostFormat::Rgba16F:
      return "RGBA16F";
    case HostFormat::Rgba32F:
      return "RGBA32F";
  }
  return "?";
}

// The bindings it changes are put back at the end, so a target can be made in the middle of a test
// without disturbing the host state under comparison.
RawHostTarget::RawHostTarget(int w, int h, HostFormat format) : width(w), height(h) {
  const GLint internalFormat =
      format == HostFormat::Rgba8 ? GL_RGBA8 : (format == HostFormat::Rgba16F ? GL_RGBA16F : GL_RGBA32F);
  GLint previousTexture = 0, previousFramebuffer = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  // The null pointer allocates storage without filling it: the pixels are undefined until a clear
  // or a draw.
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, GL_RGBA,
               format == HostFormat::Rgba8 ? GL_UNSIGNED_BYTE : GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
}

RawHostTarget::~RawHostTarget() {
  // ProcessInto leaves this framebuffer bound. Deleting a bound framebuffer makes GL fall back to
  // binding 0.
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &colour);
}

void RawHostTarget::ClearToSentinel() const {
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  // The clear colour is context state as well, so it is saved and restored along with the binding.
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glClearColor(1.0f, 0.0f, 1.0f, 0.5f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
}

std::vector<RawPixel> RawHostTarget::Read() const {
  std::vector<RawPixel> pixels(static_cast<size_t>(width) * height);
  GLint previous = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  // An RGBA float pixel takes 16 bytes, so no pack alignment can pad the rows. Row 0 is the bottom
  // one, and 8-bit targets arrive as n/255.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  return pixels;
}

RawInput::RawInput(int width, int height, int hardwareWidth, int hardwareHeight, unsigned seed, float centreX) {
  std::vector<std::uint8_t> texels(static_cast<size_t>(hardwareWidth) * hardwareHeight * 4, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float u = (x + 0.5f) / width - centreX, v = (y + 0.5f) / height - 0.5f;
      // With u and v as fractions of the sides, the sum equals squared pixel distance / (width *
      // height), which keeps the disc round at any aspect. Its radius is sqrt(0.1 * width *
      // height): about 15 pixels for 64x36.
      if (u * u * width / height + v * v * height / width > 0.1f) continue;
      // Rows step by the allocation's width, not the picture's: in a 64-wide allocation row 1
      // starts at byte 256 even if the picture is 60 wide. Padding stays zero.
      std::uint8_t* t = &texels[(static_cast<size_t>(y) * hardwareWidth + x) * 4];
      t[0] = static_cast<std::uint8_t>((seed * 37 + x * 5) % 256);
      t[1] = static_cast<std::uint8_t>((seed * 91 + y * 7) % 256);
      t[2] = static_cast<std::uint8_t>((seed * 13 + 128) % 256);
      t[3] = 255;
    }
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, hardwareWidth, hardwareHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texels.data());
  // Only level 0 exists, and the default minifying filter expects mipmaps, so without this the
  // texture would be incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  record.Width = static_cast<FFUInt32>(width);
  record.Height = static_cast<FFUInt32>(height);
  record.HardwareWidth = static_cast<FFUInt32>(hardwareWidth);
  record.HardwareHeight = static_cast<FFUInt32>(hardwareHeight);
  record.Handle = texture;
}

RawInput::~RawInput() {
  // The name is taken from the record as it stands now. A test that overwrites Handle must restore
  // it first, or this texture leaks.
  GLuint texture = record.Handle;
  glDeleteTextures(1, &texture);
}

bool ProcessInto(const fxhost::PluginLoader& plugin, void* instance, const RawHostTarget& target, RawInput& input) {
  target.ClearToSentinel();
  // Has to follow the clear, which rebinds whatever framebuffer was bound before it.
  glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
  glViewport(0, 0, target.Width(), target.Height());
  FFGLTextureStruct* inputs[] = {&input.Record()};
  ProcessOpenGLStruct frame{1, inputs, target.Framebuffer()};
  return plugin.ProcessOpenGL(instance, frame);
}

size_t InvalidPixels(const std::vector<RawPixel>& pixels) {
  size_t invalid = 0;
  for (const RawPixel& p : pixels) {
    bool ok = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(p[3]) &&
              p[3] >= 0.0f && p[3] <= 1.0f;
    // Stops at the first bad channel, so a pixel counts once. The limits are exact: the sentinel
    // fails because its red, 1, exceeds its alpha, 0.5.
    for (int c = 0; c < 3 && ok; ++c) ok = p[c] >= 0.0f && p[c] <= p[3];
    invalid += !ok;
  }
  return invalid;
}

std::vector<GLenum> TakeGLErrors() {
  std::vector<GLenum> errors;
  // The cap ends the loop where glGetError keeps returning an error, as it may without a current
  // context.
  for (GLenum e = glGetError(); e != GL_NO_ERROR && errors.size() < 64; e = glGetError()) errors.push_back(e);
  return errors;
}

}  // namespace hosttest
