// libFuzzer harness over plugMain: each input is a sequence of host calls,
// with codes (known and unknown), handles (null, live, released, made up),
// records whose fields come from the input (pointers inside them point at
// real buffers or are null, as a host's do) and values of every kind. Built
// with AddressSanitizer and UndefinedBehaviorSanitizer. Without FUZZ_WITH_GL
// no GL context exists (instantiation must fail cleanly); with it a headless
// context is current and instances draw frames into a small framebuffer.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/FFGLTypes.h"

#ifdef FUZZ_WITH_GL
#include <GL/glew.h>

#include <memory>

#include "host/GLContext.h"
#endif

extern "C" FFMixed plugMain(FFUInt32 functionCode, FFMixed inputValue, void* instanceID);

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, size_t size) : data(data), size(size) {}
  bool More() const { return at < size; }
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::uint32_t U32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return value;
  }
  std::uint64_t U64() { return static_cast<std::uint64_t>(U32()) | (static_cast<std::uint64_t>(U32()) << 32); }
  float F32() {
    const std::uint32_t bits = U32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  double F64() {
    const std::uint64_t bits = U64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // Small numbers most of the time (indices, sizes), anything sometimes.
  std::uint32_t Small() { return Byte() % 8 == 0 ? U32() : Byte() % 40; }

 private:
  const std::uint8_t* data;
  size_t size;
  size_t at = 0;
};

const std::uint32_t kCodes[] = {0,  2,  4,  5,  6,  7,  8,  9,  10, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 31,
                                32, 33, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 34};

// What the run reached, printed when the process ends.
struct Reached {
  unsigned long calls = 0, instances = 0, frames = 0;
  ~Reached() {
    std::fprintf(stderr, "plugMain calls: %lu, instances made: %lu, frames drawn: %lu\n", calls, instances, frames);
  }
} reached;

#ifdef FUZZ_WITH_GL
struct GLWorld {
  std::unique_ptr<fxhost::GLContext> context;
  GLuint framebuffer = 0, colour = 0, input = 0;
};
GLWorld* world = nullptr;
#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#ifdef FUZZ_WITH_GL
  world = new GLWorld;
  std::string error;
  world->context = fxhost::GLContext::Create(&error);
  if (!world->context) {
    std::fprintf(stderr, "no GL context: %s\n", error.c_str());
    std::abort();
  }
  glGenTextures(1, &world->colour);
  glBindTexture(GL_TEXTURE_2D, world->colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 48, 27, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &world->framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, world->framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, world->colour, 0);
  std::vector<std::uint8_t> texels(40 * 30 * 4, 200);
  glGenTextures(1, &world->input);
  glBindTexture(GL_TEXTURE_2D, world->input);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 40, 30, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  glViewport(0, 0, 48, 27);
  // One instance lives throughout, so the programs stay compiled between
  // inputs. Programs are built at their first use: it draws once with every
  // material and with the motion mode, so an input's own instance finds them
  // all in the cache and its time goes into drawing, not compiling.
  FFGLViewportStruct viewport{0, 0, 48, 27};
  FFMixed in;
  in.PointerValue = &viewport;
  void* lasting = plugMain(18, in, nullptr).PointerValue;
  FFGLTextureStruct texture{40, 30, 40, 30, world->input};
  FFGLTextureStruct* textures[1] = {&texture};
  ProcessOpenGLStruct process{1, textures, world->framebuffer};
  auto set = [&](const char* name, float value) {
    for (std::uint32_t index = 0; index < 64; ++index) {
      FFMixed query;
      query.PointerValue = nullptr;
      query.UIntValue = index;
      const FFMixed found = plugMain(5, query, nullptr);
      if (!found.PointerValue || found.UIntValue == 0xFFFFFFFFu) return;
      if (std::strcmp(static_cast<const char*>(found.PointerValue), name) != 0) continue;
      SetParameterStruct request{index, {}};
      std::memcpy(&request.NewParameterValue.UIntValue, &value, sizeof value);
      query.PointerValue = &request;
      plugMain(8, query, lasting);
      return;
    }
  };
  auto draw = [&] {
    FFMixed frame;
    frame.PointerValue = &process;
    plugMain(17, frame, lasting);
  };
  draw();
  set("Motion_Mode", 1.0f);
  draw();
  set("Motion_Mode", 0.0f);
  set("Debris", 1.0f);
  for (int material = 1; material < 12; ++material) {
    set("Material", static_cast<float>(material));
    draw();
  }
  set("Material", 0.0f);
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  Input in(data, size);
  std::vector<void*> live;
  std::vector<void*> released;
  // Buffers the records point into, alive for the whole input.
  char text[64] = "host";
  char out[256];
  // Room for a 160 x 90 thumbnail and for as many event records as a count asks.
  static std::uint8_t pixels[160 * 90 * 4];
  static ParamEventStruct eventRecords[64];
  // Names the plugin handed out: a host may keep them, so they must stay readable.
  std::vector<const char*> names;
#ifdef FUZZ_WITH_GL
  // Every input starts with an instance of its own (its programs come from
  // the cache the lasting instance keeps), and half of its calls are frames
  // of a live instance: drawing is where most of the plugin's code runs.
  {
    FFGLViewportStruct viewport{0, 0, 48, 27};
    FFMixed request;
    request.PointerValue = &viewport;
    const FFMixed made = plugMain(18, request, nullptr);
    if (made.PointerValue && made.UIntValue != 0xFFFFFFFFu) {
      live.push_back(made.PointerValue);
      ++reached.instances;
    }
  }
  const std::uint8_t kFramePicks = 128;
#else
  const std::uint8_t kFramePicks = 0;
#endif
  int calls = 0;
  while (in.More() && calls++ < 64) {
    const std::uint8_t pick = in.Byte();
    const bool frame = pick < kFramePicks;
    const std::uint32_t code = frame          ? 17u
                               : pick < 230 ? kCodes[pick % (sizeof kCodes / sizeof kCodes[0])]
                                            : in.U32();
    void* handle = nullptr;
    switch (frame && !live.empty() ? 1 : in.Byte() % 5) {
      case 0:
        break;
      case 1:
      case 2:
        handle = live.empty() ? nullptr : live[in.Byte() % live.size()];
        break;
      case 3:
        handle = released.empty() ? nullptr : released[in.Byte() % released.size()];
        break;
      default:
        handle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(in.U64() | 1));  // never dereferenced by us
        break;
    }
    // Every record the call may read, filled from the input.
    FFGLViewportStruct viewport{in.Small(), in.Small(), in.Small() * 37, in.Small() * 23};
    FFGLTextureStruct texture{in.Small() * 3, in.Small() * 3, in.Small() * 3, in.Small() * 3, in.Small()};
#ifdef FUZZ_WITH_GL
    if (in.Byte() % 2) texture.Handle = world->input;
#endif
    FFGLTextureStruct* textures[2] = {in.Byte() % 4 ? &texture : nullptr, &texture};
    ProcessOpenGLStruct process{static_cast<FFUInt32>(in.Byte() % 3), in.Byte() % 5 ? textures : nullptr, in.Small()};
    SetParameterStruct setParameter{in.Small(), {}};
    setParameter.NewParameterValue.UIntValue = in.U32();
    GetParameterElementNameStruct elementName{in.Small(), in.Small()};
    SetParameterElementValueStruct setElement{in.Small(), in.Small(), {}};
    setElement.NewParameterValue.UIntValue = in.U32();
    SetBeatinfoStruct beat{in.F32(), in.F32()};
    SetHostinfoStruct host{in.Byte() % 3 ? text : nullptr, in.Byte() % 3 ? text : nullptr};
    GetRangeStruct range{in.Small(), {0, 0}};
    GetParamEventsStruct events{in.Small() % 64, in.Byte() % 2 ? eventRecords : nullptr};
    GetThumbnailStruct thumbnail{in.Byte() % 2 ? 160u : in.Small(), in.Byte() % 2 ? 90u : in.Small(),
                                 in.Byte() % 3 ? pixels : nullptr};
    GetStringStruct string{in.Small(), {in.Byte() % 4 ? out : nullptr, in.Byte() % 2 ? in.Small() : 256}};
    if (string.stringBuffer.maxToWrite > sizeof out) string.stringBuffer.maxToWrite = sizeof out;
    double time = in.F64();
#ifdef FUZZ_WITH_GL
    // (An input that runs out mid-call reads zeros: those give a whole frame too.)
    if (frame && in.Byte() % 8 != 1) {
      // Mostly a well-formed frame, as hosts send them: the framebuffer that
      // is bound, and the input texture with a picture of any size inside it.
      texture = {1u + in.Byte() % 40u, 1u + in.Byte() % 30u, 40, 30, world->input};
      textures[0] = &texture;
      process = {1, textures, world->framebuffer};
    }
#endif

    FFMixed value;
    value.UIntValue = 0;
    switch (code) {
      case 17:
        value.PointerValue = in.Byte() % 8 != 1 ? &process : nullptr;
        break;
      case 18:
      case 23:
        value.PointerValue = in.Byte() % 8 ? &viewport : nullptr;
        break;
      case 8:
        value.PointerValue = &setParameter;
        break;
      case 20:
        value.PointerValue = in.Byte() % 8 ? &time : nullptr;
        break;
      case 35:
      case 36:
        value.PointerValue = in.Byte() % 8 ? &elementName : nullptr;
        break;
      case 37:
        value.PointerValue = &setElement;
        break;
      case 38:
        value.PointerValue = &beat;
        break;
      case 39:
        value.PointerValue = &host;
        break;
      case 41:
        value.PointerValue = in.Byte() % 8 ? &range : nullptr;
        break;
      case 42:
        value.PointerValue = in.Byte() % 8 ? &thumbnail : nullptr;
        break;
      case 46:
        value.PointerValue = &events;
        break;
      case 50:
      case 51:
        value.PointerValue = in.Byte() % 8 ? &string : nullptr;
        break;
      default:
        value.UIntValue = in.Byte() % 2 ? in.Small() : in.U64();
        break;
    }
#ifdef FUZZ_WITH_GL
    glBindFramebuffer(GL_FRAMEBUFFER, world->framebuffer);
    glViewport(0, 0, 48, 27);
#endif
    const FFMixed result = plugMain(code, value, handle);
    ++reached.calls;
    if (code == 18 && result.PointerValue && result.UIntValue != 0xFFFFFFFFu) ++reached.instances;
    if (code == 17 && result.UIntValue == 0) ++reached.frames;
    if (code == 18 && result.PointerValue && result.UIntValue != 0xFFFFFFFFu) live.push_back(result.PointerValue);
    if (code == 19 && result.UIntValue == 0) {
      for (size_t i = 0; i < live.size(); ++i)
        if (live[i] == handle) {
          released.push_back(handle);
          live.erase(live.begin() + static_cast<long>(i));
          break;
        }
    }
    // Names handed out must be readable strings, also after later calls
    // (deinitialise among them).
    if ((code == 5 || code == 35) && result.PointerValue && result.UIntValue != 0xFFFFFFFFu && names.size() < 16)
      names.push_back(static_cast<const char*>(result.PointerValue));
    for (const char* name : names) (void)std::strlen(name);
  }
  for (void* instance : live) {
    FFMixed none;
    none.UIntValue = 0;
    plugMain(19, none, instance);
  }
#ifdef FUZZ_WITH_GL
  if (glGetError() != GL_NO_ERROR) {
    std::fprintf(stderr, "a GL error was left behind\n");
    std::abort();
  }
#endif
  return 0;
}
