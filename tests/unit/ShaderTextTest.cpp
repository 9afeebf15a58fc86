// Program texts with line maps: how appends and edits keep the map, how
// driver logs are rewritten to the chunks' places, and that every assembled
// program's map is exact (each line of the text is the line of the chunk it
// names, as the rewriter leaves it).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TestEffects.h"
#include "effects/bloomvale/Bloomvale.h"
#include "effects/passthrough/PassThrough.h"
#include "framework/ShaderAssembly.h"
#include "gpu/ShaderDefines.h"
#include "kit/ffglex/ShaderText.h"
#include "shaders/Shaders.h"

namespace {

using ffglex::ShaderText;

// Checks that a ShaderText can tell, for a line of an assembled program, which chunk and which
// line of it the text came from. The first tests build small texts and compare their spans and
// places, then feed driver logs through MapInfoLog and MapLinkLog, which use those places to
// rewrite locations. The last tests assemble real programs and compare each line with the chunk
// line it claims to be. Lines splits texts for these checks in the way the map counts: the piece
// after the last line break is a line too, even when empty.
struct SpanRow {
  int first, count;
  std::string chunk;
  int chunkLine;
  // Lets gtest compare whole vectors of rows, so a missing or extra span fails as well as a wrong
  // one.
  bool operator==(const SpanRow& o) const {
    return first == o.first && count == o.count && chunk == o.chunk && chunkLine == o.chunkLine;
  }
};

// gtest finds this through the argument's namespace and prints a failing row as numbers and a name
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const SpanRow& row) {
  return out << "{" << row.first << ", " << row.count << ", " << row.chunk << ", " << row.chunkLine << "}";
}

// A text without a map has no spans and gives an empty vector, which the cases below use to mean
// plain.
std::vector<SpanRow> Rows(const ShaderText& text) {
  std::vector<SpanRow> rows;
  for (const ShaderText::Span& span : text.Spans())
    rows.push_back({span.first, span.count, span.chunk, span.chunkLine});
  return rows;
}

