#pragma once
// Quick-start effect: one input. Its default Render draws the input through
// the main program straight into the bound framebuffer.
#include "kit/ffglqs/Plugin.h"

namespace ffglqs {

class Effect : public Plugin {
 public:
  explicit Effect(bool supportTopLeftTextureOrientation);
  ~Effect() override = default;

 protected:
  FFResult Render(ProcessOpenGLStruct* frame) override;
};

}  // namespace ffglqs
