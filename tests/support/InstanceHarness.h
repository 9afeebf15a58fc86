#pragma once
// Drives one effect instance in-process the way a host does (GL init, time,
// frames into a host framebuffer), for tests that also look at the
// instance's own state.
#include <GL/glew.h>

#include <memory>
#include <vector>

#include "GLTestSupport.h"
#include "kit/CFFGLPlugin.h"

// A framebuffer with one `internalFormat` colour texture (*texture) of
// width x height, nearest filtered, cleared to `clear`: a colour the plugin
// must overwrite everywhere.
GLuint CreateHostFramebuffer(int width, int height, GLenum internalFormat, GLenum type, const float clear[4],
                             GLuint* texture);
// Binds `fbo` with a width x height viewport as a host does, sets host time,
// processes one frame with `input`, unbinds.
FFResult ProcessFrameInto(CFFGLPlugin& instance, GLuint fbo, int width, int height, FFGLTextureStruct& input,
                          double hostTime);

class HostTarget {
 public:
  // RGBA8 as most hosts have it; a float (GL_RGBA32F) target keeps every bit
  // the plugin writes, for exact comparisons.
  enum class Format { Rgba8, Float };
  HostTarget(int width, int height, Format format = Format::Rgba8);
  ~HostTarget();
  HostTarget(const HostTarget&) = delete;
  HostTarget& operator=(const HostTarget&) = delete;

  GLuint Framebuffer() const { return fbo; }
  int Width() const { return width; }
  int Height() const { return height; }
  // Binds it and sets the viewport, as a host does before calling the plugin.
  void Bind() const;
  // The pixels, bottom row first, as floats (0..1 for RGBA8).
  std::vector<RGBA> Read() const;

 private:
  int width, height;
  Format format;
  GLuint fbo = 0, texture = 0;
};

// An RGBA8 input texture of `width` x `height` pixels (the picture) inside an
// allocation of hardware size; texels are premultiplied RGBA 0..1.
class InputTexture {
 public:
  InputTexture(int width, int height, const std::vector<RGBA>& texels, int hardwareWidth = 0,
               int hardwareHeight = 0);
  ~InputTexture();
  InputTexture(const InputTexture&) = delete;
  InputTexture& operator=(const InputTexture&) = delete;
  FFGLTextureStruct& Record() { return record; }

 private:
  FFGLTextureStruct record{};
};

// Renders one frame: binds the target, sets host time, processes, unbinds.
FFResult RenderFrame(CFFGLPlugin& instance, HostTarget& target, InputTexture& input, double hostTime);

// An opaque shaded disc on transparent black, premultiplied; centre and
// radius in frame heights (the disc is round on screen). A hard edge ends
// between pixels; a soft one ramps the coverage over one pixel.
enum class DiscEdge { Hard, Soft };
std::vector<RGBA> ShadedDisc(int width, int height, float cx, float cy, float radius, DiscEdge edge);

// Pixels of two pictures of the same size that differ in any channel, bit for bit.
int DifferingPixels(const std::vector<RGBA>& a, const std::vector<RGBA>& b);
// The largest difference in any channel (infinite for different sizes or a NaN).
float LargestDifference(const std::vector<RGBA>& a, const std::vector<RGBA>& b);
