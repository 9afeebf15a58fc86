// Times the person mask's refinement on the GPU, pass by pass, with the
// network's input passes before it, at input sizes from 1920 x 1080 up: the
// built-in performer at each size goes through the input passes and the
// network (as PersonStage runs them), then the input passes and the
// refinement run again and again. Each pass is bracketed by glFinish (median
// of the runs), and the input passes, the network (every fourth run) and the
// whole refinement are each timed on their own between two glFinish calls
// (median).
//   person_refine_bench [--runs N] [--width W]... [--size WxH]... [--radius R]
// --width: refined widths to compare (default: the plugin's); --size: input
// sizes (default 640x360, 1920x1080 and 3840x2160); --radius: the filter's
// radius. Last, per input size, the whole stage (input passes, network,
// refinement, as a frame runs them) between two glFinish calls, median of at
// least 30 runs.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/PictureTexture.h"
#include "BenchGL.h"
#include "commands/bench/BenchStats.h"
#include "gpu/Pass.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "media/Performer.h"
#include "person/model/EmbeddedModels.h"
#include "person/gpu/DriverProbes.h"
#include "person/refine/MaskRefinement.h"
#include "person/refine/NetworkInput.h"
#include "person/gpu/NetworkPasses.h"

namespace {

using fxhost::Median;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// Times every draw between glFinish calls, in the order they come, with the size each drew.
class DrawClock : public PassObserver {
 public:
  void BeforePass(const PassTarget& target) override {
    glFinish();
    sizes.push_back({static_cast<int>(target.width), static_cast<int>(target.height)});
    started = Clock::now();
  }
  void AfterPass() override {
    glFinish();
    times.push_back(Ms(started));
  }
  void Clear() {
    times.clear();
    sizes.clear();
  }
  std::vector<double> times;
  std::vector<std::pair<int, int>> sizes;

