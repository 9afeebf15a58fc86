// person_mask: runs the plugin's own person network and mask refinement (the
// same classes, on a headless GL context) on pictures, and writes for each
//   OUTDIR/<stem>.png          the network's probability as 8-bit grey at the
//                              picture's size (bilinear, half-pixel centres,
//                              no refinement: at the tensor's size, the raw output)
//   OUTDIR/<stem>-refined.png  the refined mask the effect reads, at its own
//                              size, with the people followed as in the plugin:
//                              a still picture runs as a one-second still clip
//                              (--fps frames) and the last frame's mask is written
// and prints each picture's time (the last frame's). With --sequence the
// pictures are the consecutive frames of one clip, in the order given: the
// tracking carries from each to the next and each frame's masks are written.
// Exit statuses as fxhost's.
//   person_mask [--model landscape|general] [--sequence] [--fps N] -o OUTDIR IMAGE...
#include <CLI/CLI.hpp>
#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/PictureTexture.h"
#include "commands/ExitCodes.h"
#include "common/Image.h"
#include "gpu/Pass.h"
#include "host/GLContext.h"
#include "kit/HostLog.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "person/model/EmbeddedModels.h"
#include "person/PersonStage.h"
#include "platform/GLLoader.h"

namespace embedded {
// The array is declared without a bound, so sizeof cannot give its length here and the size
// travels as a second symbol.
extern const unsigned char kPersonGeneralModel[];
extern const size_t kPersonGeneralModelSize;
}  // namespace embedded

namespace {

using Clock = std::chrono::steady_clock;

// The newest log line, overwritten on every callback. main reads it to stop waiting when the
// network is refused and to say why the stage never became ready.
std::string lastLogLine;
void KeepLog(const char* line) {
  lastLogLine = line;
  std::fprintf(stderr, "[plugin] %s\n", line);
}

// The red channel of a texture as an opaque grey picture (bottom-up, as GL stores it).
fxhost::Image GreyFromRed(GLuint texture, int width, int height) {
  // Widening to size_t first keeps the product out of int arithmetic. glGetTexImage takes no
  // buffer size and writes the whole level, so width and height must be the texture's real size.
  std::vector<float> texels(static_cast<size_t>(width) * height * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  fxhost::Image image(static_cast<unsigned>(width), static_cast<unsigned>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float v = texels[(static_cast<size_t>(y) * width + x) * 4];
      // Float texels may lie outside 0..1, and converting such a value to a byte unclamped would
      // not give a usable grey. 0.5 becomes 127.5 and rounds to 128; 1.2 is clamped and gives 255.
      const auto grey = static_cast<std::uint8_t>(std::lround(255.0f * std::min(1.0f, std::max(0.0f, v))));
      image.Set(static_cast<unsigned>(x), static_cast<unsigned>(y), {grey, grey, grey, 255});
    }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"person_mask: the plugin's person network and mask refinement on pictures"};
  std::string model = "landscape";
  std::string outDir;
  std::vector<std::string> pictures;
  app.add_option("--model", model, "The model: landscape (256x144, the plugin's) or general (256x256)")
      ->check(CLI::IsMember({"landscape", "general"}));
  bool sequence = false;
  int fps = 24;
  app.add_flag("--sequence", sequence, "The pictures are consecutive frames of one clip");
  app.add_option("--fps", fps, "Frames a second: a still picture runs as a clip of one second")
      ->check(CLI::Range(1, 240));
  app.add_option("-o,--output", outDir, "The folder for the masks (made when missing)")->required();
  app.add_option("IMAGE", pictures, "Pictures (PNG, JPEG, ...)")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return fxhost::ExitStatusForParseError(app.exit(error));
  }

  std::error_code made;
  std::filesystem::create_directories(outDir, made);
  if (made || !std::filesystem::is_directory(outDir)) {
    std::fprintf(stderr, "person_mask: cannot make the folder '%s'\n", outDir.c_str());
    return fxhost::kExitOutput;
  }
  std::string error;
  auto context = fxhost::GLContext::Create(&error);
  if (!context || !platform::StartGLLoader()) {
    std::fprintf(stderr, "person_mask: no OpenGL 4.1 context: %s\n", error.c_str());
    return fxhost::kExitFailed;
  }
  FFGLLog::SetLogCallback(KeepLog);
  ffglex::FFGLScreenQuad quad;
  if (!quad.Initialise()) return fxhost::kExitFailed;
  person::PersonStage stage;
  if (model == "general") stage.SetModel(embedded::kPersonGeneralModel, embedded::kPersonGeneralModelSize);
  stage.SetWaitForTracking(true);

  int status = fxhost::kExitSuccess;
  for (const std::string& path : pictures) {
    fxhost::Image picture;
    if (!fxhost::ReadImage(path, picture, &error)) {
      std::fprintf(stderr, "person_mask: %s\n", error.c_str());
      status = fxhost::kExitInput;
      continue;
    }
    const GLuint input = fxhost::NewPictureTexture(picture);
    const int width = static_cast<int>(picture.width), height = static_cast<int>(picture.height);
    // The build takes a frame per program; then the frame that is timed.
    for (int frame = 0; frame < 1000 && !stage.Ready(); ++frame) {
      stage.Run(input, 1.0f, 1.0f, width, height, quad);
      if (lastLogLine.rfind(person::kRefusedLine, 0) == 0) break;
    }
    if (!stage.Ready()) {
      glDeleteTextures(1, &input);
      std::fprintf(stderr, "person_mask: the network is not ready: %s\n", lastLogLine.c_str());
      return fxhost::kExitPlugin;
    }
    // A still picture: a still clip of one second, the tracking from nothing.
    // A clip's frame: one frame, the tracking carried on.
    if (!sequence) stage.ResetTracking();
    const int frames = sequence ? 1 : fps;
    GLuint mask = 0;
    double ms = 0;
    for (int frame = 0; frame < frames; ++frame) {
      glFinish();
      const Clock::time_point start = Clock::now();
      mask = stage.Run(input, 1.0f, 1.0f, width, height, quad);
      glFinish();
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    const person::Shape tensor = stage.Network().InputShape();
    ffglex::FFGLFBO probability;
    bool drawn = probability.Initialise(picture.width, picture.height, GL_RGBA16F) &&
                 const_cast<person::MaskRefinement&>(stage.Refinement())
                     .DrawUpsampled(stage.Network().Output(), tensor.width, tensor.height, probability, quad);
    const std::string stem = (std::filesystem::path(outDir) / std::filesystem::path(path).stem()).string();
    if (drawn) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      drawn = fxhost::WritePng(stem + ".png", GreyFromRed(probability.GetTextureHandle(), width, height), &error) &&
              fxhost::WritePng(stem + "-refined.png",
                               GreyFromRed(mask, stage.Refinement().Width(), stage.Refinement().Height()), &error);
      if (!drawn) {
        std::fprintf(stderr, "person_mask: %s\n", error.c_str());
        status = fxhost::kExitOutput;
      }
    } else {
      std::fprintf(stderr, "person_mask: %s: the probability could not be drawn\n", path.c_str());
      status = fxhost::kExitFailed;
    }
    probability.Release();
    glDeleteTextures(1, &input);
    if (drawn) std::printf("%s: %.1f ms (%dx%d, refined %dx%d)\n", path.c_str(), ms, width, height,
                           stage.Refinement().Width(), stage.Refinement().Height());
  }
  stage.Release();
  quad.Release();
  return status;
}
