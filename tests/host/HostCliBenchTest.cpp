// fxhost bench as a user runs it, on a tiny size so it stays quick. The
// figures are timings, so only their shape is checked: every row is there,
// the ratios are positive numbers, the JSON parses and carries both plugins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "HostCliSupport.h"
#include "JsonCheck.h"

namespace hosttest {
namespace {

// Matches an unsigned decimal with a point, such as 0.25, so "nan", "inf" and negative figures
// fail the row. It holds one capture group, so each use shifts the numbering of the groups after
// it.
const std::string kNumber = "([0-9]+\\.[0-9]+)";

TEST(HostCliBench, PrintsBothPluginsSideBySide) {
  const RunResult run = RunFxhost("bench --size 64x36 --warmup 1 --frames 3");
  ASSERT_EQ(run.status, 0) << run.Both();
  // The match results hold iterators into the searched string, so the searches run on this
  // reference to run.out, which outlives them, and not on a temporary.
  const std::string& table = run.out;
  std::smatch match;
  for (const char* metric : {"call", "gpu", "wall"}) {
    // Group 1 is the line start, groups 2 to 6 are the five figures and group 7 is the line end.
    // That makes match[6] the last figure, the ratio, and match[3] the second one, the effect's
    // median. Adding a column means renumbering both.
    const std::regex row("(^|\n)64x36 +" + std::string(metric) + " +" + kNumber + " +" + kNumber + " +" + kNumber +
                         " +" + kNumber + " +" + kNumber + "(\n|$)");
    ASSERT_TRUE(std::regex_search(table, match, row)) << "no " << metric << " row\n" << table;
    const double ratio = std::strtod(match[6].str().c_str(), nullptr);
    EXPECT_GT(ratio, 0.0) << metric << "\n" << table;
    EXPECT_GT(std::strtod(match[3].str().c_str(), nullptr), 0.0) << metric << " effect median\n" << table;
  }
  // No plugin is named on the command line, so these two rows also pin the default effect and the
  // default baseline. The slash before the library name asks for an absolute path.
  EXPECT_TRUE(std::regex_search(table, std::regex("(^|\n)effect +Zel Bloomvale +/.*libbloomvale"))) << table;
  EXPECT_TRUE(std::regex_search(table, std::regex("\nbaseline +Zel Pass Through +/.*libpassthrough"))) << table;
  ASSERT_TRUE(std::regex_search(table, match, std::regex("\nGL renderer +([^\n]+)"))) << table;
  // The renderer depends on the machine, so the note about software rendering is required only
  // where llvmpipe is in use. A GPU run passes without it.
  if (match[1].str().find("llvmpipe") != std::string::npos) {
    EXPECT_NE(table.find("software rendering"), std::string::npos) << table;
  }
  EXPECT_NE(table.find("ratios"), std::string::npos) << table;
  // Exactly two figures must follow the name up to the line end, which keeps this from matching
  // the identity row that starts with the same word.
  for (const char* plugin : {"effect", "baseline"})
    EXPECT_TRUE(std::regex_search(table, std::regex("\n" + std::string(plugin) + " +" + kNumber + " +" + kNumber +
                                                    "\n")))
        << "no instantiation row for the " << plugin << "\n" << table;
  EXPECT_NE(run.err.find("64x36"), std::string::npos) << "no progress on stderr\n" << run.err;
}

TEST(HostCliBench, JsonCarriesBothPluginsFigures) {
  const RunResult run = RunFxhost("bench --size 64x36 --warmup 1 --frames 3 --json");
  ASSERT_EQ(run.status, 0) << run.Both();
  JsonValue document;
  std::string error;
  // The whole of stdout has to parse as one document, so any progress or notice printed there
  // fails the test.
  ASSERT_TRUE(ParseJson(run.out, document, &error)) << error << "\n" << run.out;
  ASSERT_NE(document.Path("gl/renderer"), nullptr) << run.out;
  EXPECT_FALSE(document.Path("gl/renderer")->text.empty());
  ASSERT_NE(document.Path("plugins/effect/name"), nullptr) << run.out;
  EXPECT_EQ(document.Path("plugins/effect/name")->text, "Zel Bloomvale");
  ASSERT_NE(document.Path("plugins/baseline/name"), nullptr) << run.out;
  EXPECT_EQ(document.Path("plugins/baseline/name")->text, "Zel Pass Through");
  for (const char* plugin : {"effect", "baseline"}) {
    for (const char* which : {"first", "second"}) {
      // Path walks nested objects by slash-separated keys, here for example
      // plugins/effect/instantiate_ms/first.
      const JsonValue* ms = document.Path(std::string("plugins/") + plugin + "/instantiate_ms/" + which);
      ASSERT_NE(ms, nullptr) << plugin << " " << which;
      ASSERT_TRUE(ms->IsNumber()) << plugin << " " << which;
      EXPECT_GT(ms->number, 0.0);
    }
  }
  ASSERT_NE(document.Get("instantiate_size"), nullptr);
  EXPECT_EQ(document.Get("instantiate_size")->text, "64x36");
  const JsonValue* sizes = document.Get("sizes");
  ASSERT_NE(sizes, nullptr);
  // One --size gives one entry. The ASSERT also guards the items[0] below.
  ASSERT_EQ(sizes->items.size(), 1u);
  const JsonValue& size = sizes->items[0];
  ASSERT_NE(size.Get("width"), nullptr);
  EXPECT_EQ(size.Get("width")->number, 64.0);
  EXPECT_EQ(size.Path("height")->number, 36.0);
  for (const char* plugin : {"effect", "baseline"}) {
    for (const char* metric : {"call_ms", "gpu_ms", "wall_ms"}) {
      const std::string where = std::string(plugin) + "/" + metric;
      const JsonValue* figures = size.Path(where);
      ASSERT_NE(figures, nullptr) << where << "\n" << run.out;
      ASSERT_NE(figures->Get("samples"), nullptr) << where;
      // Three samples for --frames 3: the single warm-up frame must not be counted among them.
      EXPECT_EQ(figures->Get("samples")->items.size(), 3u) << where;
      EXPECT_EQ(figures->Path("count")->number, 3.0) << where;
      ASSERT_TRUE(figures->Path("median")->IsNumber()) << where;
      ASSERT_TRUE(figures->Path("p90")->IsNumber()) << where;
      // Holds for any set of timings, since a 90th percentile cannot lie below the median. That
      // makes it a check that does not depend on the machine's speed.
      EXPECT_GE(figures->Path("p90")->number, figures->Path("median")->number) << where;
    }
  }
  // Only the call and wall ratios are required to be numbers here; the gpu ratio is left unchecked
  // in this form.
  for (const char* metric : {"call", "wall"}) {
    const JsonValue* ratio = size.Path(std::string("ratio/") + metric);
    ASSERT_NE(ratio, nullptr);
    ASSERT_TRUE(ratio->IsNumber()) << metric;
    EXPECT_GT(ratio->number, 0.0) << metric;
  }
}

TEST(HostCliBench, PassesGiveTheEffectsTimePerPipelineStage) {
  // 31 measured frames become two lines of 30 per size. With progress shown:
  // it goes to stderr beside the captured pass lines, never into the JSON.
  const RunResult run = RunFxhost("bench --passes --size 64x36 --size 48x48 --warmup 1 --frames 31 --json --progress");
  ASSERT_EQ(run.status, 0) << run.Both();
  JsonValue document;
  std::string error;
  ASSERT_TRUE(ParseJson(run.out, document, &error)) << error << "\n" << run.out;
  const JsonValue* sizes = document.Get("sizes");
  ASSERT_NE(sizes, nullptr);
  ASSERT_EQ(sizes->items.size(), 2u);
  for (const JsonValue& size : sizes->items) {
    const JsonValue* passes = size.Get("passes_ms");
    ASSERT_NE(passes, nullptr) << run.out;
    // Each pass line covers 30 frames, so 31 is rounded up to the next multiple, 60.
    EXPECT_EQ(passes->Path("frames")->number, 60.0);
    double sum = 0.0;
    // These nine keys are the stages in pipeline output; a stage added to or renamed in the
    // effect's pass lines has to be changed here and in the table header below.
    for (const char* name : {"stab", "person", "fields", "hist", "pre", "state", "main", "blit", "debris"}) {
      ASSERT_NE(passes->Get(name), nullptr) << name;
      ASSERT_TRUE(passes->Get(name)->IsNumber()) << name;
      EXPECT_GE(passes->Get(name)->number, 0.0) << name;
      sum += passes->Get(name)->number;
    }
    // The analysis fields and the main pass do the work; no blit, no debris.
    EXPECT_GT(passes->Get("fields")->number, 0.0);
    EXPECT_GT(passes->Get("main")->number, 0.0);
    // Timings of idle stages are not exactly zero, so the two are only held below half of the
    // total.
    EXPECT_LT(passes->Get("blit")->number + passes->Get("debris")->number, 0.5 * sum);
    // The wall figures must cover the same rounded-up 60 frames as the passes, not the 31 asked
    // for.
    EXPECT_EQ(size.Path("effect/wall_ms/count")->number, 60.0);
  }
  EXPECT_EQ(run.err.find("passes ms:"), std::string::npos) << "pass lines leaked to stderr\n" << run.err;
  // Per size 60 measured frames after the warm-up lengthened from 1 to 30
  // (the effect's frame count reaches a multiple of 30): 180 frames in all.
  EXPECT_TRUE(HasLine(run.err, "\\[#+\\]  180/180  .* taken")) << run.err;

  // The table form has the per-pass rows.
  const RunResult table = RunFxhost("bench --passes --size 32x18 --warmup 0 --frames 30");
  ASSERT_EQ(table.status, 0) << table.Both();
  EXPECT_TRUE(HasLine(table.out, "size +stab +person +fields +hist +pre +state +main +blit +debris +sum")) << table.out;
  // Ten figures: the nine stages and their sum.
  EXPECT_TRUE(HasLine(table.out, "32x18( +[0-9]+\\.[0-9]+){10}")) << table.out;

  // A plugin that prints no pass lines cannot be measured per pass.
  const RunResult other = RunFxhost("bench " + Quote(MISBEHAVING_PLUGIN_PATH) + " --passes --size 16x8 --frames 1");
  EXPECT_NE(other.status, 0) << other.Both();
  // The message has to name the variable, so the user learns what the plugin would have to
  // support.
  EXPECT_NE(other.err.find("FX_PASS_TIMES"), std::string::npos) << other.Both();
}

TEST(HostCliBench, MeasuresAnyPluginAgainstAnyBaseline) {
  // The usual roles are swapped, with the test plugin as the effect and Bloomvale as the baseline.
  // The single quotes keep the space in 'Output Level=0.5' from splitting the argument in the
  // shell.
  const RunResult run = RunFxhost("bench " + Quote(MISBEHAVING_PLUGIN_PATH) + " --baseline " +
                                            Quote(BLOOMVALE_PLUGIN_PATH) +
                                            " --size 16x8 --size 24x12 --warmup 0 --frames 2 --set 'Output Level=0.5'");
  ASSERT_EQ(run.status, 0) << run.Both();
  EXPECT_TRUE(std::regex_search(run.out, std::regex("(^|\n)effect +Misbehaving "))) << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("\nbaseline +Zel Bloomvale "))) << run.out;
  // Repeated --size options add up, so both must have a row. The wall row stands for the whole
  // block of a size.
  for (const char* size : {"16x8", "24x12"})
    EXPECT_TRUE(std::regex_search(run.out, std::regex("\n" + std::string(size) + " +wall +")))
        << size << "\n" << run.out;
}

