#pragma once
// fxhost's version: the product's version it was built with (one number for
// the plugin, fxhost and the release), from the generated BloomvaleVersion.h.
#include <string>

#include "BloomvaleVersion.h"

namespace fxhost {

inline constexpr const char* kFxhostVersion = BLOOMVALE_VERSION;

// "fxhost 1.0.0 (Zel Bloomvale 1.0.0)", what --version prints.
inline std::string VersionLine() {
  return std::string("fxhost ") + kFxhostVersion + " (" + BLOOMVALE_PRODUCT_NAME + " " + BLOOMVALE_VERSION + ")";
}

}  // namespace fxhost
