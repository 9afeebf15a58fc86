// The pieces of fxhost bench: order statistics, the JSON writer, the report
// (table and JSON) on known figures, the GPU timer's frames-later readback,
// and the side-by-side measurement through plugMain.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "JsonCheck.h"
#include "commands/bench/BenchReport.h"
#include "commands/bench/BenchRun.h"
#include "commands/bench/BenchStats.h"
#include "commands/bench/PassTimes.h"
#include "common/JsonWriter.h"
#include "host/GLContext.h"
#include "host/GpuTimer.h"
#include "host/ParamAssignment.h"

namespace hosttest {
namespace {

// The expected values follow from a rank of p / 100 * (n - 1) in the sorted samples, with linear
// interpolation between the two neighbours. Four samples at 50% give rank 1.5, halfway between 2
// and 3, so 2.5.
TEST(HostBenchStats, PercentilesInterpolateBetweenRanks) {
  EXPECT_DOUBLE_EQ(fxhost::Percentile({5.0, 1.0, 3.0}, 50.0), 3.0);
  EXPECT_DOUBLE_EQ(fxhost::Percentile({4.0, 1.0, 3.0, 2.0}, 50.0), 2.5);
  // Ten samples 1..10: rank 0.9 * 9 = 8.1, between 9 and 10.
  std::vector<double> ten;
  // Pushed from 10 down to 1, so the right answer depends on Percentile ordering the samples
  // itself.
  for (int i = 10; i >= 1; --i) ten.push_back(i);
  EXPECT_NEAR(fxhost::Percentile(ten, 90.0), 9.1, 1e-12);
  EXPECT_DOUBLE_EQ(fxhost::Percentile(ten, 0.0), 1.0);
  EXPECT_DOUBLE_EQ(fxhost::Percentile(ten, 100.0), 10.0);
  EXPECT_DOUBLE_EQ(fxhost::Percentile({7.0}, 90.0), 7.0);
  // No samples means no percentile: the result is NaN, not 0, which could be mistaken for a
  // measured time.
  EXPECT_TRUE(std::isnan(fxhost::Percentile({}, 50.0)));

  // Sorted, these are 2, 4, 6, 8. The median has rank 1.5, so 5; the 90th percentile has rank 0.9
  // * 3 = 2.7, so 6 + 0.7 * 2 = 7.4.
  const fxhost::SampleSummary summary = fxhost::Summarise({2.0, 8.0, 4.0, 6.0});
  EXPECT_EQ(summary.count, 4u);
  EXPECT_DOUBLE_EQ(summary.median, 5.0);
  EXPECT_NEAR(summary.p90, 7.4, 1e-12);
}

// A ratio that cannot be formed is NaN: a zero or negative denominator, or a numerator that is
// itself NaN. The report tests below expect such a gap as a dash in the table and null in the
// JSON.
TEST(HostBenchStats, RatiosNeedAPositiveDenominator) {
  EXPECT_DOUBLE_EQ(fxhost::Ratio(6.0, 2.0), 3.0);
  EXPECT_TRUE(std::isnan(fxhost::Ratio(6.0, 0.0)));
  EXPECT_TRUE(std::isnan(fxhost::Ratio(std::nan(""), 2.0)));
  EXPECT_TRUE(std::isnan(fxhost::Ratio(1.0, -1.0)));
}

TEST(HostJsonWriter, WritesADocumentThatParsesBack) {
  fxhost::JsonWriter json;
  json.BeginObject();
  // Covers characters that JSON must escape, a bare control byte and a two-byte UTF-8 letter. The
  // space after \x01 also ends the hex escape, which would otherwise swallow c, a and f as further
  // digits.
  json.Key("name").String("quote \" backslash \\ tab \t line\n \x01 caf\xC3\xA9");
  json.Key("numbers").BeginArray().Number(1.5).Number(-2e-7).Integer(42).Number(std::nan("")).EndArray();
  json.Key("empty object").BeginObject().EndObject();
  json.Key("empty array").BeginArray().EndArray();
  json.Key("flags").BeginObject().Key("yes").Bool(true).Key("no").Bool(false).Key("none").Null().EndObject();
  // The inner containers are closed but the outermost object is still open, so the document does
  // not count as complete yet.
  EXPECT_FALSE(json.Complete());
  json.EndObject();
  EXPECT_TRUE(json.Complete());

  // Parsing the text back checks the values and not the writer's spacing or choice of escapes.
  JsonValue document;
  std::string error;
  ASSERT_TRUE(ParseJson(json.Text(), document, &error)) << error << "\n" << json.Text();
  ASSERT_NE(document.Get("name"), nullptr);
  EXPECT_EQ(document.Get("name")->text, "quote \" backslash \\ tab \t line\n \x01 caf\xC3\xA9");
  const JsonValue* numbers = document.Get("numbers");
  ASSERT_NE(numbers, nullptr);
  ASSERT_EQ(numbers->items.size(), 4u);
  EXPECT_DOUBLE_EQ(numbers->items[0].number, 1.5);
  EXPECT_DOUBLE_EQ(numbers->items[1].number, -2e-7);
  EXPECT_DOUBLE_EQ(numbers->items[2].number, 42.0);
  EXPECT_EQ(numbers->items[3].kind, JsonValue::Kind::kNull) << "NaN is no JSON number";
  EXPECT_EQ(document.Path("empty object")->kind, JsonValue::Kind::kObject);
  EXPECT_TRUE(document.Path("empty array")->items.empty());
  EXPECT_TRUE(document.Path("flags/yes")->boolean);
  EXPECT_EQ(document.Path("flags/none")->kind, JsonValue::Kind::kNull);
}

TEST(HostJsonWriter, TheTestReaderRejectsBrokenDocuments) {
  // The reader the bench tests rely on must not accept just anything.
  for (const char* bad : {"", "{", "{\"a\": 1,}", "[1 2]", "{\"a\" 1}", "01", "1.", "nan", "\"unterminated",
                          "{} {}", "[\"\x01\"]", "{'a': 1}"}) {
    // A fresh value for each text, so nothing left by an earlier parse can affect the next one.
    JsonValue value;
    EXPECT_FALSE(ParseJson(bad, value, nullptr)) << bad;
  }
  JsonValue value;
  EXPECT_TRUE(ParseJson(" [ -0.5e+3, \"\\u00e9\\n\", {\"k\": []} ] ", value, nullptr));
  EXPECT_DOUBLE_EQ(value.Path("0")->number, -500.0);
  EXPECT_EQ(value.Path("1")->text, "\xC3\xA9\n");
}

// Fixed figures that the table and JSON tests both work from. The effect's call and wall samples
// are deliberately out of order, which tells sorted statistics apart from samples kept in frame
// order.
fxhost::BenchReport KnownReport() {
  fxhost::BenchReport report;
  report.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
  report.version = "4.5 (Core Profile) Mesa 22.3.6";
  report.settings.warmupFrames = 2;
  report.settings.measuredFrames = 3;
  // The last pair holds the first and second instantiation times in milliseconds; against the
  // baseline's 4.0 and 0.5 they give ratios of 10 and 4.
  report.effect = {"Zel Bloomvale", "/x/libbloomvale.so", {40.0, 2.0}};
  report.baseline = {"Zel Pass Through", "/x/libpassthrough.so", {4.0, 0.5}};
  fxhost::BenchSizeResult size;
  size.width = 64;
  size.height = 36;
  size.effect.callMs = {6.0, 2.0, 4.0};
  size.effect.gpuMs = {3.0, 3.0, 3.0};
  size.effect.wallMs = {10.0, 12.0, 11.0};
  size.baseline.callMs = {1.0, 1.0, 1.0};
  size.baseline.gpuMs = {};  // no query results: no ratio
  size.baseline.wallMs = {2.0, 2.0, 2.0};
  report.sizes.push_back(size);
  return report;
}

// Each pattern starts and ends with a newline, so it must match a whole row: the effect's median
// and 90th percentile, the baseline's two, then the ratio. For the calls 2, 4, 6 the 90th
// percentile has rank 1.8, so 4 + 0.8 * 2 = 5.6, and the ratio is 4 / 1.
TEST(HostBenchReport, TheTableHasARowPerSizeAndMetric) {
  const std::string table = fxhost::BenchTable(KnownReport());
  // Medians, 90th percentiles and the ratio of the medians.
  EXPECT_TRUE(std::regex_search(table, std::regex("\n64x36 +call +4\\.000 +5\\.600 +1\\.000 +1\\.000 +4\\.00\n")))
      << table;
  // The baseline has no GPU samples, so its two columns and the ratio are dashes while the
  // effect's own figures still print.
  EXPECT_TRUE(std::regex_search(table, std::regex("\n64x36 +gpu +3\\.000 +3\\.000 +- +- +-\n"))) << table;
  EXPECT_TRUE(std::regex_search(table, std::regex("\n64x36 +wall +11\\.000 +11\\.800 +2\\.000 +2\\.000 +5\\.50\n")))
      << table;
  EXPECT_TRUE(std::regex_search(table, std::regex("\neffect +40\\.000 +2\\.000\n"))) << table;
  EXPECT_TRUE(std::regex_search(table, std::regex("\nratio +10\\.00 +4\\.00\n"))) << table;
  EXPECT_NE(table.find("llvmpipe (LLVM 15.0.6, 256 bits)"), std::string::npos) << table;
  // Expected because the known report names llvmpipe as its renderer.
  EXPECT_NE(table.find("software rendering"), std::string::npos) << table;
  EXPECT_NE(table.find("ratios"), std::string::npos) << table;
}

TEST(HostBenchReport, TheJsonCarriesBothPluginsFigures) {
  const std::string text = fxhost::BenchJson(KnownReport());
  JsonValue document;
  std::string error;
  ASSERT_TRUE(ParseJson(text, document, &error)) << error << "\n" << text;
  // Paths walk the document by key, with a number choosing an array entry: "sizes/0/ratio/wall" is
  // the first size's wall ratio, 11 / 2 = 5.5.
  EXPECT_TRUE(document.Path("gl/software")->boolean);
  EXPECT_EQ(document.Path("plugins/effect/name")->text, "Zel Bloomvale");
  EXPECT_EQ(document.Path("plugins/baseline/name")->text, "Zel Pass Through");
  EXPECT_DOUBLE_EQ(document.Path("plugins/effect/instantiate_ms/first")->number, 40.0);
  EXPECT_DOUBLE_EQ(document.Path("instantiate_ratio/second")->number, 4.0);
  EXPECT_EQ(document.Path("sizes/0/size")->text, "64x36");
  EXPECT_DOUBLE_EQ(document.Path("sizes/0/effect/call_ms/median")->number, 4.0);
  EXPECT_DOUBLE_EQ(document.Path("sizes/0/effect/call_ms/count")->number, 3.0);
  ASSERT_EQ(document.Path("sizes/0/effect/call_ms/samples")->items.size(), 3u);
  EXPECT_DOUBLE_EQ(document.Path("sizes/0/effect/call_ms/samples/0")->number, 6.0) << "samples in frame order";
  EXPECT_DOUBLE_EQ(document.Path("sizes/0/baseline/wall_ms/p90")->number, 2.0);
  EXPECT_DOUBLE_EQ(document.Path("sizes/0/ratio/wall")->number, 5.5);
  // An empty sample list has a NaN median, and JSON has no NaN, so both the median and the ratio
  // built on it must be null.
  EXPECT_EQ(document.Path("sizes/0/ratio/gpu")->kind, JsonValue::Kind::kNull);
  EXPECT_EQ(document.Path("sizes/0/baseline/gpu_ms/median")->kind, JsonValue::Kind::kNull);
}

TEST(HostPassTimes, ReadsOnlyWholePassLines) {
  const std::string good =
      "passes ms: stab 1.250 person 2.500 fields 30.500 hist 0.000 pre 0.000 state 0.000 main 9.125 blit 0.010 "
      "debris 0.000";
  fxhost::PassTimes times{};
  ASSERT_TRUE(fxhost::ParsePassLine(good, times));
  // The values stand in the order of kPassNames, the same order the line prints them in; a
  // PassTimes entry is known only by its position.
  const fxhost::PassTimes want = {1.25, 2.5, 30.5, 0.0, 0.0, 0.0, 9.125, 0.01, 0.0};
  for (size_t k = 0; k < want.size(); ++k) EXPECT_DOUBLE_EQ(times[k], want[k]) << fxhost::kPassNames[k];
  const char* bad[] = {
      "passes ms: person 0 fields 30.5 stab 1.25 hist 0 pre 0 state 0 main 9 blit 0 debris 0",  // out of order
      "passes ms: stab 1.25 person 0 fields 30.5 hist 0 pre 0 state 0 main 9 blit 0",            // one missing
      "passes ms: stab 1.25 fields 30.5 hist 0 pre 0 state 0 main 9 blit 0 debris 0",           // no person
      "passes ms: stab 1.25 person 0 fields 30.5 hist 0 pre 0 state 0 main 9 blit 0 debris 0 x",  // after
      "passes ms: stab one person 0 fields 30.5 hist 0 pre 0 state 0 main 9 blit 0 debris 0",     // not a number
      "fxhost bench: 64x36: 5 warm-up + 30 measured frames per plugin...",
      "",
  };
  // The same times object is passed each time and not looked at again: only the refusal matters
  // here.
  for (const char* line : bad) EXPECT_FALSE(fxhost::ParsePassLine(line, times)) << line;

  // Captured stderr: the pass lines come out, the rest is kept in order.
  std::string rest;
  // The good line appears twice, each time after an ordinary note, to show that taking it out
  // leaves no blank line behind and joins no neighbours.
  const std::vector<fxhost::PassTimes> lines =
      fxhost::TakePassLines("a note\n" + good + "\nanother note\n" + good + "\n", rest);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(rest, "a note\nanother note\n");
  // Index 2 is "fields"; two equal lines average to 30.5. With no lines the mean is 0, not the NaN
  // that dividing by a zero count would give.
  EXPECT_DOUBLE_EQ(fxhost::MeanPassTimes(lines)[2], 30.5);
  EXPECT_DOUBLE_EQ(fxhost::MeanPassTimes({})[2], 0.0);
}

// The AMD renderer string also contains "LLVM", so that word alone must not mark a renderer as
// software; the names llvmpipe, softpipe and SwiftShader do.
TEST(HostBenchReport, KnowsSoftwareRenderers) {
  EXPECT_TRUE(fxhost::IsSoftwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(fxhost::IsSoftwareRenderer("Google SwiftShader"));
  EXPECT_TRUE(fxhost::IsSoftwareRenderer("softpipe"));
  EXPECT_FALSE(fxhost::IsSoftwareRenderer("NVIDIA GeForce RTX 3070/PCIe/SSE2"));
  EXPECT_FALSE(fxhost::IsSoftwareRenderer("AMD Radeon RX 6800 (navi21, LLVM 15.0.6, DRM 3.49)"));
  EXPECT_NE(fxhost::RendererNote("AMD Radeon").find("ratios"), std::string::npos);
}

// A context and a small framebuffer to time clears into.
class HostGpuTimer : public ::testing::Test {
 protected:
  // The context comes first, since the GL calls after it need one. A failed assertion here skips
  // the test body, but TearDown still runs.
  void SetUp() override {
    std::string error;
    context = fxhost::GLContext::Create(&error);
    ASSERT_TRUE(context) << error;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  }
  void TearDown() override {
    // Without a context there is nothing to delete and no GL to call.
    if (!context) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &colour);
    // Asked before the context goes, because glGetError needs a current one. It also catches
    // errors left behind by the test body.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    context.reset();
  }
  void Work() {
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  std::unique_ptr<fxhost::GLContext> context;
  GLuint colour = 0, framebuffer = 0;
};

TEST_F(HostGpuTimer, ReadsEachFrameLaterAndNeverTooEarly) {
  // With a lag of 3, frames 0 and 1 read nothing, frame 2 reads frame 0, and frame 9 reads frame
  // 6. Seven results are then in and three are still pending. The expected count tests for this
  // first because the unsigned subtraction would wrap on the early frames.
  constexpr unsigned kLag = 3, kFrames = 10;
  {
    // The inner scope destroys the timer before the final glGetError, so errors raised by its
    // destruction are seen too.
    fxhost::GpuTimer timer(kLag, 4);
    for (unsigned frame = 0; frame < kFrames; ++frame) {
      timer.Begin(frame);
      Work();
      timer.End();
      glFinish();  // every result is available from here on
      timer.Poll(frame);
      // Only frames at least kLag old are read, and all of those are.
      const size_t expected = frame + 1 >= kLag ? frame + 1 - kLag : 0;
      ASSERT_EQ(timer.Results().size(), expected) << "frame " << frame;
      if (!timer.Results().empty()) {
        // The newest result is exactly kLag frames old: nothing is read sooner, and nothing that
        // is due is left behind.
        EXPECT_EQ(timer.Results().back().first + kLag, frame);
      }
    }
    // While a frame is being recorded, the three before it are still pending, which makes four
    // queries in use at once, the size the ring started with.
    EXPECT_EQ(timer.RingSize(), 4u) << "a GL that keeps up needs no more than the ring";
    EXPECT_EQ(timer.NotReadyPolls(), 0u);
    EXPECT_EQ(timer.Pending(), kLag);
    // Reads the frames still inside the lag, which no further Poll would reach once the loop has
    // ended.
    timer.Collect();
    EXPECT_EQ(timer.Pending(), 0u);
    ASSERT_EQ(timer.Results().size(), kFrames);
    for (unsigned frame = 0; frame < kFrames; ++frame) EXPECT_EQ(timer.Results()[frame].first, frame);
    EXPECT_EQ(timer.Milliseconds().size(), kFrames);
    // Zero is allowed, since a small clear may take less than the timer can resolve.
    for (const double ms : timer.Milliseconds()) EXPECT_GE(ms, 0.0);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(HostGpuTimer, GrowsTheRingInsteadOfWaiting) {
  // Nothing is polled: every query stays pending, so the ring must grow.
  fxhost::GpuTimer timer(3, 2);
  for (unsigned frame = 0; frame < 6; ++frame) {
    timer.Begin(frame);
    Work();
    timer.End();
  }
  // The ring starts with two queries; six unread frames need six, and growing must lose none of
  // the earlier ones, as the count after Collect confirms.
  EXPECT_EQ(timer.Pending(), 6u);
  EXPECT_EQ(timer.RingSize(), 6u);
  timer.Collect();
  EXPECT_EQ(timer.Results().size(), 6u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Two plugins side by side through plugMain, as fxhost bench measures them.
class HostBenchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    context = fxhost::GLContext::Create(&error);
    ASSERT_TRUE(context) << error;
  }
  void TearDown() override {
    // The plugins are unloaded while the context still exists, in case unloading touches GL. One
    // test loads only the effect, so Unload also has to accept a loader that holds nothing.
    effectPlugin.Unload();
    baselinePlugin.Unload();
    context.reset();
  }

  // Declared before the loaders, so on destruction, which runs in reverse order, it outlives them.
  std::unique_ptr<fxhost::GLContext> context;
  fxhost::PluginLoader effectPlugin, baselinePlugin;
};

TEST_F(HostBenchRun, MeasuresEveryFrameOfBothPlugins) {
  // The same plugin plays both parts: the test is about complete and consistent samples, not about
  // any difference in speed.
  ASSERT_TRUE(LoadPrivateCopy(PASSTHROUGH_PLUGIN_PATH, effectPlugin));
  ASSERT_TRUE(LoadPrivateCopy(PASSTHROUGH_PLUGIN_PATH, baselinePlugin));
  // The fields are the role, the name shown in messages, the loader and the parameter assignments,
  // of which there are none here.
  fxhost::BenchPlugin effect{"effect", "first", &effectPlugin, {}};
  fxhost::BenchPlugin baseline{"baseline", "second", &baselinePlugin, {}};
  fxhost::BenchSettings settings;
  settings.warmupFrames = 2;
  settings.measuredFrames = 7;
  fxhost::BenchSizeResult result;
  std::string error;
  ASSERT_TRUE(fxhost::MeasureSize(effect, baseline, 48, 27, settings, result, &error)) << error;
  EXPECT_EQ(result.width, 48u);
  EXPECT_EQ(result.height, 27u);
  for (const fxhost::BenchSamples* samples : {&result.effect, &result.baseline}) {
    // Seven and not nine: the two warm-up frames are run but leave no samples.
    EXPECT_EQ(samples->callMs.size(), 7u);
    EXPECT_EQ(samples->gpuMs.size(), 7u) << "every query is read, the stragglers after the loop";
    EXPECT_EQ(samples->wallMs.size(), 7u);
    for (size_t i = 0; i < samples->wallMs.size(); ++i) {
      EXPECT_GT(samples->callMs[i], 0.0);
      EXPECT_GE(samples->wallMs[i], samples->callMs[i]) << "the frame holds the call";
      // A GPU time may be zero, unlike the call time above, which must be positive.
      EXPECT_GE(samples->gpuMs[i], 0.0);
    }
    EXPECT_GE(samples->gpuQueryObjects, 1u);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(HostBenchRun, TimesAFirstAndASecondInstance) {
  ASSERT_TRUE(LoadPrivateCopy(BLOOMVALE_PLUGIN_PATH, effectPlugin));
  fxhost::InstantiationTimes times;
  std::string error;
  ASSERT_TRUE(fxhost::MeasureInstantiation(effectPlugin, 64, 36, times, &error)) << error;
  // No order between the two is asserted, since timings vary from run to run.
  EXPECT_GT(times.firstMs, 0.0);
  EXPECT_GT(times.secondMs, 0.0);
  // Both instances are gone again: a new pair can be made and timed.
  ASSERT_TRUE(fxhost::MeasureInstantiation(effectPlugin, 64, 36, times, &error)) << error;
}

TEST_F(HostBenchRun, AHostStateFaultFailsTheRunBeforeMeasuring) {
  ASSERT_TRUE(LoadPrivateCopy(MISBEHAVING_PLUGIN_PATH, effectPlugin));
  ASSERT_TRUE(LoadPrivateCopy(PASSTHROUGH_PLUGIN_PATH, baselinePlugin));
  // The fault parameter, resolved against the plugin's own table.
  std::vector<fxhost::ParamDescription> params;
  std::string error;
  ASSERT_TRUE(fxhost::DescribeParameters(effectPlugin, nullptr, params, &error)) << error;
  // Turns the text "Fault=Blend" into an assignment using the descriptions just read from the
  // plugin, so the test needs no parameter index or element value of its own.
  fxhost::ParamAssignment blend;
  ASSERT_TRUE(fxhost::ResolveAssignment(params, "Fault=Blend", blend, &error)) << error;
  fxhost::BenchPlugin effect{"effect", "misbehaving", &effectPlugin, {blend}};
  fxhost::BenchPlugin baseline{"baseline", "pass-through", &baselinePlugin, {}};
  fxhost::BenchSettings settings;
  settings.warmupFrames = 1;
  settings.measuredFrames = 2;
  fxhost::BenchSizeResult result;
  // The fault is active from the first frame, so the run has to stop in the warm-up. The message
  // must name the size, the role and name of the plugin, the frame counted from 1, and the state
  // that changed.
  EXPECT_FALSE(fxhost::MeasureSize(effect, baseline, 16, 8, settings, result, &error));
  EXPECT_NE(error.find("16x8: effect (misbehaving), warm-up frame 1"), std::string::npos) << error;
  EXPECT_NE(error.find("GL_BLEND"), std::string::npos) << error;
  // A failure in the warm-up comes before the first measured frame, so no samples may have been
  // stored.
  EXPECT_TRUE(result.effect.callMs.empty());
}

}  // namespace
}  // namespace hosttest