TEST(HostCliBench, ComparesTwoSettingsOfOneEffect) {
  // The same library is loaded on both sides, the effect by default. --set goes to the effect and
  // --baseline-set to the baseline, so the difference between the rows comes from the settings
  // alone.
  const RunResult run = RunFxhost("bench --baseline " + Quote(BLOOMVALE_PLUGIN_PATH) +
                                  " --baseline-set Material=None --set 'Material=Leaf Paper' --set Debris=1"
                                  " --size 32x18 --warmup 0 --frames 2");
  ASSERT_EQ(run.status, 0) << run.Both();
  EXPECT_TRUE(std::regex_search(run.out, std::regex("(^|\n)effect +Zel Bloomvale "))) << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("\nbaseline +Zel Bloomvale "))) << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("\n32x18 +gpu +"))) << run.out;
}

// Progress counts sizes x frames (warm-up and measured) when asked for, and
// stays off in a log otherwise; the per-size lines are there either way.
TEST(HostCliBench, ShowsProgressOverSizesAndFramesWhenAsked) {
  for (bool asked : {true, false}) {
    const RunResult run = RunFxhost("bench " + Quote(MISBEHAVING_PLUGIN_PATH) +
                                    " --size 16x8 --size 24x12 --size 8x8 --warmup 2 --frames 3" +
                                    (asked ? " --progress" : ""));
    ASSERT_EQ(run.status, 0) << run.Both();
    // 15 is 3 sizes x (2 warm-up + 3 measured) frames. Comparing with asked checks presence in one
    // round and absence in the other.
    EXPECT_EQ(HasLine(run.err, "\\[#+\\]  15/15  [0-9.]+ fps  [0-9:]+ taken"), asked) << run.err;
    // Looser than the line above: without --progress not even a partly drawn bar may appear.
    EXPECT_EQ(run.err.find(" fps") != std::string::npos, asked) << run.err;
    for (const char* size : {"16x8", "24x12", "8x8"})
      EXPECT_TRUE(HasLine(run.err, "fxhost bench: " + std::string(size) + ": 5 frames per plugin .*")) << run.err;
    // stdout stays free of progress in both rounds, so a redirected table is not spoiled.
    EXPECT_EQ(run.out.find("fps"), std::string::npos) << "progress in the table\n" << run.out;
  }
}

