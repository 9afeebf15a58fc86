/*
 * Checks that the host passed a usable input texture, then draws it with the main program, which
 * Plugin::ProcessOpenGL by default has bound before it calls Render.
 */
#include "kit/ffglqs/Effect.h"

#include "kit/ffglex/ScopedBindings.h"

namespace ffglqs {

Effect::Effect(bool supportTopLeftTextureOrientation) {
  SetMinInputs(1);
  SetMaxInputs(1);
  SetTopLeftTextureOrientationSupported(supportTopLeftTextureOrientation);
}

FFResult Effect::Render(ProcessOpenGLStruct* record) {
  if (record->numInputTextures < 1 || !record->inputTextures || !record->inputTextures[0])
    return FF_FAIL;
  const FFGLTextureStruct& input = *record->inputTextures[0];
  if (input.HardwareWidth == 0 || input.HardwareHeight == 0) return FF_FAIL;
  // The picture may fill only part of its texture: 1920 of 2048 texels across gives maxUV.x =
  // 0.9375.
  shader.Set("maxUV", static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth),
             static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight));
  shader.SetInt("inputTexture", 0);
  ffglex::ScopedSamplerActivation unit(0);
  ffglex::Scoped2DTextureBinding bind(input.Handle);
  quad.Draw();
  return FF_SUCCESS;
}

}  // namespace ffglqs
