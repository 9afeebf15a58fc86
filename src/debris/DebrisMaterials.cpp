#include "debris/DebrisMaterials.h"

#include <algorithm>
#include <cmath>

namespace debris {

// Field order: mG, mTau, mInherit, mPop, mSpin, mFlutA, mFlutW, mStretch,
// mExpand, mTwinkle, mAdditive, mLife, mSizeMin, mSizeMax, mSpawn, mDrip,
// mQuant, mTurb, mShape, mSizeBy, mRest, mFric, mCollide.
const DebrisMaterial kDebrisMaterials[kMaterialCount] = {
    // Fragment: floating chips of the picture, carried hard by the body, tumbling.
    {0.03f, 0.3f, 2.0f, 0.13f, 3.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.8f, 0.012f, 0.034f, 1.0f, 0.0f, 0.0f,
     0.0f, 0, 0.3f, 0.25f, 0.4f, 1.0f},
    // Solid: heavy polished polygons that fall fast, bounce and spin.
    {4.9f, 2.5f, 1.2f, 0.35f, 6.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.2f, 0.012f, 0.03f, 1.0f, 0.0f, 0.0f, 0.0f,
     1, 1.0f, 0.45f, 0.3f, 1.0f},
    // Leaf Paper: gliding, fluttering leaves.
    {4.9f, 0.09f, 1.4f, 0.2f, 1.5f, 0.28f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.016f, 0.032f, 1.0f, 0.0f, 0.0f,
     0.0f, 2, 0.5f, 0.1f, 0.6f, 1.0f},
    // Water: small lit droplets that stretch and drip.
    {4.9f, 1.5f, 1.3f, 0.45f, 0.0f, 0.0f, 0.0f, 0.12f, 0.0f, 0.0f, 0.0f, 1.4f, 0.004f, 0.012f, 2.2f, 1.0f, 0.0f,
     0.0f, 3, -1.0f, 0.05f, 0.25f, 1.0f},
    // Viscous: draggier droplets that stick.
    {4.9f, 0.9f, 0.9f, 0.15f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 1.6f, 0.008f, 0.022f, 1.0f, 1.0f, 0.0f,
     0.0f, 3, -0.5f, 0.0f, 0.9f, 1.0f},
    // Gas Fire: rising, growing, half self-luminous puffs.
    {-0.9f, 0.45f, 0.8f, 0.1f, 0.8f, 0.0f, 0.0f, 0.0f, 2.2f, 0.0f, 0.5f, 2.0f, 0.02f, 0.045f, 1.2f, 0.0f, 0.0f,
     0.25f, 4, 1.0f, 0.0f, 0.05f, 1.0f},
    // Light: floating, twinkling glow points that never collide.
    {0.0f, 0.35f, 0.7f, 0.08f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.006f, 0.016f, 1.6f, 0.0f, 0.0f,
     0.05f, 5, 0.0f, 0.0f, 0.0f, 0.0f},
    // Sparks: short hot streaks that cool, fall and bounce.
    {2.2f, 0.7f, 1.6f, 0.3f, 0.0f, 0.0f, 0.0f, 0.35f, 0.0f, 0.3f, 1.0f, 0.9f, 0.004f, 0.01f, 2.0f, 0.0f, 0.0f, 0.0f,
     6, -0.3f, 0.5f, 0.2f, 1.0f},
    // Sand Dust: many tiny grains.
    {4.9f, 0.22f, 1.1f, 0.15f, 0.0f, 0.0f, 0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 1.6f, 0.003f, 0.007f, 3.0f, 0.0f, 0.0f,
     0.02f, 7, 0.0f, 0.2f, 0.5f, 1.0f},
    // Digital: blinking pixel blocks snapped to a grid.
    {3.0f, 0.6f, 1.0f, 0.12f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.2f, 0.008f, 0.02f, 1.2f, 0.0f, 1.0f, 0.0f,
     8, 0.5f, 0.3f, 0.3f, 1.0f},
};

namespace {

// The option's element index: rounded, halves away from zero; NaN reads as "None".
long OptionIndex(float option) {
  if (std::isnan(option)) return 0;
  return std::lround(std::clamp(static_cast<double>(option), -1e6, 1e6));
}

}  // namespace

int MaterialRow(float materialOption, int autoMaterial) {
  const long m = OptionIndex(materialOption);
  if (m == 0) return -1;
  const long row = m > 1 ? m - 2 : autoMaterial;
  return static_cast<int>(std::clamp<long>(row, 0, kMaterialCount - 1));
}

bool DebrisWanted(float amount, float materialOption) {
  return OptionIndex(materialOption) != 0 && amount > 0.001f;
}

float DebrisClock::Advance(float dt) {
  ptime = std::fmod(ptime + dt, 4096.0f);
  ++frames;
  return static_cast<float>(frames % 9973u) * 0.61803f + 1.0f;
}

float DebrisAspect(float width, float height) { return height < 1.0f ? 1.7778f : width / height; }

}  // namespace debris
