// Identity of the Zel Bloomvale plugin and its instance factory.
#include "effects/bloomvale/Bloomvale.h"
#include "kit/CFFGLPluginInfo.h"
#include "BloomvaleVersion.h"

namespace embedded {
// A const at namespace scope is local to its file by default in C++, so extern is needed to link
// to the definitions elsewhere.
extern const unsigned char kThumbnail[];
extern const unsigned kThumbnailWidth;
extern const unsigned kThumbnailHeight;
}  // namespace embedded

namespace {

FFResult CreateBloomvale(CFFGLPlugin** instance) {
  *instance = new Bloomvale();
  return FF_SUCCESS;
}

// Constructed during static initialisation as the library loads; it receives the factory as a
// pointer, so no Bloomvale is created here.
const CFFGLPluginInfo kPluginInfo(CreateBloomvale, "ZXBV", "Zel Bloomvale", 2, 1, BLOOMVALE_VERSION_MAJOR,
                                  BLOOMVALE_VERSION_MINOR, FF_EFFECT,
                                  "", "",
                                  {embedded::kThumbnailWidth, embedded::kThumbnailHeight, embedded::kThumbnail});

}  // namespace
