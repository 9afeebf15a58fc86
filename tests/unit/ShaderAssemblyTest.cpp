// Text assembly of effect programs: the built-in rewriter, the entry and
// coordinate substitutions, and the order of the blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestEffects.h"
#include "effects/bloomvale/Bloomvale.h"
#include "framework/ShaderAssembly.h"
#include "shaders/Shaders.h"


namespace {

using shader_assembly::RewriteBuiltins;

// Compares the exact text of assembled effect programs with text built by hand. The first tests
// fix the small pieces: which calls the built-in rewriter renames, and how literally the entry and
// coordinate substitutions match. The later ones take whole programs from AssembleMain, Bloomvale
// and TestEffect and look for the expected blocks in them, mostly through ExpectInOrder. Those
// expected blocks go through RewriteBuiltins themselves, so a rewriter mistake shows in the table
// of cases rather than in the order checks.
struct RewriteCase {
  const char* input;
  const char* expected;
};

TEST(BuiltinRewriter, RewritesOnlyQualifyingCalls) {
  // A name is renamed when an opening parenthesis follows it, directly or after blanks or tabs,
  // and no letter, digit, underscore or period stands before it. So the sqrt inside inversesqrt
  // and the pow of v.pow stay, while log2( becomes fxLog2( as a whole name. Case matters, and
  // comments are treated like code.
  const RewriteCase cases[] = {
      {"pow(x, 2.0)", "fxPow(x, 2.0)"},
      {"a = pow (x,y) + pow\t(z,w);", "a = fxPow (x,y) + fxPow\t(z,w);"},
      {"pow\n(x, y)", "pow\n(x, y)"},                        // line break before the parenthesis
      {"my_pow(x) + v.pow(x) + mypow(x)", "my_pow(x) + v.pow(x) + mypow(x)"},
      {"// pow(x) in a comment", "// fxPow(x) in a comment"},  // harmless
      {"x = pow", "x = pow"},                                // nothing after the name
      {"pow", "pow"},
      {"inversesqrt(x) + sqrt(x)", "inversesqrt(x) + fxSqrt(x)"},
      {"log2(x) + log(x)", "fxLog2(x) + fxLog(x)"},
      {"log2 (x)", "fxLog2 (x)"},
      {"atan(y, x) + atan(x)", "fxAtan(y, x) + fxAtan(x)"},
      {"smoothstep(0.0, 1.0, normalize(v).x)", "fxSmoothstep(0.0, 1.0, fxNormalize(v).x)"},
      {"fxPow(x, y)", "fxPow(x, y)"},  // already rewritten: never matched again
      {"3pow(x)", "3pow(x)"},
      {"(sqrt(sqrt(x)))", "(fxSqrt(fxSqrt(x)))"},
      {"Pow(x) + POW(x)", "Pow(x) + POW(x)"},
      {"logx(y) + log_(y)", "logx(y) + log_(y)"},
  };
  for (const RewriteCase& c : cases) EXPECT_EQ(RewriteBuiltins(c.input), c.expected) << c.input;
}

TEST(ShaderAssembly, EntryAndCoordinateSubstitution) {
  using shader_assembly::ReplaceAll;
  using shader_assembly::ReplaceFirst;
  // With two entries in the text, the second keeps its name.
  EXPECT_EQ(ReplaceFirst("void main() {} void main() {}", "void main()", "void fxMainZel()"),
            "void fxMainZel() {} void main() {}");
  // The search is literal: an extra blank anywhere in the entry means no match, and the text comes
  // back unchanged.
  EXPECT_EQ(ReplaceFirst("void main( ) {}", "void main()", "X"), "void main( ) {}");
  EXPECT_EQ(ReplaceFirst("void  main() {}", "void main()", "X"), "void  main() {}");
  // Identifier bounds are not looked at. multi_uv is mult followed by i_uv, so it becomes
  // multfxUV; a variable of an effect whose name contains i_uv is renamed in the same way.
  EXPECT_EQ(ReplaceAll("i_uv + multi_uv + i_uv2 + i_uvi_uv", "i_uv", "fxUV"),
            "fxUV + multfxUV + fxUV2 + fxUVfxUV");
  // The match starts at offset 2, after the leading i_, and the last v is kept.
  EXPECT_EQ(ReplaceAll("i_i_uvv", "i_uv", "fxUV"), "i_fxUVv");
}

TEST(ShaderAssembly, EffectTextIsRenamedButWrapperKeepsInputCoordinate) {
  const std::string effect = "void main()\n{\n    fragColor = srcPM(i_uv / maxUV) * pow(2.0, 1.0);\n}\n";
  const std::string program = shader_assembly::AssembleMain(effect, {}).Text();
  EXPECT_NE(program.find("void fxMainZel()\n{\n    fragColor = srcPM(fxUV / maxUV) * fxPow(2.0, 1.0);"),
            std::string::npos);
  EXPECT_NE(program.find(RewriteBuiltins(shaders::kMainWrapper)), std::string::npos);
  // Gives the check above its force: a wrapper without i_uv would look the same whether or not the
  // coordinate had been replaced in it.
  EXPECT_NE(std::string(shaders::kMainWrapper).find("i_uv"), std::string::npos);
  EXPECT_EQ(program.find("void main( )"), std::string::npos);
}

TEST(ShaderAssembly, DefinesFollowFlags) {
  shader_assembly::MainFlags flags;
  flags.genericInertia = true;
  flags.motionReveal = true;
  // The whole block is compared, so a flag that is off must still be written, as 0, and the five
  // lines keep their order.
  EXPECT_EQ(shader_assembly::DefinesBlock(flags),
            "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 0\n"
            "#define FX_MOTION_REVEAL 1\n#define FX_BRAND 0\n#define FX_VALID_OUTPUT 1\n");
  // Clears the two flags set above, so their lines must return to 0.
  flags = {};
  flags.make3D = true;
  EXPECT_EQ(shader_assembly::DefinesBlock(flags),
            "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 1\n"
            "#define FX_MOTION_REVEAL 0\n#define FX_BRAND 0\n#define FX_VALID_OUTPUT 1\n");
}

// Finds each block in turn, each after the previous one.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& blocks) {
  // End of the last block found; the next search starts here, so a block listed twice must also
  // occur twice.
  size_t from = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const size_t at = text.find(blocks[i], from);
    // A fatal failure leaves this helper but not the test that called it.
    ASSERT_NE(at, std::string::npos) << "block " << i << " missing or out of order:\n"
                                     << blocks[i].substr(0, 200);
    from = at + blocks[i].size();
  }
  // Text after the last block fails, but text before the first block or between two blocks is
  // passed over by the search.
  EXPECT_EQ(from, text.size()) << "unexpected text after the last block";
}

