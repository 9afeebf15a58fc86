#pragma once
// Body velocity and the inertial spring at field resolution, stepped once per
// frame, and for effects with the generic inertia the low-pass of the
// displacement that large outputs read instead of their own nine taps.
#include "fields/PhysicsField.h"
#include "gpu/LazyProgram.h"
#include "gpu/RenderScale.h"
#include "gpu/Stage.h"
#include "shaders/Shaders.h"

namespace fields {

struct PhysicsPlan {
  float dt = 1.0f / 60.0f;  // this frame's physics step
  float inertia = 1.0f;
  bool inertiaLowPass = false;  // the low-pass runs this frame (when its target exists)
  float aspectYX = 1.0f;        // live height / width, for the low-pass taps
};

class PhysicsStage : public Stage {
 public:
  void SetGenericInertia(bool on) { genericInertia = on; }

  bool Init() { return gradient.Ensure() && step.Ensure() && (!genericInertia || lowPass.Ensure()); }
  void Release() override;

  // Makes every target at the field size, cleared; false (holding nothing) on failure.
  bool Allocate(render_scale::Size field);
  // The step, then the low-pass when planned; whether the low-pass ran.
  bool Run(const PhysicsPlan& plan, GLuint smoothedField, const ffglex::FFGLScreenQuad& quad);

  GLuint Field() { return targets.physics.Newest().GetTextureHandle(); }
  GLuint InertiaField() const { return inertiaTarget.GetTextureHandle(); }
  int Warmup() const { return targets.physics.warmup; }

 private:
  bool genericInertia = false;
  LazyProgram gradient{shaders::kPhysGradFS};
  LazyProgram step{shaders::kPhysFS};
  LazyProgram lowPass{shaders::kInertiaFS};
  PhysicsTargets targets;
  ffglex::FFGLFBO inertiaTarget;
};

}  // namespace fields
