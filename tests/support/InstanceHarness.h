#pragma once
// Drives one effect instance in-process the way a host does (GL init, time,
// frames into a host framebuffer), for tests that also look at the
// instance's own state.
#include <GL/glew.h>

#include <memory>
#include <vector>

#include "GLTestSupport.h"
#include "kit/CFFGLPlugin.h"

class HostTarget {
 public:
  HostTarget(int width, int height);
  ~HostTarget();
  HostTarget(const HostTarget&) = delete;
  HostTarget& operator=(const HostTarget&) = delete;

  GLuint Framebuffer() const { return fbo; }
  int Width() const { return width; }
  int Height() const { return height; }
  // Binds it and sets the viewport, as a host does before calling the plugin.
  void Bind() const;
  // RGBA8 pixels, bottom row first, as floats 0..1.
  std::vector<RGBA> Read() const;

 private:
  int width, height;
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
