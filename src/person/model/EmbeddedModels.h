#pragma once
// The person network's model files, embedded into the plugin at build time
// (checked against their recorded SHA-256 then).
#include <cstddef>

namespace embedded {
extern const unsigned char kPersonLandscapeModel[];
extern const size_t kPersonLandscapeModelSize;
}  // namespace embedded
