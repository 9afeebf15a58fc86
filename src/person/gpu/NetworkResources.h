#pragma once
// The GL objects of a draw plan's tensors and weights: a texture per stored
// value as the plan lays it out (the output a 2D texture of its own), the
// uniform buffer and the flat weight texture the plan packs, and a
// framebuffer per draw on the layers it writes. Labelled for captures;
// Release is the one release path.
#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/ffglex/ContextFramebuffer.h"
#include "person/plan/DrawPlan.h"

namespace person {

class NetworkResources {
 public:
  // Makes every object, after checking the driver's limits against the
  // plan's; on failure returns false with the reason (what was made stays
  // until Release).
  bool Make(const DrawPlan& plan, std::string& why);
  void Release();

  // A stored value's texture (the output's among them), or 0.
  GLuint Tensor(int value) const;
  GLuint Output() const { return outputTexture; }
  GLuint WeightBuffer() const { return weightBuffer; }
  GLuint FlatWeights() const { return flatWeightTexture; }
  GLuint Framebuffer(size_t draw) const { return framebuffers[draw]->Get(); }

 private:
  std::vector<GLuint> tensors;  // per value: its texture, or 0
  int output = -1;
  GLuint outputTexture = 0;
  GLuint weightBuffer = 0;
  GLuint flatWeightTexture = 0;
  std::vector<std::unique_ptr<ffglex::ContextFramebuffer>> framebuffers;  // per draw
};

}  // namespace person
