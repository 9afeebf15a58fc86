// A minimal FFGL 2.x effect that misbehaves on request, so the host's own
// checks can be shown to catch what they are meant to catch. Written against
// the wire protocol alone.
//
// Process fills the host framebuffer with one premultiplied colour,
// (68, 34, 170, 170) / 255 scaled by "Output_Level", then commits the fault
// the "Fault" parameter names.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <set>

#include "kit/FFGLTypes.h"

// Everything goes through one exported entry point, plugMain, which picks its action from a code,
// an input value and an instance handle. Questions about the plugin itself are answered at once;
// the other codes need a handle that Find recognises among the live instances. Parameters are
// stored as floats in the Instance, and Process reads them on each frame to choose the brightness
// and the fault. The state faults come after the drawing, so the picture is right and only what is
// left behind differs.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The values double as element indices of the option parameter, which Process gets back as a
// float. kFaultCount must stay last: it sizes the name table and bounds the element checks.
enum Fault : unsigned {
  kNone,
  kBlend,
  kTexture,
  kActiveUnit,
  kViewport,
  kFramebuffer,
  kColourMask,
  kGLError,
  kFailFrame3,
  kHiddenGLError,  // a GL error it clears itself: only a debug context sees it
  kFaultCount
};
// In the order of Fault. A new fault needs its name at the same position; a missing name would
// leave a null pointer at the end.
const char* const kFaultNames[kFaultCount] = {"None",        "Blend",       "Texture",  "Active Unit",
                                              "Viewport",    "Framebuffer", "Colour Mask", "GL Error",
                                              "Fail Frame 3", "Hidden GL Error"};

constexpr FFUInt32 kFaultParam = 0;
constexpr FFUInt32 kLevelParam = 1;
constexpr FFUInt32 kParamCount = 2;

// The starting values match the ones FF_GET_PARAMETER_DEFAULT reports; change them together.
struct Instance {
  float fault = 0.0f;
  float level = 1.0f;
  unsigned frames = 0;
  GLuint texture = 0;
};

std::set<Instance*>& Live() {
  static std::set<Instance*> live;
  return live;
}

// Looks the pointer up by value without reading through it, so a null or already deinstantiated
// handle gives null.
Instance* Find(void* handle) {
  auto* instance = static_cast<Instance*>(handle);
  return Live().count(instance) ? instance : nullptr;
}

PluginInfoStruct MakeInfo() {
  PluginInfoStruct info{};
  info.APIMajorVersion = 2;
  info.APIMinorVersion = 1;
  // Both texts are copied without a terminator; info{} has already zeroed what follows them.
  std::memcpy(info.PluginUniqueID, "FXMB", 4);
  std::memcpy(info.PluginName, "Misbehaving", 11);
  info.PluginType = FF_EFFECT;
  return info;
}

FFMixed Fail() { return FFMixedUInt(FF_FAIL); }
FFMixed Ok() { return FFMixedUInt(FF_SUCCESS); }

FFMixed Process(Instance& instance, const ProcessOpenGLStruct* record) {
  if (!record) return Fail();
  ++instance.frames;
  // Rounds to the nearest index: 2.9999 becomes 3, where a bare cast would give 2.
  const auto fault = static_cast<unsigned>(instance.fault + 0.5f);
  // frames counts from 1 and whatever the fault is, so choosing this one after the third frame has
  // no effect. It returns before the clear and leaves the framebuffer untouched; the fourth frame
  // draws again.
  if (fault == kFailFrame3 && instance.frames == 3) return Fail();

  // The clear colour is put back after use, so that with no fault chosen the drawing itself leaves
  // no changed state.
  GLfloat previous[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
  // Level scales all four channels, which keeps the colour premultiplied: at 0.5 alpha is 170 *
  // 0.5 / 255 = 0.333 and red 0.133, still 0.4 of alpha.
  const float k = instance.level / 255.0f;
  glClearColor(68.0f * k, 34.0f * k, 170.0f * k, 170.0f * k);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(previous[0], previous[1], previous[2], previous[3]);

  switch (fault) {
    case kBlend: glEnable(GL_BLEND); break;
    case kTexture:
      // Created on first use and kept for later frames; FF_DEINSTANTIATE_GL deletes it. Unit 0 is
      // made active again so that the binding on unit 3 is what remains.
      if (!instance.texture) glGenTextures(1, &instance.texture);
      glActiveTexture(GL_TEXTURE3);
      glBindTexture(GL_TEXTURE_2D, instance.texture);
      glActiveTexture(GL_TEXTURE0);
      break;
    case kActiveUnit: glActiveTexture(GL_TEXTURE2); break;
    case kViewport: glViewport(0, 0, 1, 1); break;
    case kFramebuffer: glBindFramebuffer(GL_FRAMEBUFFER, 0); break;
    case kColourMask: glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); break;
    // An enum that is no capability raises GL_INVALID_ENUM, and the error stays pending for the
    // host to read.
    case kGLError: glEnable(0x1234); break;
    case kHiddenGLError:
      glEnable(0x1234);
      glGetError();
      break;
    default: break;
  }
  return Ok();
}

const char* ParamName(FFUInt32 index) { return index == kFaultParam ? "Fault" : "Output_Level"; }

}  // namespace

// Accepts the host's callback and drops it; this plugin logs nothing.
EXPORT void SetLogCallback(void (*)(const char*)) {}

