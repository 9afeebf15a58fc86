// The plugin driven as a careless or hostile host would: seeded random call
// sequences over two GL contexts, a soak of random parameter frames, and
// instance cycles. After every call: no crash, every frame drawn is valid
// premultiplied colour, the host's GL state is as it was, the plugin added
// no GL error and kept the host's pending one.
//
// Longer runs by hand: BLOOMVALE_FUZZ_STEPS, BLOOMVALE_SOAK_FRAMES,
// BLOOMVALE_CYCLES and BLOOMVALE_FUZZ_SEED set the sizes and the seed.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "HostRawFrame.h"

namespace hosttest {
namespace {

// An unset or empty variable gives the fallback. Text is read as decimal, and text with no leading
// number gives 0 rather than the fallback.
unsigned FromEnvironment(const char* name, unsigned fallback) {
  const char* value = std::getenv(name);
  return value && *value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : fallback;
}

// Every live object name of each kind in the current context (names 1..4095).
struct LiveObjects {
  // One list per kind, indexed as in checks and kKinds, with names ascending because the scan
  // counts upward.
  std::array<std::vector<GLuint>, 8> names;
  static LiveObjects Count() {
    LiveObjects live;
    using IsName = GLboolean(GLAPIENTRY*)(GLuint);
    // The order must match kKinds, or SameObjects names the wrong kind. A texture, framebuffer or
    // buffer name counts only once it has been bound; a name merely generated is not yet an object
    // to glIs*.
    const IsName checks[8] = {glIsTexture, glIsFramebuffer, glIsRenderbuffer, glIsBuffer,
                              glIsVertexArray, glIsProgram, glIsShader, glIsQuery};
    for (int kind = 0; kind < 8; ++kind)
      for (GLuint n = 1; n < 4096; ++n)
        if (checks[kind](n)) live.names[kind].push_back(n);
    return live;
  }
};
const char* const kKinds[8] = {"texture", "framebuffer", "renderbuffer", "buffer",
                               "vertex array", "program", "shader", "query"};

::testing::AssertionResult SameObjects(const LiveObjects& before, const LiveObjects& after) {
  // Compares the names themselves, not just how many there are: {1, 2} against {1, 3} fails
  // although the message then reads "2 before, 2 after". Stops at the first kind that differs.
  for (int kind = 0; kind < 8; ++kind)
    if (before.names[kind] != after.names[kind])
      return ::testing::AssertionFailure() << kKinds[kind] << "s: " << before.names[kind].size() << " before, "
                                           << after.names[kind].size() << " after";
  return ::testing::AssertionSuccess();
}

// Adds an initialised plugin and the range of each parameter to the GL fixture, so the tests can
// aim values inside or outside a range.
class HostFuzz : public HostGLTest {
 protected:
  struct Range {
    float low, high;
  };
  void SetUp() override {
    HostGLTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
    // looked for here before the plugin is used.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(plugin.Initialise());
    for (FFUInt32 i = 0; i < plugin.ParameterCount().value_or(0); ++i) {
      const auto range = plugin.ParameterRange(i);
      // A parameter that reports no range still gets an entry, so that position i in ranges stays
      // parameter i.
      ranges.push_back(range ? Range{range->min, range->max} : Range{0.0f, 1.0f});
    }
  }
  // A value a host might send: in range, beyond it, huge, or not finite.
  float AnyValue(FFUInt32 index, std::mt19937& rng, bool finiteOnly) {
    // An index past the last parameter is legal here and gets 0..1; the random sequences ask for
    // such indices on purpose.
    const Range r = index < ranges.size() ? ranges[index] : Range{0.0f, 1.0f};
    // The floor keeps the values varied, and some of them out of range, when a parameter's low
    // equals its high.
    const float span = std::max(r.high - r.low, 1e-3f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // With finiteOnly the draw stops at case 3, so infinities and NaN cannot come up. Half the
    // values are then in range, otherwise a third.
    switch (rng() % (finiteOnly ? 4 : 6)) {
      case 0:
      case 1:
        return r.low + unit(rng) * span;
      case 2:
        // Spans from two widths below low to three above it: a range of 0..1 gives -2..3.
        return r.low - 2.0f * span + unit(rng) * 5.0f * span;
      case 3:
        // A power of ten from 1 to 1e11, of either sign.
        return (rng() % 2 ? 1.0f : -1.0f) * std::pow(10.0f, static_cast<float>(rng() % 12));
      case 4:
        return rng() % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
      default:
        return std::numeric_limits<float>::quiet_NaN();
    }
  }
  std::vector<Range> ranges;
};

// Each step makes one context current, sometimes leaves a host error pending, captures the state,
// makes one random plugin call, then compares state and errors. A refused call is acceptable in
// most branches; a changed state or error flag is not.
TEST_F(HostFuzz, RandomCallSequencesOverTwoContexts) {
  const unsigned steps = FromEnvironment("BLOOMVALE_FUZZ_STEPS", 400);
  const unsigned seed = FromEnvironment("BLOOMVALE_FUZZ_SEED", 1);
  // One generator makes every choice, so the printed seed with the same step count repeats a
  // failing sequence.
  std::mt19937 rng(seed);
  std::string error;
  std::unique_ptr<fxhost::GLContext> other = fxhost::GLContext::Create(&error);
  ASSERT_TRUE(other) << error;
  fxhost::GLContext* contexts[2] = {context.get(), other.get()};
  // Remembers the context an instance was made on, so that the final clean-up can release it
  // there. During the steps an instance may be called on either context.
  struct Live {
    void* handle;
    int context;
  };
  std::vector<Live> live;
  const HostFormat formats[] = {HostFormat::Rgba8, HostFormat::Rgba16F, HostFormat::Rgba32F};
  const FFUInt32 viewports[][2] = {{64, 36}, {0, 0}, {1, 1}, {33, 17}, {100000, 100000}, {16, 800}, {800, 16}};
  const int frameSizes[][2] = {{48, 27}, {1, 1}, {33, 17}, {8, 1024}, {200, 8}, {96, 54}};
  unsigned frames = 0, validFrames = 0, calls = 0;

  for (unsigned step = 0; step < steps; ++step) {
    const int current = static_cast<int>(rng() % 2);
    ASSERT_TRUE(contexts[current]->MakeCurrent());
    const bool pending = rng() % 4 == 0;
    if (pending) {
      // The declaration ends with this block, before the plugin is called, so it cannot cover an
      // error of the plugin's own.
      const ExpectGLMessages provoked(GL_DEBUG_TYPE_ERROR, "the host's glEnable(0x1234)", "glEnable");
      glEnable(0x1234);  // the host's own GL_INVALID_ENUM
    }
    const fxhost::GLState before = fxhost::GLState::Capture();
    std::string what;
    const unsigned op = rng() % 10;
    void* instance = live.empty() ? nullptr : live[rng() % live.size()].handle;
    // With nothing alive every op becomes an instantiate, so the branches below always have a live
    // instance to work on.
    if (op == 0 || live.empty()) {
      const auto& v = viewports[rng() % (sizeof viewports / sizeof viewports[0])];
      what = "instantiate " + std::to_string(v[0]) + "x" + std::to_string(v[1]);
      // Refusing a size such as 0x0 or 100000x100000 is no failure; only instances really made are
      // kept.
      if (void* made = plugin.Instantiate(FFGLViewportStruct{0, 0, v[0], v[1]})) live.push_back({made, current});
    } else if (op == 1) {
      // Draws a position of its own, because the entry must be erased too: a handle left in the
      // list would be used after its release.
      const size_t which = rng() % live.size();
      what = "deinstantiate";
      EXPECT_TRUE(plugin.Deinstantiate(live[which].handle)) << what;
      live.erase(live.begin() + static_cast<long>(which));
    } else if (op == 2) {
      const auto& v = viewports[rng() % (sizeof viewports / sizeof viewports[0])];
      what = "resize";
      plugin.Resize(instance, FFGLViewportStruct{0, 0, v[0], v[1]});
    } else if (op == 3 || op == 4) {
      // Reaches two past the last parameter: with 10 parameters the index runs 0..11, and 10 and
      // 11 do not exist.
      const FFUInt32 index = rng() % (static_cast<FFUInt32>(ranges.size()) + 2);
      what = "set parameter " + std::to_string(index);
      plugin.SetParameter(instance, index, AnyValue(index, rng, false));
    } else if (op == 5) {
      const double times[] = {0.0, -5.0, 1e12, std::nan(""), 0.5 * step, 3.0};
      what = "set time";
      plugin.SetTime(instance, times[rng() % 6]);
    } else {
      const auto& s = frameSizes[rng() % (sizeof frameSizes / sizeof frameSizes[0])];
      const HostFormat format = formats[rng() % 3];
      const int pad = static_cast<int>(rng() % 3) * 7;
      what = std::string("process ") + std::to_string(s[0]) + "x" + std::to_string(s[1]) + " " + FormatName(format);
      RawHostTarget target(s[0], s[1], format);
      // The input is half the frame, at least 1x1, and the second pair of sizes adds 0, 7 or 14 to
      // each side. A 33x17 frame with pad 7 gives 16x8 and 23x15.
      RawInput input(std::max(1, s[0] / 2), std::max(1, s[1] / 2), std::max(1, s[0] / 2) + pad,
                     std::max(1, s[1] / 2) + pad, step);
      glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
      glViewport(0, 0, s[0], s[1]);
      // Captured again after the host's own target and input are set up, so this comparison judges
      // ProcessInto alone.
      const fxhost::GLState beforeFrame = fxhost::GLState::Capture();
      const bool drawn = ProcessInto(plugin, instance, target, input);
      EXPECT_TRUE(SameGLState(beforeFrame, fxhost::GLState::Capture())) << "step " << step << ": " << what;
      ++frames;
      if (drawn) {
        const size_t invalid = InvalidPixels(target.Read());
        EXPECT_EQ(invalid, 0u) << "step " << step << ": " << what;
        validFrames += invalid == 0;
      }
      // Puts back what this branch itself bound, or the comparison with the state from before the
      // step would blame the plugin for it.
      glBindFramebuffer(GL_FRAMEBUFFER, before.drawFramebuffer);
      glViewport(before.viewport[0], before.viewport[1], before.viewport[2], before.viewport[3]);
    }
    ++calls;
    EXPECT_TRUE(SameGLState(before, fxhost::GLState::Capture())) << "step " << step << ": " << what;
    // Taking the errors also empties the queue for the next step. A pending error must come back
    // exactly once: neither swallowed by the plugin nor joined by another.
    const std::vector<GLenum> errors = TakeGLErrors();
    EXPECT_EQ(errors, pending ? std::vector<GLenum>{GL_INVALID_ENUM} : std::vector<GLenum>{})
        << "step " << step << ": " << what;
    if (HasFailure()) break;
  }
  for (const Live& l : live) {
    ASSERT_TRUE(contexts[l.context]->MakeCurrent());
    EXPECT_TRUE(plugin.Deinstantiate(l.handle));
  }
  context->MakeCurrent();
  std::printf("fuzz: seed %u, %u calls, %u frames, %u drawn and valid\n", seed, calls, frames, validFrames);
  // Guards against a run that passes because the plugin refused nearly everything. About 4 steps
  // in 10 process a frame, so 400 steps try some 160 and more than 40 must be valid.
  EXPECT_GT(validFrames, steps / 10) << "too few frames were drawn to mean anything";
}

TEST_F(HostFuzz, SoakOfRandomParameterFramesStaysValid) {
  const unsigned frames = FromEnvironment("BLOOMVALE_SOAK_FRAMES", 300);
  // The offset gives the soak a different sequence from the call fuzzing under the same seed.
  std::mt19937 rng(FromEnvironment("BLOOMVALE_FUZZ_SEED", 1) + 17);
  void* instance = Instantiate(96, 54);
  ASSERT_NE(instance, nullptr);
  const HostFormat formats[] = {HostFormat::Rgba32F, HostFormat::Rgba16F, HostFormat::Rgba8};
  double time = 0.0;
  unsigned invalidFrames = 0;
  for (unsigned frame = 0; frame < frames; ++frame) {
    // Every parameter anew each frame: in its range, beyond it, or huge.
    for (FFUInt32 index = 0; index < ranges.size(); ++index)
      plugin.SetParameter(instance, index, AnyValue(index, rng, true));
    // Time advances by a thirtieth of a second, but about one frame in twenty jumps back a whole
    // second.
    time += rng() % 20 == 0 ? -1.0 : 1.0 / 30.0;
    plugin.SetTime(instance, time);
    RawHostTarget target(96, 54, formats[frame % 3]);
    // The performer's stand-in walks to and fro, so motion, reveal and inertia have work.
    RawInput input(96, 54, 96, 54, frame / 8, 0.5f + 0.3f * std::sin(0.15f * static_cast<float>(frame)));
    // Unlike in the random sequences, a refused frame is a failure here, as the instance and sizes
    // are ordinary ones.
    ASSERT_TRUE(ProcessInto(plugin, instance, target, input)) << "frame " << frame;
    const size_t invalid = InvalidPixels(target.Read());
    invalidFrames += invalid > 0;
    EXPECT_EQ(invalid, 0u) << "frame " << frame;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (HasFailure()) break;
  }
  EXPECT_TRUE(TakeGLErrors().empty());
  std::printf("soak: %u frames, %u with invalid pixels\n", frames, invalidFrames);
}

TEST_F(HostFuzz, InstanceCyclesLeaveNoGLObjects) {
  const unsigned cycles = FromEnvironment("BLOOMVALE_CYCLES", 200);
  std::string error;
  std::unique_ptr<fxhost::GLContext> other = fxhost::GLContext::Create(&error);
  ASSERT_TRUE(other) << error;
  context->MakeCurrent();
  // Each baseline is counted with its own context current, since glIs* answers for the current
  // context.
  const LiveObjects beforeA = LiveObjects::Count();
  other->MakeCurrent();
  const LiveObjects beforeB = LiveObjects::Count();
  context->MakeCurrent();
  // A long-lived instance keeps the compiled programs in the shared cache, as
  // in a host's composition, so a cycle costs its targets, not a compilation;
  // the first and last cycles in each context compile and release everything.
  auto cycle = [&](fxhost::GLContext& on, void*& keeper, unsigned i) {
    on.MakeCurrent();
    // Context A runs cycle 0 without a keeper and gets one at i = 1. Context B is only called with
    // odd i, so its keeper comes with its first cycle.
    if (!keeper && i > 0) keeper = plugin.Instantiate(FFGLViewportStruct{0, 0, 32, 18});
    // Widths run from 48 to 52, so successive instances differ in size.
    void* instance = plugin.Instantiate(FFGLViewportStruct{0, 0, 48 + i % 5, 27});
    ASSERT_NE(instance, nullptr);
    RawHostTarget target(48, 27, HostFormat::Rgba8);
    RawInput input(48, 27, 48, 27, i);
    EXPECT_TRUE(ProcessInto(plugin, instance, target, input));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_TRUE(plugin.Deinstantiate(instance));
  };
  void* keeperA = nullptr;
  void* keeperB = nullptr;
  for (unsigned i = 0; i < cycles; ++i) {
    cycle(*context, keeperA, i);
    if (i % 2 == 1) cycle(*other, keeperB, i);  // two contexts, interleaved
    // An ASSERT inside the lambda leaves only the lambda, so the loop has to stop itself.
    ASSERT_FALSE(HasFatalFailure());
  }
  other->MakeCurrent();
  // The keeper must go before the count, or its objects would look like a leak. It is null when
  // fewer than two cycles ran.
  if (keeperB) {
    EXPECT_TRUE(plugin.Deinstantiate(keeperB));
  }
  EXPECT_TRUE(SameObjects(beforeB, LiveObjects::Count())) << "context B after " << cycles / 2 << " cycles";
  context->MakeCurrent();
  if (keeperA) {
    EXPECT_TRUE(plugin.Deinstantiate(keeperA));
  }
  EXPECT_TRUE(SameObjects(beforeA, LiveObjects::Count())) << "context A after " << cycles << " cycles";
  EXPECT_TRUE(TakeGLErrors().empty());
  std::printf("cycles: %u in context A, %u in context B\n", cycles, cycles / 2);
}

}  // namespace
}  // namespace hosttest
