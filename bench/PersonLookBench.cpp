// Pictures of the person mask to look at, and the times of the passes around
// the network. Each picture is five panels side by side at the refined size
// (or a crop of it, enlarged): the input, the probability drawn bilinearly,
// the refined mask, and the input kept by each of the two masks.
//   person_look_bench OUT_DIR [--pictures DIR]
// Into OUT_DIR (made when missing) it writes:
//   person_synthetic.png, person_synthetic_zoom.png: a synthetic performer at
//     1920 x 1080 with a stand-in network a tensor texel off and blurred, and
//     how far each mask is from the figure's true outline (printed);
//   person_photo.png, person_photo_hair.png, person_photo_shoulder.png: the
//     astronaut photograph with a rough hand-made mask as the stand-in;
//   person_network_astronaut*.png, person_network_grace_hopper*.png: the
//     landscape network itself on the clips' first frames (1920 x 1080).
// Then it times one frame's passes at 480 x 270 from 1920 x 1080 with the
// stand-in probability (the tensor's red), each between glFinish calls, median
// of 20 after 2 to warm up: the input passes, the refinement, the plain
// upsampling. --pictures: the folder of the photographs (default: the source
// tree's tests/person/pictures).
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "BenchGL.h"
#include "PersonLooks.h"
#include "commands/bench/BenchStats.h"
#include "gpu/Pass.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "person/refine/MaskRefinement.h"
#include "person/refine/NetworkInput.h"
#include "person/PersonStage.h"

using namespace person_look;
using fxhost::Median;

namespace {

// The size of the performer and of the clips' frames; their refined masks
// are 480 x 270, which the crops of their pictures are placed on.
constexpr int kWidth = 1920, kHeight = 1080;

// Counts the pictures written and the steps that failed, saying why.
struct Outcome {
  int written = 0, failed = 0;
  void Write(const std::string& path, const Picture& input, const Look& look, Crop crop = {}) {
    std::string error;
    if (WriteLook(path, input, look.bilinear, look.refined, crop, &error)) {
      ++written;
    } else {
      Fail(error);
    }
  }
  void Fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    ++failed;
  }
};

// A rough hand-made mask of the astronaut: shapes placed by eye on the
// 512 x 512 original (top-down coordinates), scaled to the photo's width:
// ellipses for the head and the neck ring, a rounded rectangle for the
// shoulders and body; edges 3 texels of the original soft.
Picture AstronautMask(const Picture& photo) {
  const double scale = 512.0 / photo.width;
  return MaskPicture(photo.width, photo.height, [&](double px, double py) {
    const double x = px * scale, top = (photo.height - py) * scale;
    const double head = (std::hypot((x - 228) / 75, (top - 100) / 90) - 1) * 80;
    const double ring = (std::hypot((x - 208) / 97, (top - 215) / 75) - 1) * 85;
    const double cx = std::clamp(x, 92.0, 298.0), cy = std::clamp(top, 305.0, 600.0);
    const double body = std::hypot(x - cx, top - cy) - 70;
    return SmoothStep(3, -3, std::min({head, ring, body}));
  });
}

