/*
 * Builds GLSL text by joining string pieces around an effect's source; nothing here keeps state
 * between calls. For the main, pre and state programs the effect's entry is renamed, the library
 * goes in front and a wrapper behind, and RewriteBuiltins runs over that joined text. Defines,
 * preludes and the safe built-ins are prepended afterwards, so they are not rewritten.
 */
#include "framework/ShaderAssembly.h"
#include "shaders/Shaders.h"

#include <array>


namespace shader_assembly {
namespace {

// Matched character for character: an entry spelled "void main(void)" is not found, and
// ReplaceFirst then hands the source back unchanged.
const char kEntry[] = "void main()";

bool IsIdentifierNeighbour(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_';
}

std::string CommonLibrary() {
  return std::string(shaders::kLibraryCommon) + shaders::kLibraryPhysics + shaders::kLibrary3D;
}

// Effect source with its entry renamed, wrapped with the library in front and
// `wrapper` behind, then rewritten.
std::string WrapEffect(const std::string& effect, const char* wrapper) {
  return RewriteBuiltins(CommonLibrary() + effect + wrapper);
}

// The safe built-ins stay outside the rewritten part because a body of fxPow that calls pow would
// otherwise be turned into a call of itself.
std::string AssembleAuxiliary(const std::string& effectSource, const char* prelude,
                              const char* wrapper) {
  // The effect's body stays as an ordinary function, which leaves the name main free for the
  // wrapper.
  const std::string effect = ReplaceFirst(effectSource, kEntry, "void fxUnusedMainZel()");
  return std::string(prelude) + shaders::kSafeBuiltins + WrapEffect(effect, wrapper);
}

}  // namespace

// An empty `from` would be found at position 0 and put `to` in front of the text, so it counts as
// not found.
std::string ReplaceFirst(const std::string& text, const std::string& from, const std::string& to) {
  const size_t at = from.empty() ? std::string::npos : text.find(from);
  if (at == std::string::npos) return text;
  std::string result = text;
  result.replace(at, from.size(), to);
  return result;
}

// Copies into a new string instead of editing in place, so inserted text is not searched again:
// replacing "a" by "aa" in "aba" gives "aabaa" and ends.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  std::string result;
  result.reserve(text.size());
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    result.append(text, start, at - start);
    result += to;
    start = at + from.size();
  }
  // The tail after the last match, or the whole text when nothing matched.
  result.append(text, start, std::string::npos);
  return result;
}

// Works on plain text, one scan per name, so comments are rewritten too. The new names have a
// capital after "fx", which the case-sensitive search does not match, so a second run changes
// nothing.
std::string RewriteBuiltins(const std::string& input) {
  static const std::array<std::pair<const char*, const char*>, 7> kRenames = {{
      {"smoothstep", "fxSmoothstep"},
      {"normalize", "fxNormalize"},
      {"sqrt", "fxSqrt"},
      {"pow", "fxPow"},
      {"atan", "fxAtan"},
      {"log2", "fxLog2"},
      {"log", "fxLog"},
  }};
  std::string text = input;
  for (const auto& [name, replacement] : kRenames) {
    const size_t nameLength = std::char_traits<char>::length(name);
    const size_t replacementLength = std::char_traits<char>::length(replacement);
    size_t at = text.find(name);
    while (at != std::string::npos) {
      bool qualifies = at == 0 || !IsIdentifierNeighbour(text[at - 1]);
      if (qualifies) {
        size_t next = at + nameLength;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
        // "pow (x, y)" qualifies; "powder(x)", a name at the end of the text and a '(' on the next
        // line do not. In "log2(" the search for "log" stops at the '2'.
        qualifies = next < text.size() && text[next] == '(';
      }
      if (qualifies) {
        text.replace(at, nameLength, replacement);
        at = text.find(name, at + replacementLength);
      } else {
        at = text.find(name, at + 1);
      }
    }
  }
  return text;
}

// A flag that is off is still defined, as 0, so shader code has to test the value with #if; #ifdef
// would hold either way.
std::string DefinesBlock(const MainFlags& flags) {
  auto line = [](const char* name, bool on) {
    return std::string("#define ") + name + (on ? " 1\n" : " 0\n");
  };
  return line("FX_GENERIC_INERTIA", flags.genericInertia) + line("FX_MAKE_3D", flags.make3D) +
         line("FX_MOTION_REVEAL", flags.motionReveal) + line("FX_BRAND", flags.brand) +
         line("FX_VALID_OUTPUT", flags.validOutput);
}

std::string AssembleMain(const std::string& effectSource, const MainFlags& flags) {
  std::string effect = ReplaceFirst(effectSource, kEntry, "void fxMainZel()");
  // Done before the wrapper is joined, so only the effect's own text changes. Longer names change
  // with it: "i_uv2" becomes "fxUV2".
  effect = ReplaceAll(effect, "i_uv", "fxUV");
  return DefinesBlock(flags) + shaders::kMainPrelude + shaders::kSafeBuiltins +
         WrapEffect(effect, shaders::kMainWrapper);
}

// Neither renames an entry nor adds a wrapper, so `code` keeps its own main.
std::string AssembleEffectPass(const std::string& code) {
  return std::string(shaders::kSafeBuiltins) + RewriteBuiltins(CommonLibrary() + code);
}

std::string AssemblePre(const std::string& effectSource) {
  return AssembleAuxiliary(effectSource, shaders::kPrePrelude, shaders::kPreWrapper);
}

std::string AssembleState(const std::string& effectSource) {
  return AssembleAuxiliary(effectSource, shaders::kStatePrelude, shaders::kStateWrapper);
}

}  // namespace shader_assembly
