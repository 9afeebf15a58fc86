/*
 * Builds the reference effect by putting the search radius as a define before the flower shader
 * and disabling the split pass.
 */
#include "ReferenceBloomvale.h"

#include <string>

namespace shaders {
extern const char kReferenceFlowerHeads[];
}

ReferenceBloomvale::ReferenceBloomvale(int searchRadius)
    : Bloomvale("#define BV_SEARCH_RADIUS " + std::to_string(searchRadius) + "\n" +
                shaders::kReferenceFlowerHeads) {
  splitMainPass = false;
}

ReferenceBloomvale::~ReferenceBloomvale() = default;
