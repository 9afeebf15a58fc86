// A host's interface thread and its render thread calling plugMain at the same
// time, as real hosts do: the interface thread asks for parameter names,
// values and display texts while the render thread sets parameters, draws,
// and creates and releases instances; and the first calls of a process coming
// from both threads at once. Built with the plugin's code linked in, so that
// the sanitizer builds (AddressSanitizer, ThreadSanitizer) see both sides.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/GLContext.h"
#include "../support/GLDebugCheck.h"
#include "kit/FFGLTypes.h"

extern "C" FFMixed plugMain(FFUInt32 functionCode, FFMixed inputValue, void* instanceID);

namespace {

// Every context of the thread tests is a debug context (GLDebugCheck.h).
[[maybe_unused]] ::testing::Environment* const kGLDebugCheck = ::testing::AddGlobalTestEnvironment(new GLDebugCheck);

// Longer runs by hand: BLOOMVALE_THREAD_ROUNDS=2000 build/bin/thread_tests
int Rounds(int fallback) {
  const char* text = std::getenv("BLOOMVALE_THREAD_ROUNDS");
  const int rounds = text ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : fallback;
}

FFMixed Call(FFUInt32 code, FFUInt32 value, void* instance = nullptr) {
  FFMixed input;
  input.PointerValue = nullptr;
  input.UIntValue = value;
  return plugMain(code, input, instance);
}

FFMixed CallPointer(FFUInt32 code, const void* pointer, void* instance = nullptr) {
  FFMixed input;
  input.PointerValue = const_cast<void*>(pointer);
  return plugMain(code, input, instance);
}

bool Failed(const FFMixed& result) { return result.UIntValue == FF_FAIL; }
bool FailedPointer(const FFMixed& result) {
  return result.PointerValue == nullptr || reinterpret_cast<std::uintptr_t>(result.PointerValue) == FF_FAIL;
}

float AsFloat(FFUInt32 bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
FFUInt32 Bits(float value) {
  FFUInt32 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

bool SetParameter(void* instance, FFUInt32 index, float value) {
  SetParameterStruct request{};
  request.ParameterNumber = index;
  request.NewParameterValue.UIntValue = Bits(value);
  return !Failed(CallPointer(FF_SET_PARAMETER, &request, instance));
}

void* Instantiate(unsigned width, unsigned height) {
  const FFGLViewportStruct viewport{0, 0, width, height};
  const FFMixed result = CallPointer(FF_INSTANTIATE_GL, &viewport);
  return FailedPointer(result) ? nullptr : result.PointerValue;
}

// Parameter indices by name, read once from the plugin's own table.
FFUInt32 ParamIndex(const std::string& name) {
  const FFUInt32 count = Call(FF_GET_NUM_PARAMETERS, 0).UIntValue;
  for (FFUInt32 i = 0; i < count; ++i) {
    const FFMixed result = Call(FF_GET_PARAMETER_NAME, i);
    if (!FailedPointer(result) && name == static_cast<const char*>(result.PointerValue)) return i;
  }
  ADD_FAILURE() << "no parameter " << name;
  return 0;
}

// A small host framebuffer and an input texture on the render thread's context.
class RenderTarget {
 public:
  RenderTarget(int width, int height) : width_(width), height_(height) {
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    // A disc of opaque colour on transparent black: a body with an edge.
    std::vector<std::uint8_t> texels(static_cast<size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const float dx = (x + 0.5f) / width - 0.5f, dy = (y + 0.5f) / height - 0.5f;
        if (dx * dx + dy * dy > 0.09f) continue;
        std::uint8_t* texel = &texels[(static_cast<size_t>(y) * width + x) * 4];
        texel[0] = 200, texel[1] = 120, texel[2] = 60, texel[3] = 255;
      }
    glGenTextures(1, &input_);
    glBindTexture(GL_TEXTURE_2D, input_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    record_ = {static_cast<FFUInt32>(width), static_cast<FFUInt32>(height), static_cast<FFUInt32>(width),
               static_cast<FFUInt32>(height), input_};
  }
  ~RenderTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &colour_);
    glDeleteTextures(1, &input_);
  }
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  bool Draw(void* instance) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
    FFGLTextureStruct* inputs[1] = {&record_};
    ProcessOpenGLStruct process{};
    process.numInputTextures = 1;
    process.inputTextures = inputs;
    process.HostFBO = framebuffer_;
    const bool drawn = !Failed(CallPointer(FF_PROCESS_OPENGL, &process, instance));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return drawn;
  }

 private:
  int width_, height_;
  GLuint framebuffer_ = 0, colour_ = 0, input_ = 0;
  FFGLTextureStruct record_{};
};

// The texts a display may show for a value the render thread sets.
const float kSizes[] = {0.02f, 0.05f, 0.1f};
const std::set<std::string> kSizeTexts = {"0.02", "0.05", "0.1", "0.034"};
const std::set<std::string> kPaletteTexts = {"Fire", "Rose", "Ice", "Violet", "Gold"};

TEST(HostThreads, InterfaceThreadQueriesWhileRenderThreadDrawsAndCyclesInstances) {
  std::string error;
  auto context = fxhost::GLContext::Create(&error);
  ASSERT_TRUE(context) << error;
  ASSERT_FALSE(Failed(Call(FF_INITIALISE_V2, 0)));
  const FFUInt32 count = Call(FF_GET_NUM_PARAMETERS, 0).UIntValue;
  ASSERT_EQ(count, 24u);
  const FFUInt32 palette = ParamIndex("Palette"), size = ParamIndex("Flower_Size");

  void* kept = Instantiate(64, 36);
  ASSERT_NE(kept, nullptr);
  RenderTarget target(64, 36);
  // The instance the render thread is about to release or has just made:
  // the interface thread asks it too, as a host's interface does for a
  // layer that is being removed. It must answer or refuse, never crash.
  std::atomic<void*> passing{nullptr};
  std::atomic<bool> done{false};
  std::atomic<long> queries{0};
  std::vector<std::string> interfaceFaults;

  std::thread interfaceThread([&] {
    auto fault = [&](const std::string& what) {
      if (interfaceFaults.size() < 10) interfaceFaults.push_back(what);
    };
    while (!done.load()) {
      if (Call(FF_GET_NUM_PARAMETERS, 0).UIntValue != count) fault("parameter count changed");
      for (FFUInt32 i = 0; i < count; ++i) {
        const FFMixed name = Call(FF_GET_PARAMETER_NAME, i);
        if (FailedPointer(name)) fault("no name for " + std::to_string(i));
        if (Failed(Call(FF_GET_PARAMETER, i, kept))) fault("no value for " + std::to_string(i));
        if (FailedPointer(Call(FF_GET_PARAMETER_DISPLAY, i, kept))) fault("no display for " + std::to_string(i));
        char shown[64];
        GetStringStruct request{i, {shown, sizeof shown}};
        if (Failed(CallPointer(FF_GET_PARAMETER_DISPLAY_NAME, &request, kept))) fault("no display name");
        // An instance on its way in or out: any answer, or a refusal; a text
        // it answers with stays readable after the render thread released it.
        const FFMixed passingText = Call(FF_GET_PARAMETER_DISPLAY, i, passing.load());
        if (!FailedPointer(passingText)) {
          std::this_thread::yield();  // give the release a chance to come first
          if (std::strlen(static_cast<const char*>(passingText.PointerValue)) > 16) fault("display text too long");
        }
        Call(FF_GET_PARAMETER, i, passing.load());
      }
      const FFMixed sizeText = Call(FF_GET_PARAMETER_DISPLAY, size, kept);
      if (!FailedPointer(sizeText) && !kSizeTexts.count(static_cast<const char*>(sizeText.PointerValue)))
        fault(std::string("Flower Size shown as '") + static_cast<const char*>(sizeText.PointerValue) + "'");
      const float value = AsFloat(Call(FF_GET_PARAMETER, size, kept).UIntValue);
      if (value != 0.034f && std::find(std::begin(kSizes), std::end(kSizes), value) == std::end(kSizes))
        fault("Flower Size value " + std::to_string(value));
      queries.fetch_add(1);
    }
  });

  const int rounds = Rounds(60);
  int drawn = 0, cycled = 0;
  std::vector<std::string> renderFaults;
  for (int round = 0; round < rounds; ++round) {
    SetParameter(kept, size, kSizes[round % 3]);
    SetParameter(kept, palette, static_cast<float>(round % 5));
    // The render thread asks for display texts too (a host showing values on
    // its output), into the same instance the interface thread reads.
    const FFMixed paletteText = Call(FF_GET_PARAMETER_DISPLAY, palette, kept);
    if (FailedPointer(paletteText) || !kPaletteTexts.count(static_cast<const char*>(paletteText.PointerValue)))
      renderFaults.push_back("Palette shown wrongly in round " + std::to_string(round));
    drawn += target.Draw(kept);
    void* added = Instantiate(64, 36);
    if (!added) continue;
    passing.store(added);
    drawn += target.Draw(added);
    cycled += !Failed(Call(FF_DEINSTANTIATE_GL, 0, added));
    passing.store(nullptr);
  }
  done.store(true);
  interfaceThread.join();

  EXPECT_EQ(drawn, 2 * rounds);
  EXPECT_EQ(cycled, rounds);
  EXPECT_GT(queries.load(), 0);
  EXPECT_TRUE(interfaceFaults.empty()) << interfaceFaults.front();
  EXPECT_TRUE(renderFaults.empty()) << renderFaults.front();
  EXPECT_FALSE(Failed(Call(FF_DEINSTANTIATE_GL, 0, kept)));
  EXPECT_FALSE(Failed(Call(FF_DEINITIALISE, 0)));
}

// The render thread switches what is shown (Mask_Source, Material) and draws
// while the interface thread drains the visibility events and asks for
// visibility and groups: every event it gets names a parameter that can be
// shown and hidden, and once both stop, the events drained account for every
// switch (each of the render thread's switches toggles Luma_Key).
TEST(HostThreads, InterfaceThreadDrainsEventsWhileRenderThreadSetsValues) {
  std::string error;
  auto context = fxhost::GLContext::Create(&error);
  ASSERT_TRUE(context) << error;
  ASSERT_FALSE(Failed(Call(FF_INITIALISE_V2, 0)));
  const FFUInt32 count = Call(FF_GET_NUM_PARAMETERS, 0).UIntValue;
  const FFUInt32 maskSource = ParamIndex("Mask_Source"), material = ParamIndex("Material"),
                 lumaKey = ParamIndex("Luma_Key");
  const std::set<FFUInt32> switching = {lumaKey, static_cast<FFUInt32>(ParamIndex("Debris")),
                                        static_cast<FFUInt32>(ParamIndex("Collide")),
                                        static_cast<FFUInt32>(ParamIndex("Ground")),
                                        static_cast<FFUInt32>(ParamIndex("Motion_Sens")),
                                        static_cast<FFUInt32>(ParamIndex("Motion_Decay"))};
  void* kept = Instantiate(64, 36);
  ASSERT_NE(kept, nullptr);
  RenderTarget target(64, 36);
  std::atomic<bool> done{false};
  std::atomic<long> lumaEvents{0};
  std::vector<std::string> faults;
  const auto drain = [&] {
    ParamEventStruct records[32];
    GetParamEventsStruct take{32, records};
    if (Failed(CallPointer(FF_GET_PARAMETER_EVENTS, &take, kept))) {
      if (faults.size() < 10) faults.push_back("events refused");
      return;
    }
    for (FFUInt32 i = 0; i < take.numEvents; ++i) {
      if (!switching.count(records[i].paramNumber) && faults.size() < 10)
        faults.push_back("event for parameter " + std::to_string(records[i].paramNumber));
      if (records[i].eventFlags != FF_EVENT_FLAG_VISIBILITY && faults.size() < 10) faults.push_back("flags");
      if (records[i].paramNumber == lumaKey) lumaEvents.fetch_add(1);
    }
  };
  std::thread interfaceThread([&] {
    while (!done.load()) {
      GetParamEventsStruct ask{0, nullptr};
      if (Failed(CallPointer(FF_GET_PARAMETER_EVENTS, &ask, kept)) && faults.size() < 10) faults.push_back("count");
      drain();
      for (FFUInt32 i = 0; i < count; ++i) {
        const FFUInt32 shown = Call(FF_GET_PARAMETER_VISIBILITY, i, kept).UIntValue;
        if (shown > 1 && faults.size() < 10) faults.push_back("visibility " + std::to_string(shown));
        char group[16];
        GetStringStruct request{i, {group, sizeof group}};
        if (Failed(CallPointer(FF_GET_PARAMETER_GROUP, &request)) && faults.size() < 10) faults.push_back("group");
      }
    }
  });
  const int rounds = Rounds(60);
  int drawn = 0;
  for (int round = 0; round < rounds; ++round) {
    SetParameter(kept, maskSource, round % 2 == 0 ? 1.0f : 0.0f);
    SetParameter(kept, material, static_cast<float>(round % 3));
    drawn += target.Draw(kept);
  }
  done.store(true);
  interfaceThread.join();
  drain();  // what was left
  EXPECT_EQ(drawn, rounds);
  EXPECT_TRUE(faults.empty()) << faults.front();
  // Each drain sees Luma_Key's flag at most once per switch, and at least
  // once between the first switch and the end.
  EXPECT_GE(lumaEvents.load(), 1);
  EXPECT_LE(lumaEvents.load(), rounds);
  EXPECT_EQ(Call(FF_GET_PARAMETER_VISIBILITY, lumaKey, kept).UIntValue, rounds % 2 == 0 ? 0u : 1u);
  EXPECT_FALSE(Failed(Call(FF_DEINSTANTIATE_GL, 0, kept)));
  EXPECT_FALSE(Failed(Call(FF_DEINITIALISE, 0)));
}

// Releases both threads at once.
class StartingGate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> hold(lock);
    if (++arrived == 2) {
      open.notify_all();
      return;
    }
    open.wait(hold, [&] { return arrived == 2; });
  }

 private:
  std::mutex lock;
  std::condition_variable open;
  int arrived = 0;
};

