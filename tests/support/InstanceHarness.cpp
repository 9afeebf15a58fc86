/*
 * Plays the host for a plugin instance: an input texture and a framebuffer go in, one frame is
 * processed at a given host time, and the target's pixels are read back as floats. The target and
 * input objects own their GL names and free them on destruction, so the context must still be
 * current then. The disc generator supplies pictures to upload, and the two comparison functions
 * judge the frames that come out.
 */
#include "InstanceHarness.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The caller owns both the returned framebuffer and *texture. The clear also gives the storage
// defined contents, since the upload passes no data. Afterwards the clear colour is back at zero
// and framebuffer 0 is bound.
GLuint CreateHostFramebuffer(int width, int height, GLenum internalFormat, GLenum type, const float clear[4],
                             GLuint* texture) {
  glGenTextures(1, texture);
  glBindTexture(GL_TEXTURE_2D, *texture);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, type, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return fbo;
}

FFResult ProcessFrameInto(CFFGLPlugin& instance, GLuint fbo, int width, int height, FFGLTextureStruct& input,
                          double hostTime) {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, width, height);
  instance.SetTime(hostTime);
  FFGLTextureStruct* inputs[] = {&input};
  // The frame points at the local `inputs` array, so it is valid only during the call below. It
  // carries `fbo` too, so a plugin that binds framebuffers of its own can return to the host's.
  ProcessOpenGLStruct frame{1, inputs, fbo};
  const FFResult result = instance.ProcessOpenGL(&frame);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return result;
}

HostTarget::HostTarget(int w, int h, Format f) : width(w), height(h), format(f) {
  // Magenta: a colour the plugin must overwrite everywhere.
  const float magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
  fbo = format == Format::Float ? CreateHostFramebuffer(w, h, GL_RGBA32F, GL_FLOAT, magenta, &texture)
                                : CreateHostFramebuffer(w, h, GL_RGBA8, GL_UNSIGNED_BYTE, magenta, &texture);
}

HostTarget::~HostTarget() {
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &texture);
}

void HostTarget::Bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, width, height);
}

std::vector<RGBA> HostTarget::Read() const {
  if (format == Format::Float) {
    std::vector<RGBA> pixels(static_cast<size_t>(width) * height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
  }
  // RGBA8 rows are a multiple of 4 bytes long, so the default pack alignment adds no padding and
  // the bytes can be indexed tightly.
  std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  std::vector<RGBA> pixels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i)
    for (int c = 0; c < 4; ++c) pixels[i][c] = bytes[i * 4 + c] / 255.0f;
  return pixels;
}

InputTexture::InputTexture(int width, int height, const std::vector<RGBA>& texels, int hw, int hh) {
  // The default hardware size of 0, or one smaller than the picture, becomes the picture's size.
  hw = std::max(hw, width);
  hh = std::max(hh, height);
  std::vector<unsigned char> bytes(static_cast<size_t>(hw) * hh * 4, 0);
  // Rows are spaced by `hw`, not `width`: with a 4 x 2 picture in an 8 wide allocation, texel (1,
  // 1) is read from index 5 and written at byte (1 * 8 + 1) * 4 = 36. What lies outside the
  // picture stays transparent black. Values are clamped and rounded, so 0.5 becomes 128.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c)
        bytes[(static_cast<size_t>(y) * hw + x) * 4 + c] = static_cast<unsigned char>(
            std::lround(std::clamp(texels[static_cast<size_t>(y) * width + x][c], 0.0f, 1.0f) * 255));
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, hw, hh, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  record = {static_cast<FFUInt32>(width), static_cast<FFUInt32>(height), static_cast<FFUInt32>(hw),
            static_cast<FFUInt32>(hh), texture};
}

InputTexture::~InputTexture() { glDeleteTextures(1, &record.Handle); }

FFResult RenderFrame(CFFGLPlugin& instance, HostTarget& target, InputTexture& input, double hostTime) {
  return ProcessFrameInto(instance, target.Framebuffer(), target.Width(), target.Height(), input.Record(), hostTime);
}

std::vector<RGBA> ShadedDisc(int w, int h, float cx, float cy, float radius, DiscEdge edge) {
  std::vector<RGBA> pixels(static_cast<size_t>(w) * h, RGBA{0, 0, 0, 0});
  const float aspect = float(w) / float(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      // Scaling by the aspect puts dx in frame heights like dy. At 480 x 270 a radius of 0.25 then
      // spans 67.5 pixels both across and up.
      const float dx = (u - cx) * aspect, dy = v - cy;
      if (edge == DiscEdge::Hard) {
        if (dx * dx + dy * dy > radius * radius) continue;
        const float shade = 0.5f + 0.3f * std::sin(40.0f * dx) * std::cos(40.0f * dy);
        pixels[static_cast<size_t>(y) * w + x] = {shade, shade * 0.8f, shade * 0.6f, 1.0f};
      } else {
        // The distance to the edge, in pixels, plus a half: coverage is 0.5 on the edge itself, 1
        // from half a pixel inside and 0 from half a pixel outside.
        const float a = std::clamp((radius - std::hypot(dx, dy)) * h + 0.5f, 0.0f, 1.0f);
        if (a <= 0) continue;
        const float shade = 0.5f + 0.3f * std::sin(40.0f * dx) * std::cos(40.0f * dy);
        // Colour is multiplied by the coverage as well, which keeps the soft edge premultiplied.
        pixels[static_cast<size_t>(y) * w + x] = {shade * a, shade * 0.8f * a, shade * 0.6f * a, a};
      }
    }
  return pixels;
}

// Pixels that only the longer picture has count as differing. The comparison is float inequality,
// so a NaN differs even from itself, while 0.0 and -0.0 are equal.
int DifferingPixels(const std::vector<RGBA>& a, const std::vector<RGBA>& b) {
  int differing = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) differing += a[i] != b[i];
  return differing + static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

float LargestDifference(const std::vector<RGBA>& a, const std::vector<RGBA>& b) {
  if (a.size() != b.size()) return std::numeric_limits<float>::infinity();
  float largest = 0.0f;
  for (size_t i = 0; i < a.size(); ++i)
    for (int c = 0; c < 4; ++c) {
      const float d = std::fabs(a[i][c] - b[i][c]);
      // Needs its own test because std::max(largest, NaN) returns `largest` and would hide the
      // NaN. Two infinities of the same sign also land here, as their difference is NaN.
      if (std::isnan(d)) return std::numeric_limits<float>::infinity();
      largest = std::max(largest, d);
    }
  return largest;
}
