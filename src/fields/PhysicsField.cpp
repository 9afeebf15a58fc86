/*
 * Steps a spring simulation held in two pairs of textures that share one index. RunPhysics first
 * draws the signal's derivatives into the gradient target, then reads them with the newest state
 * to write the older spring and physics elements together. Advance then makes those the newest,
 * which is what RunInertia reads.
 */
#include "fields/PhysicsField.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gpu/Pass.h"

namespace fields {

bool PhysicsTargets::Allocate(GLuint width, GLuint height) {
  Release();
  // The gradient gains 3 texels on each side: a 480 x 270 field gets a 486 x 276 target.
  bool ok = physics.Recreate(width, height, GL_RGBA16F, "physics: field") &&
            gradient.Initialise(width + 2 * kGradientBorder, height + 2 * kGradientBorder, GL_RGBA32F,
                                "physics: gradient");
  // The textures must exist before step[i] can attach them; the first failure ends the loop and
  // everything is released below.
  for (int i = 0; ok && i < 2; ++i)
    ok = spring[i].Initialise(width, height, GL_RGBA16F, "physics: spring " + std::to_string(i)) &&
         step[i].Create({spring[i].GetTextureHandle(), physics.targets[i].GetTextureHandle()}, width, height);
  if (!ok) {
    Release();
    return false;
  }
  ClearTargets({&physics.targets[0], &spring[0], &physics.targets[1], &spring[1]});
  physics.index = 0;
  physics.warmup = 2;
  return true;
}

void PhysicsTargets::Release() {
  for (int i = 0; i < 2; ++i) {
    step[i].Release();
    spring[i].Release();
  }
  physics.Release();
  gradient.Release();
}

void RunPhysics(const PhysicsPrograms& programs, PhysicsTargets& targets, GLuint smoothedField,
                const ffglex::FFGLScreenQuad& quad, float dt, float inertia) {
  // With index 0, element 0 is read and step[1] writes spring[1] and physics.targets[1], so the
  // pass samples no texture it is drawing into.
  const int older = 1 - targets.physics.index;
  const MultiTarget& output = targets.step[older];
  // Taken from the field-sized output, not the wider gradient target, because fieldTex is sampled
  // at field resolution.
  const float texelX = 1.0f / static_cast<float>(output.GetWidth());
  const float texelY = 1.0f / static_cast<float>(output.GetHeight());
  const GLuint previousSpring = targets.NewestSpring().GetTextureHandle();
  RunPass(programs.gradient, targets.gradient, quad,
          {{"fieldTex", 0, smoothedField}, {"physVTex", 1, previousSpring}},
          [&](ffglex::FFGLShader& p) {
            p.Set("fieldTexel", texelX, texelY);
            p.Set("dt", dt);
          });

  // Inertia is read within its range: a wild value would overflow the
  // half-float spring and poison it for good.
  const float drive = std::isfinite(inertia) ? std::clamp(inertia, 0.0f, 2.0f) : 1.0f;
  RunPass(programs.step, PassTarget{output.GetFBOHandle(), output.GetWidth(), output.GetHeight()}, quad,
          {{"fieldTex", 0, smoothedField},
           {"physTex", 1, targets.physics.Newest().GetTextureHandle()},
           {"physVTex", 2, previousSpring},
           {"gradTex", 3, targets.gradient.GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) {
            p.Set("fieldTexel", texelX, texelY);
            p.Set("dt", dt);
            p.Set("warm", targets.physics.Warm());
            p.Set("inertia", drive);
          });
  // Flipped last, since both passes find the newest elements through this index.
  targets.physics.Advance();
}

void RunInertia(ffglex::FFGLShader& program, PingPong& physics, const ffglex::FFGLFBO& target,
                const ffglex::FFGLScreenQuad& quad, float aspectYX) {
  RunPass(program, target, quad, {{"physTex", 0, physics.Newest().GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) { p.Set("aspYX", aspectYX); });
}

}  // namespace fields