TEST(HostCliBench, RefusesWhatItCannotMeasure) {
  // Each case lists every text stderr must contain, so a message has to name both the side at
  // fault and the problem. Status 3 goes with plugins that cannot be loaded, 2 with bad arguments
  // and 1 with a fault during the run.
  const struct {
    std::string arguments;
    std::vector<const char*> messages;
    int status;  // as the exit status table in docs/fxhost.md says
  } cases[] = {
      {"--baseline /nonexistent/libnothing.so", {"baseline", "cannot load plugin", "/nonexistent/libnothing.so"}, 3},
      {"--baseline " + Quote(GLEW_LIBRARY_PATH), {"baseline", "exports no plugMain"}, 3},
      {"/nonexistent/libeffect.so", {"effect", "/nonexistent/libeffect.so"}, 3},
      {"--set Nope=1", {"unknown parameter 'Nope'"}, 2},
      {"--size 64", {"WxH"}, 2},
      {"--frames 0", {"frames"}, 2},
      {Quote(MISBEHAVING_PLUGIN_PATH) + " --set Fault=Viewport", {"effect (Misbehaving)", "viewport"}, 1},
      // The baseline's own settings reach the baseline.
      {"--baseline " + Quote(MISBEHAVING_PLUGIN_PATH) + " --baseline-set Fault=Viewport",
       {"baseline (Misbehaving)", "viewport"}, 1},
      {"--baseline-set Nope=1", {"unknown parameter 'Nope'"}, 2},
      {"--passes --baseline " + Quote(BLOOMVALE_PLUGIN_PATH), {"--passes needs a baseline other than"}, 2},
  };
  for (const auto& c : cases) {
    // The case's arguments come last, so "--frames 0" follows the valid "--frames 1" and must
    // still be refused.
    const RunResult run = RunFxhost("bench --size 16x8 --warmup 1 --frames 1 " + c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.Both();
    for (const char* message : c.messages)
      EXPECT_NE(run.err.find(message), std::string::npos) << c.arguments << ": " << message << "\n" << run.Both();
    // " wall " occurs in the table's rows, so its absence shows that no partial result was
    // printed.
    EXPECT_EQ(run.out.find(" wall "), std::string::npos) << "a table despite the failure\n" << run.out;
  }
}

}  // namespace
}  // namespace hosttest
