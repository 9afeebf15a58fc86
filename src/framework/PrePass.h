#pragma once
// The effect's low-resolution stage: fxPre drawn once per frame into a
// target that follows the scaled output (full size up to 720 rows, never
// below 720 rows above that) within a pixel budget.
#include "gpu/RenderScale.h"
#include "framework/ServiceFrame.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "kit/ffglex/FFGLShader.h"

namespace pre_pass {

struct Config {
  float scale = 0.5f;
  int pixelBudget = 1036800;  // 1440 x 720; below 4096 counts as 4096
  int fixedWidth = 0, fixedHeight = 0;  // a width above 0 fixes the size (and a float format)
};

// Pre target size for a scaled output of width x height, with `unclampedHeight`
// the scaled height before its minimum of 16.
render_scale::Size TargetSize(const Config& config, int width, int height, int unclampedHeight);

class PrePass {
 public:
  void Configure(bool on, const Config& config);
  bool Enabled() const { return enabled; }

  // Sizes the target for this frame's scaled output and draws fxPre into it.
  // Leaves the viewport at the target's size when it drew.
  void Run(ffglex::FFGLShader& preProgram, const ffglex::FFGLScreenQuad& quad, const ServiceFrame& frame);

  bool HasSize() const { return size.width > 0; }
  render_scale::Size Size() const { return size; }
  GLuint Texture() const { return target.GetTextureHandle(); }

  void Release();

 private:
  bool enabled = false;
  Config config;
  ffglex::FFGLFBO target;
  render_scale::Size size;
};

}  // namespace pre_pass
