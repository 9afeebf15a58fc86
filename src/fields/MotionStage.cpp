/*
 * Runs the motion history on the frames that read it, remembering in ranLastFrame whether the
 * previous Run drew, so that a gap can be noticed.
 */
#include "fields/MotionStage.h"

#include "gpu/Pass.h"

namespace fields {

void MotionStage::Release() {
  motion.Release();
  pair.Release();
  ranLastFrame = false;
}

bool MotionStage::Allocate(render_scale::Size field) {
  if (!owned) return true;
  if (!pair.Recreate(static_cast<GLuint>(field.width), static_cast<GLuint>(field.height), GL_RGBA16F, "motion: field")) return false;
  ClearTargets({&pair.targets[0], &pair.targets[1]});
  pair.warmup = 2;
  return true;
}

void MotionStage::Run(const MotionPlan& plan, GLuint frameInput, float maxU, float maxV,
                      const ffglex::FFGLScreenQuad& quad) {
  const bool read = owned && plan.read;
  if (read && !ranLastFrame) {
    ClearTargets({&pair.targets[0], &pair.targets[1]});
    pair.warmup = 2;
  }
  if (read) RunMotion(motion.Program(), pair, quad, {frameInput, maxU, maxV, plan.sens, plan.decay});
  // Also stored on skipped frames: after read, skip, read, the third Run clears both elements
  // before drawing.
  ranLastFrame = read;
}

}  // namespace fields
