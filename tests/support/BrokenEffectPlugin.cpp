// A plugin whose effect source cannot compile (its entry is written
// "void main( )", so it is not renamed and the program ends up with two
// main functions; its line 3 reads a name nobody declares). Instantiating it must fail and reach the host log, which
// names the lines of the source as lines of broken_effect.glsl.
#include "TestEffects.h"
#include "kit/CFFGLPluginInfo.h"

namespace {

TestEffectConfig BrokenConfig() {
  TestEffectConfig config;
  config.source = "void main( )\n{\n    fragColor = srcPM(i_uv / maxUV) * undeclaredTint;\n}\n";
  config.sourceName = "broken_effect.glsl";
  return config;
}

FFResult CreateBroken(CFFGLPlugin** instance) {
  *instance = new TestEffect(BrokenConfig());
  return FF_SUCCESS;
}

const CFFGLPluginInfo kInfo(CreateBroken, "ZXBK", "Broken Test", 2, 1, 1, 0, FF_EFFECT, "", "");

}  // namespace
