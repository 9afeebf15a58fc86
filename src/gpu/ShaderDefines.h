#pragma once
// Builds of one GLSL text that differ by preprocessor defines.
#include <string>

#include "kit/ffglex/ShaderText.h"

// `text` with `defines` (whole lines) inserted after its #version line. The
// defines keep their places when they have a map (an embedded piece, say);
// plain ones are the chunk "<defines>".
inline ffglex::ShaderText WithDefines(const ffglex::ShaderText& text, const ffglex::ShaderText& defines) {
  const size_t lineEnd = text.Text().find('\n');
  if (lineEnd == std::string::npos) return text;
  ffglex::ShaderText built = text;
  built.Insert(lineEnd + 1, defines.HasMap() ? defines : ffglex::ShaderText::Chunk("<defines>", defines.Text()));
  return built;
}
