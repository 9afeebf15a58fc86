/*
 * Keeps a ring of past input frames and hands them out newest first with their ages. Capture
 * allocates the slots, decides whether a copy is due, then either fills every slot or overwrites
 * the oldest and advances writeIndex. ForMainPass reads the same ring through BoundSlot, which
 * relies on writeIndex standing one past the newest slot.
 */
#include "framework/History.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gpu/Pass.h"

namespace history {
namespace {

// Longer pauses than this refill every slot with the current input.
constexpr double kRefillAfterSeconds = 1.5;
constexpr float kShortestDelay = 0.02f;

}  // namespace

int BoundSlot(int writeIndex, int frameCount, int i) {
  if (frameCount <= 0) return 0;
  // With 4 slots and writeIndex 1, i = 0 gives slot 0, and i = 1 gives -1 % 4 = -1, which the
  // added frameCount turns into slot 3.
  return ((writeIndex - 1 - std::min(i, frameCount - 1)) % frameCount + frameCount) % frameCount;
}

void History::Configure(int count, float slotScale, float delaySeconds) {
  frameCount = std::clamp(count, 0, kMaxSlots);
  // Configuration comes from the effect's code; keep it usable whatever it says.
  scale = std::isfinite(slotScale) && slotScale > 0.0f ? std::min(slotScale, 1.0f) : 0.5f;
  delay = std::isfinite(delaySeconds) ? delaySeconds : 0.1f;
}

bool History::Allocate(render_scale::Size wanted) {
  if (wanted == size && slots[0].Exists()) return true;
  Release();
  for (int i = 0; i < frameCount; ++i) {
    if (!slots[i].Initialise(static_cast<GLuint>(wanted.width), static_cast<GLuint>(wanted.height), GL_RGBA8,
                              "history: slot " + std::to_string(i))) {
      // One failed slot drops them all; with slot 0 gone and the size zeroed, the next Capture
      // tries the allocation again.
      for (ffglex::FFGLFBO& slot : slots) slot.Release();
      size = {};
      return false;
    }
  }
  size = wanted;
  fresh = true;
  return true;
}

void History::Capture(ffglex::FFGLShader& copyProgram, const ffglex::FFGLScreenQuad& quad, const ServiceFrame& frame,
                      std::optional<float> delayParam) {
  if (!Enabled()) return;
  if (!Allocate(render_scale::ServiceSize(frame.liveWidth, frame.liveHeight, scale))) return;

  const double t = frame.hostTime;
  const double elapsed = t - lastCapture;
  // A pause is a gap between frames, not between captures: with a delay
  // above 1.5 s every capture would otherwise refill every slot.
  const bool paused = lastFrame >= 0.0 && t - lastFrame > kRefillAfterSeconds;
  lastFrame = t;
  // New slots hold undefined pixels until drawn, hence fresh; a negative elapsed means host time
  // ran backwards, which would otherwise hold captures off until it caught up.
  const bool reset = lastCapture < 0.0 || elapsed < 0.0 || paused || fresh;
  const double due = delayParam ? std::max(*delayParam, kShortestDelay) : delay;
  if (!reset && !(elapsed >= due)) return;

  auto copyInto = [&](int slot) {
    const PassInput input{"inputTexture", 0, frame.fields.frameInput};
    RunPass(copyProgram, slots[slot], quad, &input, 1,
            [&](ffglex::FFGLShader& program) { program.Set("maxUV", frame.fields.maxU, frame.fields.maxV); });
    captureTimes[slot] = t;
  };
  // A reset puts the current frame in every slot, so nothing undefined or from before the pause is
  // shown, and the ring can restart at 0.
  if (reset) {
    for (int i = 0; i < frameCount; ++i) copyInto(i);
    writeIndex = 0;
  } else {
    copyInto(writeIndex);
    writeIndex = (writeIndex + 1) % frameCount;
  }
  lastCapture = t;
  fresh = false;
}

Binding History::ForMainPass(double hostTime) const {
  Binding binding;
  binding.count = frameCount;
  for (int i = 0; i < kMaxSlots; ++i) {
    const int slot = BoundSlot(writeIndex, frameCount, i);
    binding.textures[i] = slots[slot].GetTextureHandle();
    binding.ages[i] = static_cast<float>(std::max(0.0, hostTime - captureTimes[slot]));
  }
  return binding;
}

void History::Release() {
  for (ffglex::FFGLFBO& slot : slots) slot.Release();
  size = {};
  writeIndex = 0;
  lastCapture = -1.0;
  lastFrame = -1.0;
  fresh = true;
}

}  // namespace history
