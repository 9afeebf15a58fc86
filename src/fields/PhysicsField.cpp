#include "fields/PhysicsField.h"

#include <algorithm>
#include <cmath>

#include "framework/Pass.h"

namespace fields {

void RunPhysics(ffglex::FFGLShader& program, PingPong& physics, ffglex::FFGLFBO (&spring)[2],
                GLuint smoothedField, const ffglex::FFGLScreenQuad& quad, float dt, float inertia) {
  const int newest = physics.index;
  const ffglex::FFGLFBO& target = physics.Older();
  const float warm = physics.Warm();
  // Inertia is read within its range: a wild value would overflow the
  // half-float spring and poison it for good.
  const float drive = std::isfinite(inertia) ? std::clamp(inertia, 0.0f, 2.0f) : 1.0f;
  for (int stage = 0; stage < 2; ++stage) {
    const ffglex::FFGLFBO& output = stage == 0 ? spring[1 - newest] : physics.Older();
    RunPass(program, output, quad,
            {{"fieldTex", 0, smoothedField},
             {"physTex", 1, physics.Newest().GetTextureHandle()},
             {"physVTex", 2, spring[newest].GetTextureHandle()}},
            [&](ffglex::FFGLShader& p) {
              p.Set("fieldTexel", 1.0f / static_cast<float>(target.GetWidth()),
                    1.0f / static_cast<float>(target.GetHeight()));
              p.Set("dt", dt);
              p.Set("warm", warm);
              p.Set("inertia", drive);
              p.Set("stage", static_cast<float>(stage));
            });
  }
  physics.Advance();
}

void RunInertia(ffglex::FFGLShader& program, PingPong& physics, const ffglex::FFGLFBO& target,
                const ffglex::FFGLScreenQuad& quad, float aspectYX) {
  RunPass(program, target, quad, {{"physTex", 0, physics.Newest().GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) { p.Set("aspYX", aspectYX); });
}

}  // namespace fields