std::vector<std::string> Lines(const std::string& text) {
  // Starts with one empty line, so the result has one entry more than the text has line breaks:
  // "b1\n" gives "b1" and "", and an empty text gives one empty line.
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

// Takes the text by value, so the edit is made on a copy and the result can be returned from a
// one-line case. The position and length count characters, not lines.
ShaderText Replaced(ShaderText text, size_t at, size_t length, const std::string& with) {
  text.Replace(at, length, with);
  return text;
}

// The text is built by a function so that each case does its edits inside the loop. An empty span
// list states that the result must have no map.
struct MapCase {
  const char* what;
  std::function<ShaderText()> build;
  std::string text;
  std::vector<SpanRow> spans;
};

TEST(ShaderText, AppendsAndEditsKeepTheMap) {
  const auto a = [] { return ShaderText::Chunk("a.glsl", "a1\na2\na3\n"); };
  const MapCase cases[] = {
      {"chunks end to end; the line after the last break is the last chunk's",
       [&] { return a() + ShaderText::Chunk("b.glsl", "b1\n"); },
       "a1\na2\na3\nb1\n",
       {{1, 3, "a.glsl", 1}, {4, 2, "b.glsl", 1}}},
      {"an open line keeps its place when the next chunk continues it",
       [] { return ShaderText::Chunk("a.glsl", "a1\na2") + ShaderText::Chunk("b.glsl", "b1\nb2\n"); },
       "a1\na2b1\nb2\n",
       {{1, 2, "a.glsl", 1}, {3, 2, "b.glsl", 2}}},
      {"a plain text joining a mapped one is <text>",
       [&] { return ShaderText(std::string("p1\np2\n")) + a(); },
       "p1\np2\na1\na2\na3\n",
       {{1, 2, "<text>", 1}, {3, 4, "a.glsl", 1}}},
      {"plain text appended to a mapped one is <text>, lines counted from its own start",
       [&] { return a() + std::string("p1\n"); },
       "a1\na2\na3\np1\n",
       {{1, 3, "a.glsl", 1}, {4, 2, "<text>", 1}}},
      {"appending to an empty text copies the chunk",
       [&] { return ShaderText() + a(); },
       "a1\na2\na3\n",
       {{1, 4, "a.glsl", 1}}},
      {"a plain text appended to an empty one stays plain", [] { return ShaderText() + std::string("p1\n"); },
       "p1\n", {}},
      {"a text appended to itself",
       [&] {
         ShaderText t = a();
         t.Append(t);
         return t;
       },
       "a1\na2\na3\na1\na2\na3\n",
       {{1, 3, "a.glsl", 1}, {4, 4, "a.glsl", 1}}},
      {"an edit within a line changes nothing", [&] { return Replaced(a(), 3, 2, "longer a2"); },
       "a1\nlonger a2\na3\n",
       {{1, 4, "a.glsl", 1}}},
      {"added lines take the place of the last line the edit touched",
       [&] { return Replaced(a(), 3, 2, "a2x\na2y\na2z"); },
       "a1\na2x\na2y\na2z\na3\n",
       {{1, 2, "a.glsl", 1}, {3, 1, "a.glsl", 2}, {4, 3, "a.glsl", 2}}},
      {"removed lines leave the lines after the edit their places",
       [] { return Replaced(ShaderText::Chunk("a.glsl", "a1\na2\na3\na4\n"), 3, 5, "a23"); },  // "a2\na3" joined
       "a1\na23\na4\n",
       {{1, 2, "a.glsl", 1}, {3, 2, "a.glsl", 4}}},
      {"a piece inserted at a line start keeps its own places",
       [&] {
         ShaderText t = a();
         t.Insert(3, ShaderText::Chunk("<defines>", "#define X 1\n#define Y 1\n"));
         return t;
       },
       "a1\n#define X 1\n#define Y 1\na2\na3\n",
       {{1, 1, "a.glsl", 1}, {2, 2, "<defines>", 1}, {4, 3, "a.glsl", 2}}},
      {"defines after the #version line of an embedded text",
       [] { return WithDefines(shaders::kBlurFS, "#define WHOLE_FRAME 1\n"); },
       [] {
         const std::string blur = shaders::kBlurFS;
         const size_t first = blur.find('\n') + 1;
         return blur.substr(0, first) + "#define WHOLE_FRAME 1\n" + blur.substr(first);
       }(),
       {{1, 1, "blur_fs.glsl", 1},
        {2, 1, "<defines>", 1},
        {3, static_cast<int>(Lines(shaders::kBlurFS).size()) - 1, "blur_fs.glsl", 2}}},
      {"an embedded piece as defines keeps its file",
       [] { return WithDefines(shaders::kPersonUpsampleFS, shaders::kPersonBilinear); },
       [] {
         const std::string upsample = shaders::kPersonUpsampleFS;
         const size_t first = upsample.find('\n') + 1;
         return upsample.substr(0, first) + shaders::kPersonBilinear + upsample.substr(first);
       }(),
       {{1, 1, "person_upsample_fs.glsl", 1},
        {2, static_cast<int>(Lines(shaders::kPersonBilinear).size()) - 1, "person_bilinear.glsl", 1},
        {static_cast<int>(Lines(shaders::kPersonBilinear).size()) + 1,
         static_cast<int>(Lines(shaders::kPersonUpsampleFS).size()) - 1, "person_upsample_fs.glsl", 2}}},
      {"the rewriter renames within lines: the map stays",
       [] {
         // The pow call runs over a line break between its arguments, yet the rename touches just
         // the name, so no line moves and the single span stays whole.
         ShaderText t = ShaderText::Chunk("a.glsl", "x = pow(a,\n  b) + sqrt (c);\ny = log2(d);\n");
         shader_assembly::RewriteBuiltins(t);
         return t;
       },
       "x = fxPow(a,\n  b) + fxSqrt (c);\ny = fxLog2(d);\n",
       {{1, 4, "a.glsl", 1}}},
      {"an embedded text is its file", [] { return ShaderText(shaders::kLibraryPhysics); },
       shaders::kLibraryPhysics,
       {{1, static_cast<int>(Lines(shaders::kLibraryPhysics).size()), "library_physics.glsl", 1}}},
      {"any other text is plain", [] { return ShaderText("void main() {}\n"); }, "void main() {}\n", {}},
  };
  for (const MapCase& c : cases) {
    const ShaderText built = c.build();
    EXPECT_EQ(built.Text(), c.text) << c.what;
    EXPECT_EQ(Rows(built), c.spans) << c.what;
    // HasMap has to agree with the span list: a text is mapped exactly when the case expects
    // spans.
    EXPECT_EQ(built.HasMap(), !c.spans.empty()) << c.what;
  }
}

TEST(ShaderText, PlacesOfLines) {
  const ShaderText text = ShaderText::Chunk("a.glsl", "a1\na2\n") + ShaderText::Chunk("b.glsl", "b1\n");
  struct Row {
    int line;
    const char* chunk;  // nullptr: no place
    int chunkLine;
  };
  // Zero, a negative number and the first number past the end give no place, which lets a log
  // location outside the text be left alone.
  const Row rows[] = {{0, nullptr, 0},        {1, "a.glsl", 1}, {2, "a.glsl", 2}, {3, "b.glsl", 1},
                      {4, "b.glsl", 2},       {5, nullptr, 0},  {-3, nullptr, 0}};
  for (const Row& row : rows) {
    const auto place = text.PlaceOf(row.line);
    // Must be fatal, since a place that is there for a row without a chunk would be compared with
    // a null name below.
    ASSERT_EQ(place.has_value(), row.chunk != nullptr) << row.line;
    if (!place) continue;
    EXPECT_EQ(place->chunk, row.chunk) << row.line;
    EXPECT_EQ(place->line, row.chunkLine) << row.line;
  }
  // A plain text has no place even for a line that exists.
  EXPECT_FALSE(ShaderText(std::string("a\nb\n")).PlaceOf(1));
  EXPECT_STREQ(shaders::FileName(shaders::kMaskFS), "mask_fs.glsl");
  EXPECT_STREQ(shaders::FileName(shaders::kBloomvaleSource), "bloomvale.glsl");
  // A text that is not one of the embedded ones has no file name; the result is null, so callers
  // must test it before making a string of it.
  EXPECT_EQ(shaders::FileName("#version 410 core\n"), nullptr);
}

// Lines 1-2 the kit header, 3-4 the parameter uniforms, 5-9 the effect (and
// line 10, after the last break, the effect's line 6); line 11 is past the end.
ShaderText LogSource() {
  // Each chunk ends with a line break, so the next one opens a fresh line and the counts 2, 2 and
  // 5 simply add up.
  return ShaderText::Chunk("kit_header.glsl", "#version 410 core\nout vec4 fragColor;\n") +
         ShaderText::Chunk("<parameter uniforms>", "uniform float Spin;\nuniform bool Flip;\n") +
         ShaderText::Chunk("bloomvale.glsl", "e1\ne2\ne3\ne4\ne5\n");
}

struct LogCase {
  const char* what;
  std::string log;
  std::string expected;
};

TEST(ShaderInfoLog, LocationsOfTheThreeFormatsNameTheirChunks) {
  const LogCase cases[] = {
      {"Mesa",
       "0:1(10): error: syntax error, unexpected IDENTIFIER\n"
       "0:4(15): warning: `Flip' declared but never used\n"
       "0:7(3): error: `x' undeclared\n"
       "0:10(1): error: syntax error, unexpected end of file\n"
       "0:11(1): error: past the end\n"
       "0:0(0): error: no line\n"
       "1:7(3): error: another source string\n"
       "error: linking needs a main",
       "kit_header.glsl:1: error: syntax error, unexpected IDENTIFIER\n"
       "<parameter uniforms>:2: warning: `Flip' declared but never used\n"
       "bloomvale.glsl:3: error: `x' undeclared\n"
       "bloomvale.glsl:6: error: syntax error, unexpected end of file\n"
       "0:11(1): error: past the end\n"
       "0:0(0): error: no line\n"
       "1:7(3): error: another source string\n"
       "error: linking needs a main"},
      {"NVIDIA",
       "0(5) : error C0000: syntax error, unexpected '}' at token \"}\"\n"
       "0(3) : warning C7050: \"Spin\" might be used before being initialized\n"
       "0(12) : error C1503: past the end\n"
       "(0) : error C0000: no source string",
       "bloomvale.glsl:1: error C0000: syntax error, unexpected '}' at token \"}\"\n"
       "<parameter uniforms>:1: warning C7050: \"Spin\" might be used before being initialized\n"
       "0(12) : error C1503: past the end\n"
       "(0) : error C0000: no source string"},
      {"AMD and Intel",
       "ERROR: 0:8: 'x' : undeclared identifier\n"
       "WARNING: 0:2: 'fragColor' : redefinition\n"
       "ERROR: 0:99: past the end\n"
       "ERROR: 1 compilation errors.  No code generated.",
       "ERROR: bloomvale.glsl:4: 'x' : undeclared identifier\n"
       "WARNING: kit_header.glsl:2: 'fragColor' : redefinition\n"
       "ERROR: 0:99: past the end\n"
       "ERROR: 1 compilation errors.  No code generated."},
      {"lines no parser knows, blank lines and Windows line ends",
       "Compilation failed.\n\n0:abc: error: not a place\n0:6(2) error: no colon\n"
       "0:5(1): error: a\r\n0:6(1): error: b\r\n",
       "Compilation failed.\n\n0:abc: error: not a place\n0:6(2) error: no colon\nbloomvale.glsl:1: error: a\r\n"
       "bloomvale.glsl:2: error: b\r\n"},
      {"a location without a message", "0(9) :", "bloomvale.glsl:5:"},
  };
  const ShaderText source = LogSource();
  for (const LogCase& c : cases) {
    EXPECT_EQ(ffglex::MapInfoLog(c.log, source), c.expected) << c.what;
    // A text without a map logs as the driver wrote.
    EXPECT_EQ(ffglex::MapInfoLog(c.log, ShaderText(source.Text())), c.log) << c.what;
  }
}

// A link log can speak of several stages, each with line numbers of its own, so the same number
// means different places. The stage headings pick the source for the lines below them: 0(2) under
// the vertex heading is quad_vs.glsl:2, and 0(6) under the fragment heading is bloomvale.glsl:2.
TEST(ShaderInfoLog, LinkLogsMapEachStageToItsSource) {
  const ShaderText vertex = ShaderText::Chunk("quad_vs.glsl", "v1\nv2\nv3\n");
  const ShaderText fragment = LogSource();
  const LogCase cases[] = {
      {"NVIDIA's stage headings",
       "Vertex info\n-----------\n0(2) : error C5145: must write to gl_Position\n\n"
       "Fragment info\n-------------\n0(6) : error C1008: undefined variable \"x\"",
       "Vertex info\n-----------\nquad_vs.glsl:2: error C5145: must write to gl_Position\n\n"
       "Fragment info\n-------------\nbloomvale.glsl:2: error C1008: undefined variable \"x\""},
      {"without headings: the fragment source", "0:3(1): error: x\nerror: fragment shader lacks `main'",
       "<parameter uniforms>:1: error: x\nerror: fragment shader lacks `main'"},
  };
  for (const LogCase& c : cases) EXPECT_EQ(ffglex::MapLinkLog(c.log, vertex, {}, fragment), c.expected) << c.what;
  // With no heading and an empty fragment text, the location is looked up in the vertex source
  // instead.
  EXPECT_EQ(ffglex::MapLinkLog("0:2(1): error: x", vertex, {}, {}), "quad_vs.glsl:2: error: x");
  // Neither source has a map here, so the log passes through unchanged.
  EXPECT_EQ(ffglex::MapLinkLog("0:2(1): error: x", std::string("v\n"), {}, std::string("f\n")), "0:2(1): error: x");
}

// What each chunk an assembled program may name holds (a generated chunk may
// hold one of several texts).
using ChunkTexts = std::map<std::string, std::vector<std::string>>;

// Keyed by the name the map reports, so a place can be looked up directly. The generated chunks
// have no file and are added by the tests that need them.
ChunkTexts EmbeddedChunks() {
  ChunkTexts chunks;
  for (const char* text :
       {shaders::kKitHeader, shaders::kMainPrelude, shaders::kSafeBuiltins, shaders::kLibraryCommon,
        shaders::kLibraryPhysics, shaders::kLibrary3D, shaders::kMainWrapper, shaders::kPrePrelude,
        shaders::kPreWrapper, shaders::kStatePrelude, shaders::kStateWrapper, shaders::kBloomvaleFlower,
        shaders::kBloomvaleHeads, shaders::kBloomvaleSource, shaders::kBloomvaleCells, shaders::kBloomvaleTileSearch,
        shaders::kBloomvaleTileSummary, shaders::kBloomvaleTiles, shaders::kPassThroughSource, shaders::kPersonInputFS,
        shaders::kPersonFootprint}) {
    const char* file = shaders::FileName(text);
    // Reports an embedded text without a file name, while the test below it keeps a null pointer
    // from becoming a map key.
    EXPECT_NE(file, nullptr);
    if (file) chunks[file].push_back(text);
  }
  return chunks;
}

// The forms the assembly may give a line: as written, with the built-ins
// renamed, and in the effect with its entry and coordinate renamed as well.
std::vector<std::string> RewrittenForms(const std::string& line) {
  using shader_assembly::ReplaceAll;
  using shader_assembly::ReplaceFirst;
  using shader_assembly::RewriteBuiltins;
  // The entry and the coordinate are replaced before the built-ins, as in assembly. The third form
  // fits the effect in a main program; the fourth fits it in the pre and state programs, where
  // i_uv stays and main gets the unused name.
  return {line, RewriteBuiltins(line),
          RewriteBuiltins(ReplaceAll(ReplaceFirst(line, "void main()", "void fxMainZel()"), "i_uv", "fxUV")),
          RewriteBuiltins(ReplaceFirst(line, "void main()", "void fxUnusedMainZel()"))};
}

// Every line of `program` has a place, and is that line of the chunk it names.
void ExpectExactMap(const ShaderText& program, const ChunkTexts& chunks, const std::string& what) {
  // Fatal failures leave just this helper, so the caller goes on with its next program.
  ASSERT_TRUE(program.HasMap()) << what;
  const std::vector<std::string> lines = Lines(program.Text());
  for (size_t i = 0; i < lines.size(); ++i) {
    // Places count from 1, the vector from 0.
    const int line = static_cast<int>(i) + 1;
    const auto place = program.PlaceOf(line);
    ASSERT_TRUE(place) << what << ": line " << line << " has no place";
    const auto found = chunks.find(place->chunk);
    // Must stop here when the name is unknown, as the loop below reads the entry found.
    ASSERT_NE(found, chunks.end()) << what << ": line " << line << " names an unknown chunk " << place->chunk;
    // One match among the chunk's texts and their rewritten forms is enough, because the map gives
    // a name and a line but not which of several generated texts was used.
    bool holds = false;
    for (const std::string& text : found->second) {
      const std::vector<std::string> chunkLines = Lines(text);
      // Texts sharing a name can differ in length, so a line that is valid in one may lie past the
      // end of another. This also guards the index below.
      if (place->line < 1 || static_cast<size_t>(place->line) > chunkLines.size()) continue;
      for (const std::string& form : RewrittenForms(chunkLines[static_cast<size_t>(place->line) - 1]))
        holds = holds || form == lines[i];
    }
    EXPECT_TRUE(holds) << what << ": line " << line << " \"" << lines[i] << "\" is not line " << place->line << " of "
                       << place->chunk;
    // One wrong span would shift every line after it; the first mismatch says enough.
    if (!holds) return;
  }
  // The map must end with the text: one line further has no place.
  EXPECT_FALSE(program.PlaceOf(static_cast<int>(lines.size()) + 1)) << what;
}

// Builds the expected uniform declarations in parameter index order, one line each, so that a line
// number in this chunk points at one parameter.
std::string ParameterUniforms(const ffglqs::Plugin& effect) {
  std::string uniforms;
  for (unsigned i = 0; i < effect.GetNumParams(); ++i) {
    const ffglqs::Param* param = effect.GetParam(i);
    // Text parameters get no uniform and take no line.
    if (param->IsTextKind()) continue;
    // Events are declared like booleans; the remaining kinds become floats.
    const bool isBool = param->GetType() == FF_TYPE_BOOLEAN || param->GetType() == FF_TYPE_EVENT;
    uniforms += (isBool ? "uniform bool " : "uniform float ") + param->GetName() + ";\n";
  }
  return uniforms;
}

TEST(ShaderLineMap, MainProgramChunksFollowEachOtherWhole) {
  Bloomvale effect;
  const ShaderText program = effect.BuildFragmentProgram(effect.GetFragmentShader());
  // Has to match what Bloomvale asks for, since the defines block built from it is compared line
  // by line.
  shader_assembly::MainFlags flags;
  flags.motionReveal = true;
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"kit_header.glsl", shaders::kKitHeader},
      {"<parameter uniforms>", ParameterUniforms(effect)},
      {"<defines>", shader_assembly::DefinesBlock(flags)},
      {"main_prelude.glsl", shaders::kMainPrelude},
      {"safe_builtins.glsl", shaders::kSafeBuiltins},
      {"library_common.glsl", shaders::kLibraryCommon},
      {"library_physics.glsl", shaders::kLibraryPhysics},
      {"library_3d.glsl", shaders::kLibrary3D},
      {"bloomvale_flower.glsl", shaders::kBloomvaleFlower},
      {"bloomvale_heads.glsl", shaders::kBloomvaleHeads},
      {"bloomvale.glsl", shaders::kBloomvaleSource},
      {"main_wrapper.glsl", shaders::kMainWrapper},
  };
  std::vector<SpanRow> spans;
  int first = 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    // A chunk's lines are its line breaks; the last one also has the line after its last break.
    const int count = static_cast<int>(Lines(expected[i].second).size()) - (i + 1 < expected.size() ? 1 : 0);
    spans.push_back({first, count, expected[i].first, 1});
    first += count;
  }
  EXPECT_EQ(Rows(program), spans);

  // The embedded files come from the shared table; the two generated chunks depend on this effect
  // and its flags and are added here.
  ChunkTexts chunks = EmbeddedChunks();
  chunks["<parameter uniforms>"] = {ParameterUniforms(effect)};
  chunks["<defines>"] = {shader_assembly::DefinesBlock(flags)};
  ExpectExactMap(program, chunks, "the main program");

  // A marker of the effect's own code: the mapped line holds it.
  const std::vector<std::string> source = Lines(shaders::kBloomvaleSource);
  // Looks for a line that is exactly the entry, with nothing before or after it.
  const auto entry = std::find(source.begin(), source.end(), "void main()");
  ASSERT_NE(entry, source.end());
  const int entryLine = static_cast<int>(entry - source.begin()) + 1;
  const std::vector<std::string> lines = Lines(program.Text());
  // The same line after assembly, found under its new name. Its place must lead back to the line
  // of the original entry, which ties the map to one known spot rather than to matching text.
  const auto renamed = std::find(lines.begin(), lines.end(), "void fxMainZel()");
  ASSERT_NE(renamed, lines.end());
  const auto place = program.PlaceOf(static_cast<int>(renamed - lines.begin()) + 1);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->chunk, "bloomvale.glsl");
  EXPECT_EQ(place->line, entryLine);
}