TEST(HostThreads, FirstCallsFromTwoThreadsAtOnce) {
  // The render thread keeps one context for every round, so the programs come
  // from the shared cache after the first and each round is short.
  std::string error;
  auto context = fxhost::GLContext::Create(&error);
  ASSERT_TRUE(context) << error;
  const int rounds = Rounds(100);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // No prototype: the next two calls are the process's first.
    ASSERT_FALSE(Failed(Call(FF_DEINITIALISE, 0)));
    StartingGate gate;
    FFUInt32 counted = 0;
    std::vector<std::string> names;
    bool initialised = false;
    std::thread interfaceThread([&] {
      gate.Wait();
      initialised = !Failed(Call(FF_INITIALISE_V2, 0));
      counted = Call(FF_GET_NUM_PARAMETERS, 0).UIntValue;
      for (FFUInt32 i = 0; i < counted && i < 64; ++i) {
        const FFMixed name = Call(FF_GET_PARAMETER_NAME, i);
        names.push_back(FailedPointer(name) ? "" : static_cast<const char*>(name.PointerValue));
      }
    });
    gate.Wait();
    void* instance = Instantiate(32, 18);
    interfaceThread.join();

    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(initialised);
    EXPECT_EQ(counted, 24u);
    ASSERT_EQ(names.size(), 24u);
    EXPECT_EQ(names.front(), "Palette");
    EXPECT_EQ(names.back(), "Render_Scale");
    // The instance got the prototype's values: every default.
    EXPECT_EQ(AsFloat(Call(FF_GET_PARAMETER, ParamIndex("Flower_Size"), instance).UIntValue), 0.034f);
    EXPECT_FALSE(Failed(Call(FF_DEINSTANTIATE_GL, 0, instance)));
  }
  EXPECT_FALSE(Failed(Call(FF_DEINITIALISE, 0)));
}

}  // namespace
