#pragma once
// "WxH" sizes on the command line (--size 640x360).
#include <CLI/CLI.hpp>

#include <string>

namespace fxhost {

struct Size {
  unsigned width = 0;
  unsigned height = 0;
};

// Parses "WxH" (or "WXH") with both sides 1..16384.
bool ParseSize(const std::string& text, Size& size);

// A CLI11 validator for options that take "WxH".
CLI::Validator SizeValidator();

}  // namespace fxhost