TEST(ShaderLineMap, EveryAssembledProgramIsExact) {
  Bloomvale bloomvale;
  TestEffectConfig config;
  // This name becomes the chunk's name in the map; the plain configuration sets none, and its
  // effect text is looked up as <text> below.
  config.sourceName = "services_effect.glsl";
  config.source = "#ifdef FX_PRE\nvec4 fxPre(vec2 p) { return vec4(pow(p.x, 2.0)); }\n#endif\n"
                  "#ifdef FX_STATE\nvec4 fxState(vec2 p) { return vec4(p, i_uv); }\n#endif\n"
                  "void main()\n{\n    fragColor = srcPM(i_uv / maxUV);\n}\n";
  config.enablePre = true;
  config.enableState = true;
  TestEffect services(config);
  TestEffectConfig plainConfig;
  TestEffect plain(plainConfig);
  PassThrough passThrough;

  ChunkTexts chunks = EmbeddedChunks();
  chunks["services_effect.glsl"] = {config.source};
  chunks["<text>"] = {plainConfig.source};
  // Three effects share this chunk name, and a line passes if it fits the declarations of one of
  // them.
  chunks["<parameter uniforms>"] = {ParameterUniforms(bloomvale), ParameterUniforms(services),
                                    ParameterUniforms(passThrough)};
  // The main programs' defines blocks: the first five lines of their fragment code.
  for (const ffglqs::Plugin* effect : {static_cast<const ffglqs::Plugin*>(&bloomvale),
                                       static_cast<const ffglqs::Plugin*>(&services)}) {
    // The flags these effects use are not repeated here; the block is read from the front of their
    // own fragment code, before the header and uniforms are added.
    const std::vector<std::string> code = Lines(effect->GetFragmentShader().Text());
    std::string block;
    for (size_t i = 0; i < 5; ++i) block += code[i] + "\n";
    // Makes sure the five lines really are the defines block, since text taken from the program
    // itself would otherwise match whatever stood there.
    EXPECT_EQ(block.rfind("#define FX_GENERIC_INERTIA ", 0), 0u);
    chunks["<defines>"].push_back(block);
  }
  const char* const kSplitDefines[] = {"#define BV_FLAT 1\n", "#define BV_PLAIN 1\n",
                                       "#define BV_PLAIN 1\n#define BV_FLAT 1\n"};
  // WithDefines names its added lines <defines>, the same as the flags block, so these texts join
  // the same list.
  for (const char* defines : kSplitDefines) chunks["<defines>"].push_back(defines);
  chunks["<defines>"].push_back("#define PERSON_GROUPS 3\n");

  // Made a ShaderText first because two C strings cannot be added with +, and so that the sums
  // below keep the file name of each piece.
  const ShaderText flower = shaders::kBloomvaleFlower;
  const ShaderText search = flower + shaders::kBloomvaleTileSearch;
  const ShaderText main = bloomvale.BuildFragmentProgram(bloomvale.GetFragmentShader());
  // Covers the ways a program comes about: the main build, the same text with defines put in
  // afterwards, effect passes joined from several pieces, the pre and state programs, and a text
  // that uses no effect at all. Defines added to the finished main program split its first span
  // after the #version line.
  const std::vector<std::pair<std::string, ShaderText>> programs = {
      {"Bloomvale's main program", main},
      {"the decorated flat build", WithDefines(main, kSplitDefines[0])},
      {"the plain relief build", WithDefines(main, kSplitDefines[1])},
      {"the plain flat build", WithDefines(main, kSplitDefines[2])},
      {"the flower cells pass",
       bloomvale.BuildFragmentProgram(shader_assembly::AssembleEffectPass(flower + shaders::kBloomvaleCells))},
      {"the tile summary pass",
       bloomvale.BuildFragmentProgram(shader_assembly::AssembleEffectPass(search + shaders::kBloomvaleTileSummary))},
      {"the tile lists pass",
       bloomvale.BuildFragmentProgram(shader_assembly::AssembleEffectPass(search + shaders::kBloomvaleTiles))},
      {"the pre program", services.BuildFragmentProgram(services.GetPreSource())},
      {"the state program", services.BuildFragmentProgram(services.GetStateSource())},
      {"a main program of plain effect text", plain.BuildFragmentProgram(plain.GetFragmentShader())},
      {"the pass-through program", passThrough.BuildFragmentProgram(passThrough.GetFragmentShader())},
      {"a person footprint program",
       WithDefines(shaders::kPersonInputFS,
                   ShaderText::Chunk("<defines>", "#define PERSON_GROUPS 3\n") + shaders::kPersonFootprint)},
  };
  // The first member names the program in the failure text, as the line numbers alone would not
  // tell the programs apart.
  for (const auto& [what, program] : programs) ExpectExactMap(program, chunks, what);
}

}  // namespace
