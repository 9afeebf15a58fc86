/*
 * Draws an effect's low-resolution pass into a floating-point target whose size is worked out anew
 * each frame. Configure stores the settings, Run turns them into a size through TargetSize,
 * remakes the target when that size changes, then binds the frame's fields and draws. A size of
 * zero marks a missing target, and users of the texture check it through HasSize.
 */
#include "framework/PrePass.h"

#include <algorithm>
#include <cmath>

#include "gpu/Pass.h"
#include "gpu/TextureUnits.h"

namespace pre_pass {
namespace {
constexpr double kRows = 720.0;
}

// With the default scale and budget, 1920 x 1080 would give 540 rows, so it is raised to 1280 x
// 720, while 1280 x 720 stays at full size.
render_scale::Size TargetSize(const Config& config, int width, int height, int unclampedHeight) {
  if (config.fixedWidth > 0) return {config.fixedWidth, std::max(1, config.fixedHeight)};
  double f = config.scale;
  double rows = height * f;
  if (unclampedHeight > kRows && rows < kRows) {
    f = kRows / height;
    rows = kRows;
  } else if (unclampedHeight <= kRows && rows < height) {
    f = 1.0;
    rows = height;
  }
  double w = std::max(8.0, std::round(f * width));
  double h = std::max(8.0, std::round(rows));
  const double excess = w * h / std::max(4096.0, static_cast<double>(config.pixelBudget));
  if (excess > 1.0) {
    // Both sides shrink by the root of the excess: 1920 x 1080 is twice the default budget and
    // becomes 1357 x 763. Truncating keeps the product within the budget, save where the minimum
    // of 8 applies.
    const double shrink = 1.0 / std::sqrt(excess);
    w = std::max(8.0, std::trunc(w * shrink));
    h = std::max(8.0, std::trunc(h * shrink));
  }
  return {static_cast<int>(w), static_cast<int>(h)};
}

void PrePass::Configure(bool on, const Config& wanted) {
  enabled = on;
  config = wanted;
  // Configuration comes from the effect's code; keep it usable whatever it says.
  if (!std::isfinite(config.scale) || config.scale <= 0.0f) config.scale = 0.5f;
  config.scale = std::min(config.scale, 1.0f);
}

void PrePass::Run(ffglex::FFGLShader& preProgram, const ffglex::FFGLScreenQuad& quad, const ServiceFrame& frame) {
  if (!enabled) return;
  const render_scale::Size wanted =
      TargetSize(config, frame.scaledWidth, frame.scaledHeight, frame.scaledHeightUnclamped);
  if (!(wanted == size) || !target.Exists()) {
    target.Release();
    const GLenum format = config.fixedWidth > 0 ? GL_RGBA32F : GL_RGBA16F;
    // A failed allocation leaves the size at zero, so the next frame tries again.
    size = target.Initialise(static_cast<GLuint>(wanted.width), static_cast<GLuint>(wanted.height), format, "pre-pass: target")
               ? wanted
               : render_scale::Size{};
  }
  if (!HasSize()) return;

  PassInput inputs[4] = {{"inputTexture", texture_units::kInput, frame.fields.frameInput},
                         {"maskField", texture_units::kMaskField, frame.fields.maskField},
                         {"physField", texture_units::kPhysField, frame.fields.physField},
                         {"motionField", texture_units::kMotionField, frame.fields.motionField}};
  // The motion input is last in the array so that a count of 3 leaves it out.
  RunPass(preProgram, target, quad, inputs, frame.fields.motionField != 0 ? 4 : 3, [&](ffglex::FFGLShader& program) {
    SendServiceUniforms(program, frame, frame.scaledWidth, frame.scaledHeight);
    program.Set("preTexel", 1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height));
  });
}

void PrePass::Release() {
  target.Release();
  size = {};
}

}  // namespace pre_pass
