#pragma once
// The debris material presets: ten rows of physical and visual constants, how
// the "Material" option picks a row, and the per-frame values the debris
// passes share (the debris clock, the spawn seed, the frame's aspect). Pure
// CPU work: no GL.
#include <cstdint>

namespace debris {

// One preset row; every field goes to the shader uniform of the same name
// (mCollide multiplied by "Collide").
struct DebrisMaterial {
  float mG;        // gravity (frame heights / s^2); below 0.5 and not negative: light floating gravity
  float mTau;      // drag time constant (s)
  float mInherit;  // share of the body velocity taken along
  float mPop;      // outward kick along the surface normal (frame heights / s)
  float mSpin;     // spin rate scale (rad / s)
  float mFlutA;    // flutter strength (frame heights / s)
  float mFlutW;    // flutter angular frequency (rad / s); 0: none
  float mStretch;  // stretch along the travel per unit of speed
  float mExpand;   // growth over the life
  float mTwinkle;  // brightness flicker (shapes 5 and 6)
  float mAdditive; // emissive share (gas shape)
  float mLife;     // base lifetime (s)
  float mSizeMin;  // smallest typical radius (frame heights)
  float mSizeMax;  // largest typical radius (frame heights)
  float mSpawn;    // spawn-rate multiplier
  float mDrip;     // above 0: slow pieces may drip off a downward-facing edge
  float mQuant;    // above 0.5: snapped to a grid of their own size
  float mTurb;     // turbulence (frame heights / sqrt s)
  std::int32_t mShape;  // shape model 0..8
  float mSizeBy;   // size bias by the violence of the throw, -1..1
  float mRest;     // restitution
  float mFric;     // friction
  float mCollide;  // collision strength; 0: no collisions at all
};

constexpr int kMaterialCount = 10;
// Fragment, Solid, Leaf Paper, Water, Viscous, Gas Fire, Light, Sparks, Sand Dust, Digital.
extern const DebrisMaterial kDebrisMaterials[kMaterialCount];

// The row the "Material" option value picks, rounded (halves away from
// zero): -1 for "None" (0, and a NaN value), option - 2 above 1, the
// effect's automatic row otherwise ("Auto"); clamped into 0..9.
int MaterialRow(float materialOption, int autoMaterial);

// Whether debris runs this frame as far as the parameters go: a material
// other than "None" and "Debris" above 0.001 (the resources must be ready too).
bool DebrisWanted(float amount, float materialOption);

// The per-instance debris clock: advanced only on frames on which debris runs.
struct DebrisClock {
  std::uint32_t frames = 0;  // debris frames so far
  float ptime = 0.0f;        // debris time (s), wrapping at 4096

  // One debris frame with physics time step `dt`; returns the frame's seed.
  float Advance(float dt);
};

// Width / height of the effect target the main pass drew into (1.7778 when
// the height is below 1).
float DebrisAspect(float width, float height);

// What the simulation and render programs receive besides the row.
struct DebrisFrameValues {
  float dt = 0.0f;
  float amount = 0.0f;   // "Debris"
  float inertia = 1.0f;  // "Inertia"
  float seed = 0.0f;
  float aspect = 1.7778f;
  float collide = 1.0f;  // "Collide" x the row's mCollide
  float floor = 1.0f;    // "Ground"
  float ptime = 0.0f;    // after this frame's advance
};

}  // namespace debris
