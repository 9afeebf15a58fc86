#pragma once
// FrameDriver: one plugin instance driven frame by frame the way a host
// drives it. It owns the host framebuffer (an RGBA8 FBO of the output size)
// and the input texture, and per frame sets the beat information and the
// time, binds the host framebuffer with its viewport, calls process with one
// input and reads the pixels back.
//
// Every call into the plugin is checked: the driver hands over a clean host
// state (see HandOverHostState) and fails with a description of every change
// when the plugin does not hand it back unchanged, or leaves a GL error.
//
// A GL context must be current for everything but the accessors, and stay
// current until the driver is stopped or destroyed.
#include <functional>
#include <string>
#include <vector>

#include "common/Image.h"
#include "host/ParamAssignment.h"
#include "host/PluginDescription.h"
#include "host/PluginLoader.h"

namespace fxhost {

// What a host tells the plugin about time before a frame.
struct FrameClock {
  double time = 0.0;    // seconds
  float bpm = 120.0f;
  float barPhase = 0.0f;  // 0..1 through the bar

  // Time t at `bpm`, with four beats to the bar: barPhase = fract(t * bpm / 240).
  static FrameClock At(double t, float bpm = 120.0f);
};

class FrameDriver {
 public:
  explicit FrameDriver(PluginLoader& plugin);
  ~FrameDriver();
  FrameDriver(const FrameDriver&) = delete;
  FrameDriver& operator=(const FrameDriver&) = delete;

  // Creates the host framebuffer, initialises the plugin if nobody has, and
  // instantiates it for a width x height viewport; reads the parameter table
  // with display names. Returns false with the reason in *error.
  bool Start(unsigned width, unsigned height, std::string* error);
  // Deinstantiates the instance (checked like every call) and deletes the GL
  // objects. Returns false with the reason when deinstantiation failed or
  // did not hand the state back.
  bool Finish(std::string* error);
  // The same without checks, for clean-up; idempotent.
  void Stop();

  bool Started() const { return instance_ != nullptr; }
  unsigned Width() const { return width_; }
  unsigned Height() const { return height_; }
  void* Instance() const { return instance_; }
  const PluginLoader& Plugin() const { return plugin_; }
  unsigned HostFramebuffer() const { return framebuffer_; }
  unsigned InputTexture() const { return inputTexture_; }
  const std::vector<ParamDescription>& Parameters() const { return params_; }

  // Parameters: "NAME=VALUE" or name and value as ResolveAssignment reads them,
  // or an index and a value in the parameter's units.
  bool Set(const std::string& assignment, std::string* error);
  bool Set(const std::string& name, const std::string& value, std::string* error);
  bool SetParameter(FFUInt32 index, float value, std::string* error);
  // Resolved assignments, sent in order; stops at the first one that fails.
  bool SetParameters(const std::vector<ParamAssignment>& assignments, std::string* error);

  // The picture every following frame gets as its input (premultiplied,
  // bottom-up). The texture may be allocated larger than the picture, as
  // some hosts do; the hidden part is filled with `hiddenFill`.
  bool SetInput(const Image& picture, std::string* error);
  bool SetInput(const Image& picture, unsigned hardwareWidth, unsigned hardwareHeight, Rgba8 hiddenFill,
                std::string* error);
  // The texture record of the current input.
  FFGLTextureStruct InputRecord() const { return inputRecord_; }

  // The colour the host framebuffer is cleared to before each process call
  // (transparent black unless changed), so undrawn pixels can be told apart.
  void SetClearColour(float r, float g, float b, float a);
  // The viewport handed over (default: the whole framebuffer).
  void SetViewport(int x, int y, int width, int height);

  // Set beat info (code 38), then set time (code 20).
  bool SetClock(const FrameClock& clock, std::string* error);
  // Binds and clears the host framebuffer, sets the viewport and calls
  // process (code 17) with `record`, or with the current input when none is
  // given. The plugin's answer goes to *result. Returns false only when the
  // host's state was not handed back (or a GL error was left).
  bool Process(ProcessOpenGLStruct& record, FFUInt32* result, std::string* error);
  bool Process(FFUInt32* result, std::string* error);
  // The host framebuffer's pixels (premultiplied, bottom-up).
  Image ReadOutput() const;

  // A whole host frame: SetClock, Process with the current input (FF_FAIL is
  // an error), then ReadOutput into `output`.
  bool RenderFrame(const FrameClock& clock, Image& output, std::string* error);

 private:
  // Runs `call` with the host state handed over, then checks it came back.
  bool Checked(const std::string& what, const std::function<void()>& call, std::string* error);
  void ClearHostFramebuffer();

  PluginLoader& plugin_;
  void* instance_ = nullptr;
  unsigned width_ = 0, height_ = 0;
  unsigned framebuffer_ = 0, colour_ = 0, inputTexture_ = 0;
  unsigned inputAllocatedWidth_ = 0, inputAllocatedHeight_ = 0;
  FFGLTextureStruct inputRecord_{0, 0, 0, 0, 0};
  int viewport_[4] = {0, 0, 0, 0};
  float clear_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<ParamDescription> params_;
};

}  // namespace fxhost
