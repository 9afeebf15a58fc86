/*
 * Drives one plugin instance through its life against an offscreen RGBA8 framebuffer. Start builds
 * the GL objects, the instance and the parameter table; Set, SetClock and Process then send their
 * plugin calls through Checked, which compares the GL state before and after. RenderFrame chains
 * clock, process and readback into one frame, and needs an earlier SetInput. Stop is the shared
 * way back to the empty state, used by failed starts, by Finish and by the destructor.
 */
#include "host/FrameDriver.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/TextHelpers.h"
#include "host/GLState.h"
#include "host/ParamAssignment.h"

namespace fxhost {

namespace {

std::string Hex(unsigned value) {
  char text[16];
  // Pads to four digits, the usual way to write GL enums: 1282 becomes 0x0502.
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

}  // namespace

FrameClock FrameClock::At(double t, float bpm) {
  FrameClock clock;
  clock.time = t;
  clock.bpm = bpm;
  // A bar of four beats lasts 240 / bpm seconds: t = 3 at 120 bpm is 1.5 bars, phase 0.5. Since
  // floor rounds down, t = -0.5 gives -0.25 bars and phase 0.75.
  const double bars = t * static_cast<double>(bpm) / 240.0;
  clock.barPhase = static_cast<float>(bars - std::floor(bars));
  // Narrowing to float can round a double just below 1 up to 1.0f; wrapping to 0 keeps the phase
  // under 1.
  if (clock.barPhase >= 1.0f) clock.barPhase = 0.0f;
  return clock;
}

FrameDriver::FrameDriver(PluginLoader& plugin) : plugin_(plugin) {}

FrameDriver::~FrameDriver() { Stop(); }

// Starts from scratch: an earlier instance, its parameter values and the input texture are gone
// afterwards, so callers set them again; the clear colour survives. Once GL objects exist, a
// failure goes through Stop, which leaves Started() false.
bool FrameDriver::Start(unsigned width, unsigned height, std::string* error) {
  Stop();
  if (width == 0 || height == 0) return Fail(error, "the output size must not be zero");
  if (!plugin_.IsLoaded()) return Fail(error, "no plugin loaded");
  if (!plugin_.IsInitialised() && !plugin_.Initialise())
    return Fail(error, "the plugin refused to initialise (code 34)");

  width_ = width;
  height_ = height;
  viewport_[0] = 0;
  viewport_[1] = 0;
  viewport_[2] = static_cast<int>(width);
  viewport_[3] = static_cast<int>(height);

  // Drains errors left by earlier GL code, so that the glGetError test below speaks for this
  // setup.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint colour = 0, framebuffer = 0;
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  // The default minifying filter expects mipmaps, and this texture has only level 0.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Stored before the test, so that Stop can delete both objects when it fails.
  colour_ = colour;
  framebuffer_ = framebuffer;
  if (status != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
    Stop();
    return Fail(error, "cannot create the " + std::to_string(width) + "x" + std::to_string(height) +
                           " host framebuffer (status " + Hex(status) + ")");
  }

  const FFGLViewportStruct viewport{0, 0, width, height};
  void* instance = nullptr;
  if (!Checked("instantiate (code 18)", [&] { instance = plugin_.Instantiate(viewport); }, error)) {
    // Checked can fail although the plugin did return an instance. instance_ is still null then,
    // so Stop would not release this one.
    if (instance) plugin_.Deinstantiate(instance);
    Stop();
    return false;
  }
  if (!instance) {
    Stop();
    return Fail(error, "the plugin refused to instantiate at " + std::to_string(width) + "x" +
                           std::to_string(height) + " (code 18 failed)");
  }
  instance_ = instance;

  // Two failures are kept apart: Checked returns false for changed GL state or a GL error, while
  // `described` is the answer of DescribeParameters itself, with its own reason.
  bool described = false;
  std::string reason;
  if (!Checked("reading the parameter table",
               [&] { described = DescribeParameters(plugin_, instance_, params_, &reason); }, error)) {
    Stop();
    return false;
  }
  if (!described) {
    Stop();
    return Fail(error, reason);
  }
  return true;
}

bool FrameDriver::Finish(std::string* error) {
  bool clean = true;
  if (instance_) {
    bool released = false;
    clean = Checked("deinstantiate (code 19)", [&] { released = plugin_.Deinstantiate(instance_); }, error);
    // Cleared so that the Stop below deletes the GL objects without deinstantiating a second time.
    instance_ = nullptr;
    // A failed check has already written its reason, so the refusal is reported only when the
    // check passed.
    if (clean && !released) clean = Fail(error, "the plugin refused to deinstantiate (code 19)");
  }
  Stop();
  return clean;
}

void FrameDriver::Stop() {
  // With the plugin unloaded there is no code left to call, so the handle is just forgotten.
  // Otherwise the call gets the same handed-over state as a checked one.
  if (instance_ && plugin_.IsLoaded()) {
    HandOverHostState(framebuffer_, viewport_);
    plugin_.Deinstantiate(instance_);
  }
  instance_ = nullptr;
  params_.clear();
  // A driver that holds nothing makes no GL call here, which covers a second Stop and the
  // destructor after Finish.
  if (framebuffer_ || colour_ || inputTexture_) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLuint framebuffer = framebuffer_, colour = colour_, input = inputTexture_;
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (colour) glDeleteTextures(1, &colour);
    if (input) glDeleteTextures(1, &input);
  }
  framebuffer_ = colour_ = inputTexture_ = 0;
  // Zero sizes make the next SetInput allocate storage for its new texture instead of updating it
  // in place.
  inputAllocatedWidth_ = inputAllocatedHeight_ = 0;
  inputRecord_ = FFGLTextureStruct{0, 0, 0, 0, 0};
  width_ = height_ = 0;
}

bool FrameDriver::Set(const std::string& assignment, std::string* error) {
  ParamAssignment resolved;
  // Names resolve against the table that Start read; text that does not resolve is not sent to the
  // plugin.
  if (!ResolveAssignment(params_, assignment, resolved, error)) return false;
  return SetParameter(resolved.index, resolved.value, error);
}

bool FrameDriver::Set(const std::string& name, const std::string& value, std::string* error) {
  ParamAssignment resolved;
  if (!ResolveAssignment(params_, name, value, resolved, error)) return false;
  return SetParameter(resolved.index, resolved.value, error);
}

bool FrameDriver::SetParameter(FFUInt32 index, float value, std::string* error) {
  if (!instance_) return Fail(error, "no instance");
  bool accepted = false;
  const std::string what = "set parameter " + std::to_string(index) + " (code 8)";
  // A plugin that takes the value but disturbs the GL state still counts as failed, although the
  // value has been delivered.
  if (!Checked(what, [&] { accepted = plugin_.SetParameter(instance_, index, value); }, error)) return false;
  if (!accepted) return Fail(error, "the plugin refused " + what);
  return true;
}

bool FrameDriver::SetParameters(const std::vector<ParamAssignment>& assignments, std::string* error) {
  // Assignments sent before the failing one are not undone. An empty list succeeds, even without
  // an instance.
  for (const ParamAssignment& assignment : assignments)
    if (!SetParameter(assignment.index, assignment.value, error)) return false;
  return true;
}

bool FrameDriver::SetInput(const Image& picture, std::string* error) {
  // With the texture exactly as large as the picture nothing is hidden, so the fill colour goes
  // unused.
  return SetInput(picture, picture.width, picture.height, Rgba8{}, error);
}

// A 640x360 picture in a 1024x512 texture leaves 384 columns on the right and 152 rows at the top
// to the fill. inputRecord_ carries both sizes, so the plugin can work out which part holds the
// picture.
bool FrameDriver::SetInput(const Image& picture, unsigned hardwareWidth, unsigned hardwareHeight,
                           Rgba8 hiddenFill, std::string* error) {
  if (picture.Empty()) return Fail(error, "the input picture is empty");
  if (hardwareWidth < picture.width || hardwareHeight < picture.height)
    return Fail(error, "the input texture cannot be smaller than its picture");

  // The whole allocation: the picture in the bottom-left corner, the fill elsewhere.
  Image upload = picture;
  if (hardwareWidth != picture.width || hardwareHeight != picture.height) {
    upload = Image(hardwareWidth, hardwareHeight, hiddenFill);
    // Copied row by row because the two images differ in width or height; a pixel is 4 bytes.
    for (unsigned y = 0; y < picture.height; ++y)
      std::copy(picture.Row(y), picture.Row(y) + static_cast<size_t>(picture.width) * 4, upload.Row(y));
  }

  GLuint texture = inputTexture_;
  if (!texture) {
    glGenTextures(1, &texture);
    // Kept at once, so that Stop deletes the texture even if the upload fails. Later calls reuse
    // the same name.
    inputTexture_ = texture;
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // New storage is needed only when the size changes. Otherwise the texels are replaced in place,
  // and the filters and clamping set at the first allocation stay with the texture.
  if (inputAllocatedWidth_ != hardwareWidth || inputAllocatedHeight_ != hardwareHeight) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(hardwareWidth),
                 static_cast<GLsizei>(hardwareHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, upload.pixels.data());
    inputAllocatedWidth_ = hardwareWidth;
    inputAllocatedHeight_ = hardwareHeight;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(hardwareWidth),
                    static_cast<GLsizei>(hardwareHeight), GL_RGBA, GL_UNSIGNED_BYTE, upload.pixels.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  const GLenum glError = glGetError();
  if (glError != GL_NO_ERROR) return Fail(error, "cannot upload the input texture (GL error " + Hex(glError) + ")");
  inputRecord_ = FFGLTextureStruct{picture.width, picture.height, hardwareWidth, hardwareHeight, texture};
  return true;
}

void FrameDriver::SetClearColour(float r, float g, float b, float a) {
  clear_[0] = r;
  clear_[1] = g;
  clear_[2] = b;
  clear_[3] = a;
}

// Changes what later plugin calls are handed, not the size of the framebuffer or of ReadOutput.
// Start puts it back to the full output.
void FrameDriver::SetViewport(int x, int y, int width, int height) {
  viewport_[0] = x;
  viewport_[1] = y;
  viewport_[2] = width;
  viewport_[3] = height;
}

bool FrameDriver::SetClock(const FrameClock& clock, std::string* error) {
  if (!instance_) return Fail(error, "no instance");
  bool accepted = false;
  if (!Checked("set beat info (code 38)",
               [&] { accepted = plugin_.SetBeatInfo(instance_, clock.bpm, clock.barPhase); }, error))
    return false;
  if (!accepted) return Fail(error, "the plugin refused set beat info (code 38)");
  // The beat info has gone out by now and is not taken back if this call fails.
  if (!Checked("set time (code 20)", [&] { accepted = plugin_.SetTime(instance_, clock.time); }, error))
    return false;
  if (!accepted) return Fail(error, "the plugin refused set time (code 20)");
  return true;
}

void FrameDriver::ClearHostFramebuffer() {
  // The whole framebuffer, whatever the viewport handed over.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  // glClear obeys the scissor box and the colour mask but not the viewport, so these two must be
  // opened up first.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(clear_[0], clear_[1], clear_[2], clear_[3]);
  glClear(GL_COLOR_BUFFER_BIT);
}

bool FrameDriver::Process(ProcessOpenGLStruct& record, FFUInt32* result, std::string* error) {
  // This early return leaves *result untouched.
  if (!instance_) return Fail(error, "no instance");
  // Done before Checked captures the state, so the clear's own GL changes are not blamed on the
  // plugin.
  ClearHostFramebuffer();
  FFUInt32 answer = FF_FAIL;
  const bool clean = Checked("process (code 17)", [&] {
    answer = plugin_.CallPointer(FF_PROCESS_OPENGL, &record, instance_).UIntValue;
  }, error);
  // Passed on even when the check failed. A plugin that answers FF_FAIL but keeps the state intact
  // still yields true, so callers must look at *result, as RenderFrame does.
  if (result) *result = answer;
  return clean;
}

bool FrameDriver::Process(FFUInt32* result, std::string* error) {
  if (!inputTexture_) return Fail(error, "no input picture set");
  // A copy, so a plugin that writes to its input struct does not alter inputRecord_. The struct,
  // the array and the record are locals, so these pointers hold only during the call.
  FFGLTextureStruct input = inputRecord_;
  FFGLTextureStruct* inputs[] = {&input};
  ProcessOpenGLStruct record{1, inputs, framebuffer_};
  return Process(record, result, error);
}

Image FrameDriver::ReadOutput() const {
  Image image(width_, height_);
  if (image.Empty()) return image;
  GLint previous = 0;
  // Only the read binding is switched, and it is put back below, so the caller's draw framebuffer
  // stays bound.
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_RGBA, GL_UNSIGNED_BYTE,
               image.pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  return image;
}

bool FrameDriver::RenderFrame(const FrameClock& clock, Image& output, std::string* error) {
  if (!SetClock(clock, error)) return false;
  FFUInt32 result = FF_FAIL;
  if (!Process(&result, error)) return false;
  if (result != FF_SUCCESS) return Fail(error, "process (code 17) returned FF_FAIL");
  // Assigned only after a successful frame; on failure the caller's image keeps its old content.
  output = ReadOutput();
  return true;
}

// The plugin's own answer is not judged here: callers catch it in a variable captured by `call`
// and test it after this returns true.
bool FrameDriver::Checked(const std::string& what, const std::function<void()>& call, std::string* error) {
  HandOverHostState(framebuffer_, viewport_);
  // Errors already pending are dropped, so that one found after the call counts against it.
  while (glGetError() != GL_NO_ERROR) {
  }
  // Captured after the hand-over, so the comparison is with the state the plugin was really given.
  const GLState before = GLState::Capture();
  call();
  const GLState after = GLState::Capture();
  const GLenum glError = glGetError();
  const std::string changes = DescribeGLStateDifferences(before, after);
  // State changes come first: when there is a GL error as well, only the changes are reported.
  if (!changes.empty()) return Fail(error, "the plugin changed the host's GL state in " + what + ":" + changes);
  if (glError != GL_NO_ERROR) return Fail(error, "the plugin left GL error " + Hex(glError) + " behind in " + what);
  return true;
}

}  // namespace fxhost
