#pragma once
// The clocks of one effect instance: the effect time the shaders animate with
// (wall clock, or the host's transport with FX_DEMO_CLOCK), the physics time
// step the temporal filters use, and the bar counter behind beatClock.
#include <cstdint>

class EffectClock {
 public:
  EffectClock();

  // Once per render call, before the main program's uniforms are set.
  void UpdateTime(double hostTime);
  float Time() const { return time; }
  float DeltaTime() const { return deltaTime; }
  int Frame() const { return frame; }

  // Once per frame after the field passes: the host-time difference clamped to
  // [1/240, 1/15] s, or 1/60 s when there is no usable previous time.
  float UpdatePhysicsStep(double hostTime);
  float PhysicsStep() const { return physicsStep; }
  // Forgets the previous physics time (after the field targets restart).
  void ResetPhysicsTime() { lastPhysicsHostTime = -1.0; }

  // Once per frame before the first pass that reads beatClock.
  float UpdateBeatClock(float phase);
  float BeatClock() const { return barCounter + lastPhase; }

  // Reads FX_DEMO_CLOCK the first time any instance asks; fixed afterwards.
  static bool DemoClockEnabled();
  // For tests: sets the process-wide switch as if it had been read.
  static void OverrideDemoClockForTesting(bool enabled);

 private:
  std::int64_t startNanoseconds;
  float time = 0.0f;
  float deltaTime = 0.0f;
  float previousTime = 0.0f;
  int frame = 0;
  double lastPhysicsHostTime = -1.0;
  float physicsStep = 1.0f / 60.0f;
  float barCounter = 0.0f;
  float lastPhase = 0.0f;
};
