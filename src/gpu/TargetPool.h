#pragma once
// Process-wide pool of transient render targets, shared by instances in the
// same GL context and counted per reference. A pool target's content never
// outlives the render call that drew it: every user writes all of it before
// reading it and consumes it in the same call, so instances of one size (a
// host's stacked layers) share one. Targets are keyed by what they are for,
// so two users within one frame never get the same target.
#include <cstddef>

#include "kit/ffglex/ContextFramebuffer.h"
#include "kit/ffglex/FFGLFBO.h"

namespace target_pool {

// What a pooled target is for: users of one purpose never draw into it at
// the same time within a frame.
enum class Purpose {
  kMainOutput,       // the main pass's off-screen target (scaled output, the debris effect target)
  kSplitMain,        // the split main pass's parts, with a depth-stencil buffer
  kDebrisComposite,  // the debris composite
  kStrips,           // a small pass drawn in strips (StripPass), copied into its own target at once
};

struct Shape {
  GLuint width = 0, height = 0;
  GLenum format = GL_RGBA8;
  Purpose purpose = Purpose::kMainOutput;
  bool depthStencil = false;  // a GL_DEPTH24_STENCIL8 renderbuffer beside the colour
};

struct Entry;

// One instance's reference into the pool.
struct Slot {
  Entry* entry = nullptr;
};

// Makes `slot` refer to a pool target of `shape` in the current context,
// creating one when none exists. False when it cannot be created (the slot
// is then empty).
bool Acquire(Slot& slot, const Shape& shape);
// An RGBA8 target for the main pass's output.
inline bool Acquire(Slot& slot, GLuint width, GLuint height) { return Acquire(slot, Shape{width, height}); }
// Empties the slot; the last reference frees the target.
void Release(Slot& slot);
// The target the slot refers to (its colour texture and a framebuffer over
// it alone), or null.
const ffglex::FFGLFBO* Target(const Slot& slot);
// The current context's framebuffer over the colour and the depth-stencil
// buffer of a target made with one; 0 otherwise.
GLuint DepthStencilFramebuffer(const Slot& slot);

// For tests and diagnostics: all entries, or those of one purpose.
size_t EntryCount();
size_t EntryCount(Purpose purpose);
int ReferenceCount(const Slot& slot);

}  // namespace target_pool
