#pragma once
// Turns an effect's stand-alone fragment source into the framework's programs.
// Pure text work: no GL. Programs are assembled as ffglex::ShaderText, so each
// keeps the place of every line (which file, which line there) for its logs.
#include <string>

#include "kit/ffglex/ShaderText.h"

namespace shader_assembly {

struct MainFlags {
  bool genericInertia = false;
  bool make3D = false;
  bool motionReveal = false;
  bool brand = false;
  // The wrapper hands on valid premultiplied colour (off only in programs
  // that tests read values beyond colour from).
  bool validOutput = true;
};

// Replaces the first occurrence of `from` (if any).
std::string ReplaceFirst(const std::string& text, const std::string& from, const std::string& to);
void ReplaceFirst(ffglex::ShaderText& text, const std::string& from, const std::string& to);
// Replaces every occurrence of `from`, scanning left to right and continuing after each replacement.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to);
void ReplaceAll(ffglex::ShaderText& text, const std::string& from, const std::string& to);

// Renames calls of smoothstep, normalize, sqrt, pow, atan, log2 and log to their
// fx-prefixed safe versions. A call is the name not preceded by a letter, digit,
// '.' or '_', followed (after spaces or tabs only) by '('. The renames stay
// within a line: a text keeps its line map.
std::string RewriteBuiltins(const std::string& text);
void RewriteBuiltins(ffglex::ShaderText& text);

// "#define FX_GENERIC_INERTIA 0" ... one line per flag.
std::string DefinesBlock(const MainFlags& flags);

// The fragment code of the main program (what the kit puts its header in
// front of): the defines block (chunk "<defines>"), prelude, safe built-ins,
// library, the effect and the wrapper.
ffglex::ShaderText AssembleMain(const ffglex::ShaderText& effectSource, const MainFlags& flags);
// The fragment code of an effect's own pass: the safe built-ins and the
// library in front of `code`, rewritten as the main program is, so the same
// effect functions compute the same values in both.
ffglex::ShaderText AssembleEffectPass(const ffglex::ShaderText& code);
// The fragment code of the pre and state programs.
ffglex::ShaderText AssemblePre(const ffglex::ShaderText& effectSource);
ffglex::ShaderText AssembleState(const ffglex::ShaderText& effectSource);

}  // namespace shader_assembly
