// Identity of the pass-through plugin and its instance factory.
#include "effects/passthrough/PassThrough.h"
#include "kit/CFFGLPluginInfo.h"

namespace {

FFResult CreatePassThrough(CFFGLPlugin** instance) {
  *instance = new PassThrough();
  return FF_SUCCESS;
}

const CFFGLPluginInfo kPluginInfo(CreatePassThrough, "ZXPT", "Zel Pass Through", 2, 1, 1, 0,
                                  FF_EFFECT, "", "");

}  // namespace
