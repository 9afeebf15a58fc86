#pragma once
// Past input frames for effects that turn history on: up to four 8-bit slots
// at a fraction of the live viewport, captured every "Delay" seconds and
// handed to the main pass newest first.
#include <optional>

#include "gpu/RenderScale.h"
#include "framework/ServiceFrame.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "kit/ffglex/FFGLShader.h"

namespace history {

constexpr int kMaxSlots = 4;

// The slot echoTex<i> shows: newest first, indices beyond the frame count
// repeat the oldest.
int BoundSlot(int writeIndex, int frameCount, int i);

// The main pass's view of the slots.
struct Binding {
  GLuint textures[kMaxSlots] = {};
  float ages[kMaxSlots] = {};
  int count = 0;
};

class History {
 public:
  void Configure(int frameCount, float scale, float delaySeconds);
  bool Enabled() const { return frameCount > 0; }

  // (Re)allocates the slots for the live viewport and captures the frame
  // input when a capture is due. `delayParam` is the effect's "Delay", if
  // it has one. Leaves the viewport at the slot size when it drew.
  void Capture(ffglex::FFGLShader& copyProgram, const ffglex::FFGLScreenQuad& quad, const ServiceFrame& frame,
               std::optional<float> delayParam);

  // Whether the slots exist at a known size (the main pass binds them then).
  bool HasSize() const { return size.width > 0; }
  render_scale::Size Size() const { return size; }
  int WriteIndex() const { return writeIndex; }
  Binding ForMainPass(double hostTime) const;

  // Drops the slots; the next capture starts as fresh.
  void Release();

 private:
  bool Allocate(render_scale::Size wanted);

  int frameCount = 0;
  float scale = 0.5f;
  float delay = 0.1f;

  ffglex::FFGLFBO slots[kMaxSlots];
  render_scale::Size size;
  bool fresh = true;
  int writeIndex = 0;
  double lastCapture = -1.0;
  double lastFrame = -1.0;  // host time of the previous frame
  double captureTimes[kMaxSlots] = {};
};

}  // namespace history
