#pragma once
// Process-wide pool of transient RGBA8 render targets, shared by instances of
// the same size in the same GL context and counted per reference. A pool
// target's content never outlives the render call that drew it: every user
// clears it before drawing and consumes it in the same call.
#include <cstddef>

#include "kit/ffglex/FFGLFBO.h"

namespace target_pool {

struct Entry;

// One instance's reference into the pool.
struct Slot {
  Entry* entry = nullptr;
};

// Makes `slot` refer to a pool target of width x height in the current
// context, creating one when none exists. False when it cannot be created
// (the slot is then empty).
bool Acquire(Slot& slot, GLuint width, GLuint height);
// Empties the slot; the last reference frees the target.
void Release(Slot& slot);
// The target the slot refers to, or null.
const ffglex::FFGLFBO* Target(const Slot& slot);

// For tests and diagnostics.
size_t EntryCount();
int ReferenceCount(const Slot& slot);

}  // namespace target_pool