TEST(ShaderAssembly, CompiledMainProgramOrder) {
  Bloomvale effect;
  const std::string program = effect.BuildFragmentProgram(effect.GetFragmentShader()).Text();
  std::string uniforms;
  // Index order and the type float are part of the expectation; a boolean parameter would be
  // declared differently.
  for (unsigned i = 0; i < effect.GetNumParams(); ++i)
    uniforms += "uniform float " + effect.GetParam(i)->GetName() + ";\n";
  // Repeats by hand what assembly does to the effect text: entry first, then coordinate, with the
  // built-ins rewritten in the list below.
  std::string edited = shader_assembly::ReplaceFirst(shaders::kBloomvaleSource, "void main()",
                                                     "void fxMainZel()");
  edited = shader_assembly::ReplaceAll(edited, "i_uv", "fxUV");
  // A search from the end limited to position 0 is a prefix test. It is needed because
  // ExpectInOrder accepts text ahead of the first block.
  ASSERT_EQ(program.rfind(shaders::kKitHeader, 0), 0u);
  // Bloomvale's flower and heads pieces, which sit between the 3D library and the effect source,
  // are not listed; the search steps over them.
  ExpectInOrder(program, {shaders::kKitHeader, uniforms,
                          "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n"
                          "#define FX_MOTION_REVEAL 1\n#define FX_BRAND 0\n#define FX_VALID_OUTPUT 1\n",
                          shaders::kMainPrelude, shaders::kSafeBuiltins,
                          RewriteBuiltins(shaders::kLibraryCommon),
                          RewriteBuiltins(shaders::kLibraryPhysics),
                          RewriteBuiltins(shaders::kLibrary3D), RewriteBuiltins(edited),
                          RewriteBuiltins(shaders::kMainWrapper)});
  // The kit header declares, in order, what the library and effect rely on.
  ExpectInOrder(shaders::kKitHeader,
                {"#version 410 core\n", "out vec4 fragColor;", "uniform vec2 resolution;",
                 "uniform float time;", "uniform float deltaTime;", "uniform int frame;",
                 "uniform float bpm;", "uniform float phase;", "in vec2 i_uv;",
                 "uniform sampler2D inputTexture;\n"});
}

TEST(ShaderAssembly, PreAndStateProgramsOnlyWhenEnabled) {
  TestEffectConfig config;
  config.source = "#ifdef FX_PRE\nvec4 fxPre(vec2 p) { return vec4(pow(p.x, 2.0)); }\n#endif\n"
                  "#ifdef FX_STATE\nvec4 fxState(vec2 p) { return vec4(p, i_uv); }\n#endif\n"
                  "void main()\n{\n    fragColor = srcPM(i_uv / maxUV);\n}\n";
  // Built before the two switches are set, so it shows the defaults: both sources are empty
  // although the effect text defines fxPre and fxState.
  TestEffect plain(config);
  EXPECT_TRUE(plain.GetPreSource().Empty());
  EXPECT_TRUE(plain.GetStateSource().Empty());

  config.enablePre = true;
  config.enableState = true;
  TestEffect both(config);
  // The effect's main is renamed here, not cut out, and to another name than in the main program.
  const std::string unusedEntry = RewriteBuiltins(
      shader_assembly::ReplaceFirst(config.source, "void main()", "void fxUnusedMainZel()"));
  // No coordinate substitution in these programs: i_uv stays.
  ExpectInOrder(both.GetPreSource().Text(),
                {shaders::kPrePrelude, shaders::kSafeBuiltins, RewriteBuiltins(shaders::kLibraryCommon),
                 RewriteBuiltins(shaders::kLibraryPhysics), RewriteBuiltins(shaders::kLibrary3D),
                 unusedEntry, RewriteBuiltins(shaders::kPreWrapper)});
  ExpectInOrder(both.GetStateSource().Text(),
                {shaders::kStatePrelude, shaders::kSafeBuiltins,
                 RewriteBuiltins(shaders::kLibraryCommon), RewriteBuiltins(shaders::kLibraryPhysics),
                 RewriteBuiltins(shaders::kLibrary3D), unusedEntry,
                 RewriteBuiltins(shaders::kStateWrapper)});
  EXPECT_NE(both.GetPreSource().Text().find("vec4(fxPow(p.x, 2.0))"), std::string::npos);
  // The define has to come ahead of the effect text, whose #ifdef would otherwise drop the
  // function the program is built for.
  EXPECT_EQ(std::string(shaders::kPrePrelude).rfind("#define FX_PRE 1\n", 0), 0u);
  EXPECT_EQ(std::string(shaders::kStatePrelude).rfind("#define FX_STATE 1\n", 0), 0u);
}

}  // namespace
