#pragma once
// What a frame draws for, captured once where the host's call comes in: the
// host's framebuffers and live viewport, whether the host's colour is 8-bit,
// and the input with its visible extent. Every stage takes its destination
// from here and puts the host's target back with RestoreHostTarget; no stage
// asks GL what is bound.
#include <GL/glew.h>

struct Viewport {
  GLint x = 0, y = 0, width = 0, height = 0;
};

// A framebuffer to draw into, with the viewport to draw over.
struct DrawDestination {
  GLuint drawFramebuffer = 0;
  GLuint readFramebuffer = 0;
  Viewport viewport;
  void Bind() const {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  }
};

struct FrameView {
  DrawDestination host;  // the host's framebuffers and live viewport
  bool host8Bit = false;  // the host's colour is 8-bit linear (its framebuffer 0 counts as unknown: false)
  int hostWidth = 0, hostHeight = 0;  // the viewport the host gave at GL initialisation (`resolution`)
  GLuint input = 0;                                     // the host's input texture
  int inputHardwareWidth = 0, inputHardwareHeight = 0;  // its allocation
  int inputWidth = 0, inputHeight = 0;  // its visible picture
  float maxU = 1.0f, maxV = 1.0f;                       // the picture's extent in texture coordinates
  double hostTime = 0.0;
  float barPhase = 0.0f;

  const Viewport& Live() const { return host.viewport; }
  void RestoreHostTarget() const { host.Bind(); }
};

// Reads the bound framebuffers, the viewport and the host's colour format: the
// one place in a frame that asks GL what is bound.
FrameView CaptureFrameView();
