/*
 * Derives per-frame times from the steady clock, the host's time and the bar phase. Each update
 * compares its input with the value it stored last, in state of its own; only the demo switch is
 * shared between instances.
 */
#include "framework/EffectClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

std::int64_t NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

enum class DemoSwitch { Unread, Off, On };
DemoSwitch g_demoSwitch = DemoSwitch::Unread;

}  // namespace

EffectClock::EffectClock() : startNanoseconds(NowNanoseconds()) {}

bool EffectClock::DemoClockEnabled() {
  // Only the variable's presence counts: FX_DEMO_CLOCK=0 also selects On.
  if (g_demoSwitch == DemoSwitch::Unread)
    g_demoSwitch = std::getenv("FX_DEMO_CLOCK") ? DemoSwitch::On : DemoSwitch::Off;
  return g_demoSwitch == DemoSwitch::On;
}

void EffectClock::OverrideDemoClockForTesting(bool enabled) {
  g_demoSwitch = enabled ? DemoSwitch::On : DemoSwitch::Off;
}

void EffectClock::UpdateTime(double hostTime) {
  ++frame;
  if (DemoClockEnabled()) {
    // Follow the host's transport, wrapped to keep float precision; a jump or
    // a wrap never gives a step below 0 or above 0.25 s.
    time = static_cast<float>(std::fmod(hostTime, 4096.0));
    const float d = time - previousTime;
    deltaTime = d > 0.25f ? 0.25f : (d > 0.0f ? d : 0.0f);
    // Stored unclamped, so a 10 s jump gives one 0.25 s step, not several.
    previousTime = time;
  } else {
    // Subtracts as 64-bit integers first, because float would round the raw clock readings.
    const float elapsed = static_cast<float>(NowNanoseconds() - startNanoseconds) / 1000000.0f / 1000.0f;
    deltaTime = elapsed - previousTime;
    previousTime = elapsed;
    time = elapsed;
  }
}

float EffectClock::UpdatePhysicsStep(double hostTime) {
  const double last = lastPhysicsHostTime;
  if (last < 0.0 || last >= hostTime) {
    physicsStep = 1.0f / 60.0f;
  } else {
    physicsStep = static_cast<float>(std::clamp(hostTime - last, 1.0 / 240.0, 1.0 / 15.0));
  }
  // Stored on the fallback path too, so after a rewind the next step is measured normally.
  lastPhysicsHostTime = hostTime;
  return physicsStep;
}

float EffectClock::UpdateBeatClock(float phase) {
  // A drop from 0.98 to 0.02 starts a new bar, so BeatClock goes on to 1.02; 0.50 to 0.45 does
  // not.
  if (phase < lastPhase - 0.5f) barCounter += 1.0f;
  lastPhase = phase;
  return BeatClock();
}