 private:
  Clock::time_point started;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 25;
  int radius = 0;
  std::vector<int> widths;
  std::vector<std::pair<int, int>> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--radius" && i + 1 < argc) {
      radius = std::atoi(argv[++i]);
    } else if (arg == "--width" && i + 1 < argc) {
      widths.push_back(std::atoi(argv[++i]));
    } else if (arg == "--size" && i + 1 < argc) {
      int w = 0, h = 0;
      if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
        std::fprintf(stderr, "--size takes WIDTHxHEIGHT\n");
        return 2;
      }
      sizes.push_back({w, h});
    } else {
      std::fprintf(stderr, "usage: person_refine_bench [--runs N] [--width W]... [--size WxH]... [--radius R]\n");
      return 2;
    }
  }
  if (widths.empty()) widths.push_back(person::GuidedFilterSettings{}.width);
  if (sizes.empty()) sizes = {{640, 360}, {1920, 1080}, {3840, 2160}};

  const auto context = StartBenchGL();
  if (!context) return 1;
  std::string error;
  ffglex::FFGLScreenQuad quad;
  if (!quad.Initialise()) return 1;
  person::Network layers;
  person::NetworkPasses network;
  if (!person::ReadNetwork(embedded::kPersonLandscapeModel, embedded::kPersonLandscapeModelSize, layers, error) ||
      !network.Prepare(std::move(layers), error)) {
    std::fprintf(stderr, "cannot read the model: %s\n", error.c_str());
    return 1;
  }
  const person::Shape tensor = network.InputShape();
  person::NetworkInput input;
  person::MaskRefinement refinement;
  const bool roundStores = person::TruncatesHalfFloatStores(quad);

  std::printf("person refinement, median of %d runs, each pass between glFinish calls\n", runs);
  for (const auto& [w, h] : sizes) {
    const fxhost::Image performer = fxhost::RenderPerformer(1.0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                                            fxhost::PerformerOptions::Walking(double(w) / h));
    const GLuint frame = fxhost::NewPictureTexture(performer);
    std::printf("\ninput %dx%d:\n", w, h);
    for (int width : widths) {
      person::GuidedFilterSettings settings = refinement.Settings();
      settings.width = width;
      if (radius > 0) settings.radius = radius;
      refinement.SetSettings(settings);
      const person::RefinedSize refined = refinement.SizeFor(w, h);
      auto runInput = [&] {
        return input.Run(frame, 1.0f, 1.0f, w, h, refined.width, refined.height, tensor.width, tensor.height, quad);
      };
      if (!runInput()) return 1;
      while (network.State() == person::NetworkPasses::BuildState::kBuilding)
        network.BuildStep(input.Texture(), quad, roundStores);
      if (network.State() != person::NetworkPasses::BuildState::kReady) return 1;
      network.Run(input.Texture(), quad);
      auto runRefinement = [&] {
        return refinement.Run(network.Output(), input.Texture(), tensor.width, tensor.height, input.Reduced(),
                              refined.width, refined.height, quad);
      };
      if (!runRefinement()) {
        std::fprintf(stderr, "the refinement could not run\n");
        return 1;
      }
      // Each pass between glFinish calls; then the input passes, the network
      // and the refinement each on their own between two glFinish calls.
      DrawClock clock;
      std::vector<std::vector<double>> passMs;
      std::vector<double> inputMs, networkMs, refineMs;
      for (int r = 0; r < runs + 2; ++r) {
        clock.Clear();
        SetPassObserver(&clock);
        runInput();
        runRefinement();
        SetPassObserver(nullptr);
        glFinish();
        Clock::time_point start = Clock::now();
        runInput();
        glFinish();
        const double inputTime = Ms(start);
        start = Clock::now();
        if (r % 4 == 0) network.Run(input.Texture(), quad);  // the network, for scale, now and then
        glFinish();
        const double networkTime = Ms(start);
        start = Clock::now();
        runRefinement();
        glFinish();
        if (r < 2) continue;  // warming up
        inputMs.push_back(inputTime);
        if (r % 4 == 0) networkMs.push_back(networkTime);
        refineMs.push_back(Ms(start));
        passMs.resize(clock.times.size());
        for (size_t p = 0; p < clock.times.size(); ++p) passMs[p].push_back(clock.times[p]);
      }
      std::printf("refined %dx%d (radius %d, epsilon %g); network %.2f ms\n", refinement.Width(), refinement.Height(),
                  refinement.Settings().radius, static_cast<double>(refinement.Settings().epsilon), Median(networkMs));
      double inputSum = 0, refineSum = 0;
      for (size_t p = 0; p < passMs.size(); ++p) {
        const double ms = Median(passMs[p]);
        const bool inputPass = p < 2;
        (inputPass ? inputSum : refineSum) += ms;
        const char* name = inputPass ? (p == 0 ? "input: reduce" : "input: tensor")
                                     : person::MaskRefinement::PassName(static_cast<int>(p) - 2);
        std::printf("  %-28s %4dx%-4d %7.3f ms\n", name, clock.sizes[p].first, clock.sizes[p].second, ms);
      }
      std::printf("  %-38s %7.3f ms (passes), %7.3f ms (whole, median)\n", "input passes", inputSum, Median(inputMs));
      std::printf("  %-38s %7.3f ms (passes), %7.3f ms (whole, median)\n", "refinement", refineSum, Median(refineMs));
      std::printf("  %-38s %7.3f ms (the person stage less the network)\n", "input passes and refinement",
                  Median(inputMs) + Median(refineMs));
      // The whole stage as a frame runs it: input passes, network, refinement.
      std::vector<double> stageMs;
      const int stageRuns = std::max(runs, 30);
      for (int r = 0; r < stageRuns; ++r) {
        glFinish();
        const Clock::time_point start = Clock::now();
        runInput();
        network.Run(input.Texture(), quad);
        runRefinement();
        glFinish();
        stageMs.push_back(Ms(start));
      }
      std::printf("  %-38s %7.3f ms (median of %d, min %.3f)\n", "the whole person stage", Median(stageMs), stageRuns,
                  *std::min_element(stageMs.begin(), stageMs.end()));
    }
    glDeleteTextures(1, &frame);
  }
  refinement.Release();
  network.Release();
  input.Release();
  quad.Release();
  return 0;
}
