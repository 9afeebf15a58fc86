#pragma once
// The motion field at field resolution, for effects that leave motion to the
// framework. Drawn only on frames on which something reads it; after a gap
// its history starts empty.
#include "fields/MotionField.h"
#include "gpu/LazyProgram.h"
#include "gpu/PingPong.h"
#include "gpu/RenderScale.h"
#include "gpu/Stage.h"
#include "shaders/Shaders.h"

namespace fields {

struct MotionPlan {
  bool read = false;  // the main, pre or state program or debris reads it this frame
  float sens = 0.6f;
  float decay = 0.0f;
};

class MotionStage : public Stage {
 public:
  void SetOwned(bool on) { owned = on; }
  bool Owned() const { return owned; }

  bool Init() { return !owned || motion.Ensure(); }
  void Release() override;

  // Makes the pair at the field size, cleared; nothing for effects that do not own motion.
  bool Allocate(render_scale::Size field);
  void Run(const MotionPlan& plan, GLuint frameInput, float maxU, float maxV, const ffglex::FFGLScreenQuad& quad);

  // The newest motion element; 0 for effects that do not own motion.
  GLuint Field() { return owned ? pair.Newest().GetTextureHandle() : 0; }
  int Warmup() const { return pair.warmup; }

 private:
  bool owned = false;
  LazyProgram motion{shaders::kMotionFS};
  PingPong pair;
  bool ranLastFrame = false;
};

}  // namespace fields
