// Compile and link errors on llvmpipe reach the host log naming the file and
// line they point at, behind the stage's prefix, wherever the line sits in
// the assembled program.
#include <algorithm>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "GLDebugCheck.h"
#include "GLTestSupport.h"
#include "TestEffects.h"
#include "effects/bloomvale/Bloomvale.h"
#include "framework/ShaderAssembly.h"
#include "gpu/ProgramCache.h"
#include "gpu/ShaderDefines.h"
#include "kit/ffglqs/Plugin.h"
#include "shaders/Shaders.h"

namespace {

using ffglex::ShaderText;

class CompileLog : public GLTest {};

// Bloomvale with flower heads of the test's.
class HeadsBloomvale : public Bloomvale {
 public:
  explicit HeadsBloomvale(const ShaderText& heads) : Bloomvale(heads) {}
};

// The 1-based line of `text` that holds `piece`.
int LineHolding(const std::string& text, const std::string& piece) {
  const size_t at = text.find(piece);
  EXPECT_NE(at, std::string::npos) << piece;
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// Whether `effect` initialises; it is released again either way.
bool Initialises(ffglqs::Plugin& effect) {
  const FFGLViewportStruct viewport{0, 0, 64, 36};
  const bool ok = effect.InitGL(&viewport) == FF_SUCCESS;
  effect.DeInitGL();
  return ok;
}

bool Builds(const ShaderText& vertex, const ShaderText& fragment) {
  ffglex::FFGLShader program;
  const bool ok = program_cache::Build(program, vertex, "", fragment);
  program_cache::Release(program);
  return ok;
}

struct BrokenCase {
  const char* what;
  std::function<bool()> build;  // false: the build failed, as it must
  std::string prefix;           // the log line starts with it
  std::string place;            // and names this place ("" : none)
  // The GL debug messages the build provokes: compile errors, and warnings
  // where the broken line leaves a later one reading what it never wrote.
  bool errors = true;
  bool warnings = false;
};

TEST_F(CompileLog, ErrorsNameTheChunkAndLineTheyPointAt) {
  // Bloomvale's own flower heads with a misspelt uniform.
  const std::string heads = shader_assembly::ReplaceFirst(shaders::kBloomvaleHeads, "tile.x * bvTileTexels;",
                                                          "tile.x * bvTileTexelz;");
  const int headsLine = LineHolding(heads, "bvTileTexelz");
  TestEffectConfig broken;
  broken.sourceName = "broken_effect.glsl";
  broken.source = "void main()\n{\n    fragColor = srcPM(i_uv / maxUV) * undeclaredTint;\n}\n";

  const BrokenCase cases[] = {
      {"Bloomvale with broken flower heads",
       [&] {
         HeadsBloomvale effect(ShaderText::Chunk("broken_heads.glsl", heads));
         return Initialises(effect);
       },
       "Fragment Shader error: ", "broken_heads.glsl:" + std::to_string(headsLine) + ": error: ", true, true},
      {"a test effect whose source does not compile",
       [&] {
         TestEffect effect(broken);
         return Initialises(effect);
       },
       "Fragment Shader error: ", "broken_effect.glsl:3: error: "},
      {"a parameter uniform of an unknown type",
       [] {
         return Builds(ffglqs::Plugin::VertexShader(),
                       ShaderText(shaders::kKitHeader) +
                           ShaderText::Chunk("<parameter uniforms>", "uniform float Spin;\nuniform floot Grade;\n") +
                           ShaderText::Chunk("probe_fs.glsl", "void main() { fragColor = vec4(Spin); }\n"));
       },
       "Fragment Shader error: ", "<parameter uniforms>:2: error: "},
      {"defines that break a vertex shader",
       [] {
         return Builds(WithDefines(shaders::kQuadVS, "#define PROBE 1\nvec2 broken = undeclaredCorner;\n"),
                       shaders::kBlitFS);
       },
       "Vertex Shader error: ", "<defines>:2: error: "},
      {"a define that breaks a line of a framework pass",
       [] { return Builds(shaders::kQuadVS, WithDefines(shaders::kBlitFS, "#define src 1.0\n")); },
       "Fragment Shader error: ",
       "blit_fs.glsl:" + std::to_string(LineHolding(shaders::kBlitFS, "sampler2D src")) + ": error: "},
      {"a program without main fails to link",
       [] {
         return Builds(shaders::kQuadVS,
                       ShaderText::Chunk("no_main_fs.glsl",
                                         "#version 410 core\nout vec4 fragColor;\nvoid other() {}\n"));
       },
       "Shader link error: ", "", false},
  };
  // A location the map did not rewrite (Mesa's "0:12(5):").
  const std::regex unmapped(R"((^|\s)0:\d+\(\d+\):)");
  for (const BrokenCase& c : cases) {
    Log().clear();
    {
      std::optional<ExpectGLMessages> errors, warnings;
      if (c.errors) errors.emplace(GL_DEBUG_TYPE_ERROR, c.what);
      if (c.warnings) warnings.emplace(GL_DEBUG_TYPE_OTHER, std::string(c.what) + " (its warnings)");
      EXPECT_FALSE(c.build()) << c.what;
    }
    ASSERT_EQ(Log().size(), 1u) << c.what;
    const std::string& line = Log()[0];
    EXPECT_EQ(line.rfind(c.prefix, 0), 0u) << c.what << ": " << line;
    if (!c.place.empty()) {
      EXPECT_NE(line.find(c.place), std::string::npos) << c.what << ": no \"" << c.place << "\" in " << line;
      EXPECT_FALSE(std::regex_search(line, unmapped)) << c.what << ": " << line;
    }
  }
  // A plain program text has no map: the driver's own numbers stay.
  Log().clear();
  {
    const ExpectGLMessages provoked(GL_DEBUG_TYPE_ERROR, "compiling a plain text with an undeclared name");
    EXPECT_FALSE(Builds(shaders::kQuadVS, std::string("#version 410 core\nvoid main() { undeclared = 1; }\n")));
  }
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_TRUE(std::regex_search(Log()[0], std::regex(R"(^Fragment Shader error: 0:2\(\d+\): error: )"))) << Log()[0];
}

}  // namespace
