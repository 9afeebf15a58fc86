#pragma once
// Frames through plugMain the way hosts of every kind make them: a host
// framebuffer of 8-bit, half-float or float colour, an input texture whose
// allocation may be larger than its picture, and the check every frame must
// pass: valid premultiplied colour everywhere (0 <= rgb <= a <= 1, finite).
#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/PluginLoader.h"
#include "kit/FFGLTypes.h"

namespace hosttest {

using RawPixel = std::array<float, 4>;

enum class HostFormat { Rgba8, Rgba16F, Rgba32F };
const char* FormatName(HostFormat format);

class RawHostTarget {
 public:
  RawHostTarget(int width, int height, HostFormat format);
  ~RawHostTarget();
  RawHostTarget(const RawHostTarget&) = delete;
  RawHostTarget& operator=(const RawHostTarget&) = delete;

  GLuint Framebuffer() const { return framebuffer; }
  int Width() const { return width; }
  int Height() const { return height; }
  // (1, 0, 1, 0.5): not valid premultiplied colour, so an unwritten pixel fails the check.
  void ClearToSentinel() const;
  std::vector<RawPixel> Read() const;

 private:
  int width, height;
  GLuint framebuffer = 0, colour = 0;
};

// An RGBA8 picture of width x height (a disc on transparent black, shaded by
// `seed`, its centre at `centreX` of the width) in the lower-left of an
// allocation of hardwareWidth x hardwareHeight.
class RawInput {
 public:
  RawInput(int width, int height, int hardwareWidth, int hardwareHeight, unsigned seed = 1, float centreX = 0.5f);
  ~RawInput();
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;
  FFGLTextureStruct& Record() { return record; }

 private:
  FFGLTextureStruct record{};
};

// Binds the target with a viewport of its size (as a host does), clears it
// to the sentinel, processes one frame, and leaves the target bound.
bool ProcessInto(const fxhost::PluginLoader& plugin, void* instance, const RawHostTarget& target, RawInput& input);

// Pixels that are not valid premultiplied colour (sentinel included).
size_t InvalidPixels(const std::vector<RawPixel>& pixels);

// Every GL error pending on the current context, in order (and so clears them).
std::vector<GLenum> TakeGLErrors();

}  // namespace hosttest
