// Identity of the Zel Bloomvale plugin and its instance factory.
#include "effects/bloomvale/Bloomvale.h"
#include "kit/CFFGLPluginInfo.h"

namespace {

FFResult CreateBloomvale(CFFGLPlugin** instance) {
  *instance = new Bloomvale();
  return FF_SUCCESS;
}

const CFFGLPluginInfo kPluginInfo(CreateBloomvale, "ZXBV", "Zel Bloomvale", 2, 1, 1, 0, FF_EFFECT,
                                  "", "");

}  // namespace
