// Identity of the Zel Bloomvale plugin and its instance factory.
#include "effects/bloomvale/Bloomvale.h"
#include "kit/CFFGLPluginInfo.h"
#include "BloomvaleVersion.h"

namespace {

FFResult CreateBloomvale(CFFGLPlugin** instance) {
  *instance = new Bloomvale();
  return FF_SUCCESS;
}

const CFFGLPluginInfo kPluginInfo(CreateBloomvale, "ZXBV", "Zel Bloomvale", 2, 1, BLOOMVALE_VERSION_MAJOR,
                                  BLOOMVALE_VERSION_MINOR, FF_EFFECT,
                                  "", "");

}  // namespace
