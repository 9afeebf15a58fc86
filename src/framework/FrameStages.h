#pragma once
// The stages a frame runs, in the order FXBase::Render runs them, each with
// the pass-timing slot it reports to (the field stages share "fields"). This
// is the one list: the pipeline enters each stage through it, GL release
// walks the stages' owners in its order, and docs/architecture.md's table of
// stages is checked against it.
#include "diagnostics/PassTiming.h"

namespace frame_stages {

enum Id {
  kStabilisation = 0,  // input stabilisation and the motion reveal
  kPerson,             // the person mask (Mask_Source Person only)
  kMask,               // mask, blurs and smoothing
  kMotion,             // the motion field
  kPhysics,            // body velocity, spring, inertia low-pass
  kHistory,            // the optional services: history capture,
  kPrePass,            //   the pre-pass,
  kState,              //   the state image
  kMain,               // the main pass, with the effect's own passes before it
  kOutput,             // the blit of the scaled target
  kDebris,             // the debris simulation and composite
  kCount
};

struct Info {
  Id id;
  const char* name;
  pass_timing::Slot slot;
};

// In frame order: kList[i].id == i.
extern const Info kList[kCount];

// The stages one frame entered, in the order it entered them.
struct Sequence {
  Id ids[kCount] = {};
  int count = 0;
  void Clear() { count = 0; }
  void Append(Id id) {
    if (count < kCount) ids[count++] = id;
  }
};

}  // namespace frame_stages
