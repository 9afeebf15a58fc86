#pragma once
// Builds of one GLSL text that differ by preprocessor defines.
#include <string>

// `text` with `defines` (whole lines) inserted after its #version line.
inline std::string WithDefines(const std::string& text, const std::string& defines) {
  const size_t lineEnd = text.find('\n');
  if (lineEnd == std::string::npos) return text;
  return text.substr(0, lineEnd + 1) + defines + text.substr(lineEnd + 1);
}