EXPORT FFMixed plugMain(FFUInt32 code, FFMixed input, void* handle) {
  // Static because the host receives pointers to these records, which must outlive the call.
  static const PluginInfoStruct info = MakeInfo();
  static const PluginExtendedInfoStruct extended{1, 0, "", "", 0, nullptr};
  switch (code) {
    case FF_GET_INFO: return FFMixedPointer(&info);
    case FF_GET_EXTENDED_INFO: return FFMixedPointer(&extended);
    case FF_INITIALISE_V2:
    case FF_DEINITIALISE: return Ok();
    case FF_GET_NUM_PARAMETERS: return FFMixedUInt(kParamCount);
    case FF_GET_PARAMETER_NAME:
      return input.UIntValue < kParamCount ? FFMixedPointer(ParamName(input.UIntValue)) : Fail();
    case FF_GET_PARAMETER_TYPE:
      if (input.UIntValue >= kParamCount) return Fail();
      return FFMixedUInt(input.UIntValue == kFaultParam ? FF_TYPE_OPTION : FF_TYPE_STANDARD);
    case FF_GET_PARAMETER_DEFAULT:
      if (input.UIntValue >= kParamCount) return Fail();
      // Floats travel as their bit pattern in the integer field, so a plain conversion to unsigned
      // would give the host a wrong value.
      return FFMixedUInt(FloatBits(input.UIntValue == kFaultParam ? 0.0f : 1.0f));
    case FF_GET_RANGE: {
      auto* range = static_cast<GetRangeStruct*>(input.PointerValue);
      if (!range || range->parameterNumber >= kParamCount) return Fail();
      range->range.min = 0.0f;
      // With ten faults the maximum is 9, the index of the last one.
      range->range.max = range->parameterNumber == kFaultParam ? static_cast<float>(kFaultCount - 1) : 1.0f;
      return Ok();
    }
    case FF_GET_NUM_PARAMETER_ELEMENTS:
      return input.UIntValue == kFaultParam ? FFMixedUInt(kFaultCount) : Fail();
    case FF_GET_PARAMETER_ELEMENT_NAME: {
      auto* request = static_cast<GetParameterElementNameStruct*>(input.PointerValue);
      if (!request || request->ParameterNumber != kFaultParam || request->ElementNumber >= kFaultCount)
        return Fail();
      return FFMixedPointer(kFaultNames[request->ElementNumber]);
    }
    case FF_GET_PARAMETER_ELEMENT_VALUE: {
      auto* request = static_cast<GetParameterElementValueStruct*>(input.PointerValue);
      if (!request || request->ParameterNumber != kFaultParam || request->ElementNumber >= kFaultCount)
        return Fail();
      // An element's value is its own index, which is what lets Process turn the parameter back
      // into a Fault.
      return FFMixedUInt(FloatBits(static_cast<float>(request->ElementNumber)));
    }
    case FF_GET_PLUGIN_CAPS:
      // Minimum and maximum are both 1, so the effect takes exactly one input; other capabilities
      // are denied.
      return FFMixedUInt(
          input.UIntValue == FF_CAP_MINIMUM_INPUT_FRAMES || input.UIntValue == FF_CAP_MAXIMUM_INPUT_FRAMES ? 1u
                                                                                                          : FF_FALSE);
    case FF_INSTANTIATE_GL: {
      if (!input.PointerValue) return Fail();
      auto* instance = new Instance();
      Live().insert(instance);
      return FFMixedPointer(instance);
    }
    default: break;
  }

  // From here on a live instance is required, so an unknown code without one fails here too.
  Instance* instance = Find(handle);
  if (!instance) return Fail();
  switch (code) {
    case FF_DEINSTANTIATE_GL:
      // Needs the GL context current. The handle leaves the set before the delete, so later calls
      // with it fail in Find.
      if (instance->texture) glDeleteTextures(1, &instance->texture);
      Live().erase(instance);
      delete instance;
      return Ok();
    case FF_SET_PARAMETER: {
      auto* request = static_cast<SetParameterStruct*>(input.PointerValue);
      if (!request || request->ParameterNumber >= kParamCount) return Fail();
      // Stored as sent, without clamping; a fault number past the list reaches the default case in
      // Process and does nothing.
      const float value = FloatFromBits(request->NewParameterValue.UIntValue);
      (request->ParameterNumber == kFaultParam ? instance->fault : instance->level) = value;
      return Ok();
    }
    case FF_GET_PARAMETER:
      if (input.UIntValue >= kParamCount) return Fail();
      return FFMixedUInt(FloatBits(input.UIntValue == kFaultParam ? instance->fault : instance->level));
    case FF_GET_PARAMETER_DISPLAY_NAME: {
      auto* request = static_cast<GetStringStruct*>(input.PointerValue);
      if (!request || request->parameterNumber >= kParamCount || !request->stringBuffer.address ||
          request->stringBuffer.maxToWrite == 0)
        return Fail();
      const char* display = request->parameterNumber == kFaultParam ? "Fault" : "Output Level";
      std::strncpy(request->stringBuffer.address, display, request->stringBuffer.maxToWrite);
      return Ok();
    }
    // The time and beat data are not kept: a frame depends only on the parameters and the frame
    // count.
    case FF_SET_TIME:
    case FF_SET_BEAT_INFO: return input.PointerValue ? Ok() : Fail();
    case FF_RESIZE:
    case FF_CONNECT:
    case FF_DISCONNECT: return Ok();
    case FF_GET_INPUT_STATUS: return FFMixedUInt(input.UIntValue == 0 ? 1u : FF_FAIL);
    case FF_PROCESS_OPENGL: return Process(*instance, static_cast<const ProcessOpenGLStruct*>(input.PointerValue));
    default: return Fail();
  }
}