// A crop placed on the 480 x 480 mask of the 512 x 512 original, on a mask
// `width` texels wide.
Crop ScaledCrop(Crop crop, int width) {
  const double k = width / 480.0;
  auto scaled = [&](int v) { return static_cast<int>(std::lround(v * k)); };
  return {scaled(crop.x), scaled(crop.y), scaled(crop.width), scaled(crop.height), crop.zoom};
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, pictures = std::string(BLOOMVALE_SOURCE_DIR) + "/tests/person/pictures";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--pictures" && i + 1 < argc) {
      pictures = argv[++i];
    } else if (out.empty() && !arg.empty() && arg[0] != '-') {
      out = arg;
    } else {
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: person_look_bench OUT_DIR [--pictures DIR]\n");
    return 2;
  }
  std::error_code made;
  std::filesystem::create_directories(out, made);
  if (made) {
    std::fprintf(stderr, "cannot make %s: %s\n", out.c_str(), made.message().c_str());
    return 1;
  }

  const auto context = StartBenchGL();
  if (!context) return 1;
  std::string error;
  ffglex::FFGLScreenQuad quad;
  if (!quad.Initialise()) return 1;
  person::NetworkInput input;
  person::MaskRefinement refinement;
  ffglex::FFGLFBO upsampled;
  Outcome outcome;

  // The synthetic performer and the stand-in a tensor texel off.
  const Picture performer = SyntheticPerformer(kWidth, kHeight);
  Look synthetic;
  if (!RunStandIn(performer, OffsetFigureMask(kWidth, kHeight), input, refinement, upsampled, quad, &synthetic,
                  &error)) {
    std::fprintf(stderr, "the synthetic performer: %s\n", error.c_str());
    return 1;
  }
  outcome.Write(out + "/person_synthetic.png", performer, synthetic);
  outcome.Write(out + "/person_synthetic_zoom.png", performer, synthetic, {180, 160, 86, 64, 4});
  const SyntheticScore score = ScoreAgainstTheFigure(synthetic.bilinear, synthetic.refined, kWidth, kHeight);
  std::printf("synthetic performer: wrong side of 0.5: bilinear %d, refined %d; mean |mask - truth| %.4f, %.4f\n",
              score.bilinearWrong, score.refinedWrong, score.bilinearError, score.refinedError);

  // The astronaut with the rough mask as the stand-in.
  fxhost::Image photo;
  if (ReadPhoto(pictures, kAstronautClip.photo, photo, &error)) {
    const Picture real = PictureOf(photo);
    Look astronaut;
    if (RunStandIn(real, AstronautMask(real), input, refinement, upsampled, quad, &astronaut, &error)) {
      const int width = astronaut.refined.width;
      outcome.Write(out + "/person_photo.png", real, astronaut);
      outcome.Write(out + "/person_photo_hair.png", real, astronaut, ScaledCrop({140, 330, 180, 182, 2}, width));
      outcome.Write(out + "/person_photo_shoulder.png", real, astronaut, ScaledCrop({0, 150, 180, 220, 2}, width));
    } else {
      outcome.Fail("the astronaut: " + error);
    }
  } else {
    outcome.Fail(error);
  }

  // The landscape network on 16:9 frames of two photographs (the clips'
  // first frames), with 2x crops along the outline.
  struct PhotoLook {
    const ClipPath* clip;
    std::vector<std::pair<const char*, Crop>> crops;
  };
  const PhotoLook photos[] = {
      {&kAstronautClip, {{"_head", {120, 90, 200, 180, 2}}, {"_shoulder", {0, 0, 200, 160, 2}}}},
      {&kHopperClip, {{"_left", {60, 60, 200, 210, 2}}, {"_right", {250, 30, 200, 240, 2}}}},
  };
  person::PersonStage stage;
  FrameTexture frameTexture;
  for (const PhotoLook& look : photos) {
    fxhost::Image source;
    if (!ReadPhoto(pictures, look.clip->photo, source, &error)) {
      outcome.Fail(error);
      continue;
    }
    const fxhost::Image image = ClipFrame(source, *look.clip, 0, kWidth, kHeight);
    const GLuint mask = RunUntilReady(stage, frameTexture.Upload(image), kWidth, kHeight, quad);
    if (!stage.Ready()) {
      outcome.Fail(std::string("the person network did not get ready on ") + look.clip->photo);
      continue;
    }
    const person::MaskRefinement& refined = stage.Refinement();
    const person::Shape tensor = stage.Network().InputShape();
    Look network;
    network.refined = ReadPlane(mask, refined.Width(), refined.Height());
    network.bilinear = Upsampled(refinement, stage.Network().Output(), tensor.width, tensor.height, refined.Width(),
                                 refined.Height(), upsampled, quad);
    const Picture picture = PictureOf(image);
    const std::string file = look.clip->photo;
    const std::string stem = out + "/person_network_" + file.substr(0, file.find('.'));
    outcome.Write(stem + ".png", picture, network);
    for (const auto& [name, crop] : look.crops) outcome.Write(stem + name + ".png", picture, network, crop);
  }
  stage.Release();
  frameTexture.Release();

  // The passes of one frame, each between glFinish calls, and the whole frame.
  const GLuint frame = fxhost::NewPictureTexture(kWidth, kHeight, GL_RGBA8, GL_FLOAT, performer.texels.data());
  const person::RefinedSize size = person::RefinedMaskSize(kWidth, kHeight);
  upsampled.Release();
  if (!upsampled.Initialise(GLuint(size.width), GLuint(size.height), GL_RGBA16F)) return 1;
  const std::vector<std::string> names = StandInPassNames();
  std::vector<std::vector<double>> times(names.size());
  std::vector<double> frames;
  const int runs = 20, warmUp = 2;
  for (int i = 0; i < warmUp + runs; ++i) {
    FinishingTimer timer;
    SetPassObserver(&timer);
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    const bool ran = RunPassesWithStandIn(frame, kWidth, kHeight, input, refinement, upsampled, quad);
    glFinish();
    SetPassObserver(nullptr);
    if (!ran || timer.times.size() != names.size()) {
      std::fprintf(stderr, "the person passes did not run as they should\n");
      return 1;
    }
    if (i < warmUp) continue;
    frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    for (size_t p = 0; p < names.size(); ++p) times[p].push_back(timer.times[p]);
  }
  std::printf("person passes at %d x %d from %d x %d, median of %d runs:\n", size.width, size.height, kWidth, kHeight,
              runs);
  double refine = 0;
  for (size_t p = 0; p < names.size(); ++p) {
    std::printf("%-24s %7.2f ms\n", names[p].c_str(), Median(times[p]));
    if (p >= 2 && p < 2 + person::MaskRefinement::kPassCount) refine += Median(times[p]);
  }
  std::printf("%-24s %7.2f ms (sum of the medians of its passes)\n", "refinement", refine);
  std::printf("%-24s %7.2f ms\n", "whole frame", Median(frames));

  glDeleteTextures(1, &frame);
  upsampled.Release();
  refinement.Release();
  input.Release();
  quad.Release();
  std::printf("%d pictures in %s\n", outcome.written, out.c_str());
  return outcome.failed == 0 ? 0 : 1;
}
