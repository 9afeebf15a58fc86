/*
 * Advances the body physics from the smoothed field, then, when the plan asks and the target
 * exists, filters the stepped result into a separate inertia texture.
 */
#include "fields/PhysicsStage.h"

namespace fields {

void PhysicsStage::Release() {
  gradient.Release();
  step.Release();
  lowPass.Release();
  targets.Release();
  inertiaTarget.Release();
}

bool PhysicsStage::Allocate(render_scale::Size field) {
  const auto w = static_cast<GLuint>(field.width);
  const auto h = static_cast<GLuint>(field.height);
  if (genericInertia) {
    inertiaTarget.Release();
    if (!inertiaTarget.Initialise(w, h, GL_RGBA16F, "physics: inertia low-pass")) return false;
  }
  return targets.Allocate(w, h);
}

bool PhysicsStage::Run(const PhysicsPlan& plan, GLuint smoothedField, const ffglex::FFGLScreenQuad& quad) {
  RunPhysics({gradient.Program(), step.Program()}, targets, smoothedField, quad, plan.dt, plan.inertia);
  // False tells the caller the inertia texture was not refreshed this frame; the physics step has
  // run either way.
  if (!plan.inertiaLowPass || !inertiaTarget.Exists()) return false;
  RunInertia(lowPass.Program(), targets.physics, inertiaTarget, quad, plan.aspectYX);
  return true;
}

}  // namespace fields
