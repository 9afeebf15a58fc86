/*
 * Builds complete fragment programs out of an effect's source by text replacement and
 * concatenation. The effect's entry point is renamed so that a wrapper placed behind it can supply
 * the real one, and the shared library goes in front. Calls to certain built-ins in the library,
 * effect and wrapper are then redirected to fx versions. The main, pre and state programs share
 * this path and differ in prelude and wrapper, while an effect's own pass gets no wrapper.
 */
#include "framework/ShaderAssembly.h"
#include "shaders/Shaders.h"

#include <array>


namespace shader_assembly {
namespace {

// Matched letter for letter: an entry written with other spacing, such as "void main(void)", is
// not renamed.
const char kEntry[] = "void main()";

bool IsIdentifierNeighbour(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_';
}

ffglex::ShaderText CommonLibrary() {
  return ffglex::ShaderText(shaders::kLibraryCommon) + shaders::kLibraryPhysics + shaders::kLibrary3D;
}

// Effect source with its entry renamed, wrapped with the library in front and
// `wrapper` behind, then rewritten.
ffglex::ShaderText WrapEffect(const ffglex::ShaderText& effect, const char* wrapper) {
  // GLSL needs a function declared before its use, so the library precedes the effect that calls
  // it and the wrapper follows the effect.
  ffglex::ShaderText wrapped = CommonLibrary() + effect + wrapper;
  RewriteBuiltins(wrapped);
  return wrapped;
}

ffglex::ShaderText AssembleAuxiliary(const ffglex::ShaderText& effectSource, const char* prelude,
                                     const char* wrapper) {
  ffglex::ShaderText effect = effectSource;
  // A program may have only one main, and here the wrapper brings it; the effect's own entry stays
  // behind under a name of its own.
  ReplaceFirst(effect, kEntry, "void fxUnusedMainZel()");
  // The safe built-ins are joined on after the rewrite. Rewritten along with the rest, a fxSqrt
  // that calls sqrt would end up calling itself.
  return ffglex::ShaderText(prelude) + shaders::kSafeBuiltins + WrapEffect(effect, wrapper);
}

}  // namespace

void ReplaceFirst(ffglex::ShaderText& text, const std::string& from, const std::string& to) {
  const size_t at = from.empty() ? std::string::npos : text.Text().find(from);
  if (at != std::string::npos) text.Replace(at, from.size(), to);
}

std::string ReplaceFirst(const std::string& text, const std::string& from, const std::string& to) {
  ffglex::ShaderText replaced = text;
  ReplaceFirst(replaced, from, to);
  return replaced.Text();
}

void ReplaceAll(ffglex::ShaderText& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  // Searching on from behind the inserted text keeps the loop finite even when `to` contains
  // `from`, as in replacing "a" with "aa".
  for (size_t at = text.Text().find(from); at != std::string::npos; at = text.Text().find(from, at + to.size()))
    text.Replace(at, from.size(), to);
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  ffglex::ShaderText replaced = text;
  ReplaceAll(replaced, from, to);
  return replaced.Text();
}

// For example "sqrt (x)" becomes "fxSqrt (x)", while "inversesqrt(x)" stays because a letter
// precedes the name. The order of the table is free: "log" does not match in "log2(", where a 2
// follows it, nor in "fxLog2", where the case differs.
void RewriteBuiltins(ffglex::ShaderText& text) {
  static const std::array<std::pair<const char*, const char*>, 7> kRenames = {{
      {"smoothstep", "fxSmoothstep"},
      {"normalize", "fxNormalize"},
      {"sqrt", "fxSqrt"},
      {"pow", "fxPow"},
      {"atan", "fxAtan"},
      {"log2", "fxLog2"},
      {"log", "fxLog"},
  }};
  for (const auto& [name, replacement] : kRenames) {
    const size_t nameLength = std::char_traits<char>::length(name);
    const size_t replacementLength = std::char_traits<char>::length(replacement);
    // The loop relies on this reference showing the text as Replace leaves it, since both the
    // search and the neighbour tests go on in it.
    const std::string& current = text.Text();
    size_t at = current.find(name);
    while (at != std::string::npos) {
      bool qualifies = at == 0 || !IsIdentifierNeighbour(current[at - 1]);
      if (qualifies) {
        size_t next = at + nameLength;
        while (next < current.size() && (current[next] == ' ' || current[next] == '\t')) ++next;
        qualifies = next < current.size() && current[next] == '(';
      }
      if (qualifies) {
        text.Replace(at, nameLength, replacement);
        at = current.find(name, at + replacementLength);
      } else {
        at = current.find(name, at + 1);
      }
    }
  }
}

std::string RewriteBuiltins(const std::string& input) {
  ffglex::ShaderText text = input;
  RewriteBuiltins(text);
  return text.Text();
}

// Every flag is defined, as 1 or 0, so shader code has to test it with #if; #ifdef would be true
// either way.
std::string DefinesBlock(const MainFlags& flags) {
  auto line = [](const char* name, bool on) {
    return std::string("#define ") + name + (on ? " 1\n" : " 0\n");
  };
  return line("FX_GENERIC_INERTIA", flags.genericInertia) + line("FX_MAKE_3D", flags.make3D) +
         line("FX_MOTION_REVEAL", flags.motionReveal) + line("FX_BRAND", flags.brand) +
         line("FX_VALID_OUTPUT", flags.validOutput);
}

ffglex::ShaderText AssembleMain(const ffglex::ShaderText& effectSource, const MainFlags& flags) {
  ffglex::ShaderText effect = effectSource;
  ReplaceFirst(effect, kEntry, "void fxMainZel()");
  // Done on the effect alone, before the library and wrapper are joined on, so an i_uv in those
  // keeps its meaning.
  ReplaceAll(effect, "i_uv", "fxUV");
  return ffglex::ShaderText::Chunk("<defines>", DefinesBlock(flags)) + shaders::kMainPrelude + shaders::kSafeBuiltins +
         WrapEffect(effect, shaders::kMainWrapper);
}

// Neither main() nor i_uv is renamed here, so `code` must bring its own entry point.
ffglex::ShaderText AssembleEffectPass(const ffglex::ShaderText& code) {
  ffglex::ShaderText rewritten = CommonLibrary() + code;
  RewriteBuiltins(rewritten);
  return ffglex::ShaderText(shaders::kSafeBuiltins) + rewritten;
}

ffglex::ShaderText AssemblePre(const ffglex::ShaderText& effectSource) {
  return AssembleAuxiliary(effectSource, shaders::kPrePrelude, shaders::kPreWrapper);
}

ffglex::ShaderText AssembleState(const ffglex::ShaderText& effectSource) {
  return AssembleAuxiliary(effectSource, shaders::kStatePrelude, shaders::kStateWrapper);
}

}  // namespace shader_assembly
