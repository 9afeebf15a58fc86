// Times the person network on the GPU: the programs' build (each BuildStep,
// as a frame would take it), whole inferences (bracketed by glFinish, median),
// and every pass on its own, summed per output size, with what each pass
// reads and multiplies (for working out the cost on other GPUs).
//   person_network_bench [MODEL.tflite] [--runs N] [--flat-max TEXELS] [--batch N]...
// Without a model file it times the model the plugin embeds. Run with
// MESA_SHADER_CACHE_DISABLE=true for cold builds. Each --batch also times
// whole inferences of that many pictures at once (one chain of draws), side
// by side with the single picture's.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "BenchGL.h"
#include "commands/bench/BenchStats.h"
#include "gpu/Pass.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "media/Performer.h"
#include "person/model/EmbeddedModels.h"
#include "person/gpu/DriverProbes.h"
#include "person/gpu/NetworkPasses.h"

namespace {

using fxhost::Median;
using Clock = std::chrono::steady_clock;

// Covers GL work only when glFinish comes right before the call; otherwise it measures just the
// time to issue the commands.
double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// Times every draw; the network's draws arrive in its own order.
class DrawClock : public PassObserver {
 public:
  void BeforePass(const PassTarget&) override {
    // Finishes the earlier draws first, so that their remaining work does not count for this one.
    glFinish();
    started = Clock::now();
  }
  void AfterPass() override {
    glFinish();
    // Appended and never cleared, so several runs lie one after the other; main finds the draw
    // again from the index modulo the draws of a run.
    times.push_back(Ms(started));
  }
  std::vector<double> times;

 private:
  Clock::time_point started;
};

// The switch has no default, so a compiler can warn when a new kind is missing here. The copy kind
// leaves the switch and takes the name at the end.
const char* KindName(person::PassKind kind) {
  switch (kind) {
    case person::PassKind::kConv: return "conv";
    case person::PassKind::kDepthwise: return "depthwise";
    case person::PassKind::kTransposeConv: return "transposed";
    case person::PassKind::kRowSum: return "row sums";
    case person::PassKind::kSqueezeExcite: return "squeeze-ex";
    case person::PassKind::kCopy: break;
  }
  return "copy";
}

// Texel reads and multiply-adds of one pass (per the shader's loops).
void PassWork(const person::Pass& pass, const person::PassPlan& plan, double& reads, double& multiplyAdds) {
  // An estimate from the plan alone, without touching the GL. Both results are set to 0 first,
  // since row sums and copies leave the multiply-adds as they are.
  const person::Shape out = plan.values[static_cast<size_t>(pass.output)];
  const double texels = static_cast<double>(out.height) * out.width;
  const double outSlices = out.Slices();
  const double inSlices = pass.read.shape.Slices();
  // Texels fetched for one logical read: one for the first source, one more for a gate, and one
  // more for a second source, or four when that one is resized. Resizing the whole read takes four
  // times as many, and a mean multiplies by the height of the first source. A gate and a resized
  // second source under a resized read make (1 + 1 + 4) * 4 = 24.
  const double perRead = (1.0 + (pass.read.gate >= 0) + (pass.read.b >= 0) * (pass.read.bResize ? 4.0 : 1.0)) *
                        (pass.read.resize ? 4.0 : 1.0) *
                        (pass.read.meanCount > 0.0f ? plan.values[static_cast<size_t>(pass.read.a)].height : 1.0);
  // Passes without a layer have no kernel and count as a single tap.
  const double taps = pass.layer ? pass.layer->kernelH * pass.layer->kernelW : 1.0;
  reads = 0;
  multiplyAdds = 0;
  switch (pass.kind) {
    case person::PassKind::kConv:
      // Up to 8 output slices the input is counted once; beyond that the reads grow in proportion,
      // so 12 slices count it 1.5 times.
      reads = texels * inSlices * taps * perRead * std::max(1.0, outSlices / 8.0);
      multiplyAdds = texels * outSlices * inSlices * taps * 16.0;
      break;
    case person::PassKind::kTransposeConv:
      reads = texels * inSlices * perRead;
      multiplyAdds = texels * outSlices * inSlices * 16.0;
      break;
    case person::PassKind::kDepthwise:
      // Each output slice reads only its own input slice, so the input slices do not multiply the
      // cost as they do for a full convolution.
      reads = texels * outSlices * taps * perRead;
      multiplyAdds = texels * outSlices * taps * 4.0;
      break;
    case person::PassKind::kSqueezeExcite: {
      // Whole-number division rounding up to groups of four: 10 biases make 3 groups. The output
      // texels do not enter this case, apart from the residual below.
      const double hidden = (pass.squeeze->bias.size() + 3) / 4;
      reads = outSlices * inSlices * perRead;
      multiplyAdds = outSlices * (hidden * inSlices + hidden) * 16.0;
      break;
    }
    case person::PassKind::kRowSum:
      // The cost follows the size of the input, as every row is summed over its full width, and
      // not the size of the output.
      reads = outSlices * pass.read.shape.height * pass.read.shape.width * perRead;
      break;
    case person::PassKind::kCopy:
      reads = texels * outSlices * perRead;
      break;
  }
  // A residual adds one read for each texel and slice of the output; the comparison counts as 1 or
  // 0.
  reads += texels * outSlices * (pass.residual >= 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string modelFile;
  int runs = 30;
  int flatMaxTexels = person::kFlatMaxTexels;
  bool flatDepthwise = true;
  std::vector<int> batches;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (arg == "--flat-max" && i + 1 < argc) flatMaxTexels = std::atoi(argv[++i]);
    else if (arg == "--no-flat-depthwise") flatDepthwise = false;
    else if (arg == "--batch" && i + 1 < argc) batches.push_back(std::atoi(argv[++i]));
    else modelFile = arg;
  }
  // The embedded model is the default, replaced as a whole when a file is named. A file that
  // cannot be opened leaves the bytes empty, and ReadNetwork gets them like that.
  std::vector<uint8_t> bytes(embedded::kPersonLandscapeModel,
                             embedded::kPersonLandscapeModel + embedded::kPersonLandscapeModelSize);
  if (!modelFile.empty()) {
    std::ifstream file(modelFile, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), {});
  }
  std::string error;
  person::Network network;
  // Read before any GL is set up, so a bad model ends the run without needing a context.
  if (!person::ReadNetwork(bytes.data(), bytes.size(), network, error)) {
    std::fprintf(stderr, "cannot read the model: %s\n", error.c_str());
    return 1;
  }
  const auto context = StartBenchGL();
  if (!context) return 1;
  ffglex::FFGLScreenQuad quad;
  if (!quad.Initialise()) return 1;
  // A copy, taken now because the network is moved into the passes further down, while the shape
  // is needed until the end.
  const person::Shape input = network.values[static_cast<size_t>(network.input)];

  // The built-in performer at the tensor's size, as the network's input.
  const fxhost::Image frame = fxhost::RenderPerformer(1.0, static_cast<unsigned>(input.width),
                                                     static_cast<unsigned>(input.height),
                                                     fxhost::PerformerOptions::Walking(double(input.width) / input.height));
  std::vector<float> texels;
  for (int row = 0; row < input.height; ++row)
    for (int x = 0; x < input.width; ++x) {
      // Turns the picture upside down: with a height of 144, texture row 0 takes picture row 143.
      // The colours go from 0..255 to 0..1, and the fourth channel stays 0.
      const fxhost::Rgba8 c = frame.At(static_cast<unsigned>(x), static_cast<unsigned>(input.height - 1 - row));
      texels.insert(texels.end(), {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 0.0f});
    }
  GLuint picture = 0;
  glGenTextures(1, &picture);
  glBindTexture(GL_TEXTURE_2D, picture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, input.width, input.height, 0, GL_RGBA, GL_FLOAT, texels.data());
  // Each texel is one element of the tensor, so neighbours must not be blended; there are no
  // mipmaps either.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);

  person::NetworkPasses passes;
  passes.SetFlatMaxTexels(flatMaxTexels);
  passes.SetFlatDepthwise(flatDepthwise);
  // Found out once and handed to every BuildStep, for the single picture and the batches alike, so
  // their times compare.
  const bool roundStores = person::TruncatesHalfFloatStores(quad);
  if (!passes.Prepare(std::move(network), error)) {
    std::fprintf(stderr, "cannot plan the model: %s\n", error.c_str());
    return 1;
  }
  // The build, one step per frame as the plugin takes it.
  std::vector<double> steps;
  const Clock::time_point buildStart = Clock::now();
  // Runs until the build is ready or has failed. The glFinish is inside the measured step, so work
  // the driver puts off is charged to the step that caused it.
  for (;;) {
    const Clock::time_point step = Clock::now();
    const auto state = passes.BuildStep(picture, quad, roundStores);
    glFinish();
    steps.push_back(Ms(step));
    if (state == person::NetworkPasses::BuildState::kFailed) return 1;
    if (state == person::NetworkPasses::BuildState::kReady) break;
  }
  const double buildMs = Ms(buildStart);
  std::printf("person network %dx%d: %d programs, %d draws of %zu passes; stores %s\n", input.width, input.height,
              passes.ProgramCount(), passes.DrawCount(), passes.Plan().passes.size(),
              roundStores ? "rounded (the driver truncates)" : "as the driver stores");
  // The position in the list is the step's number, which is also what ProgramDescription is asked
  // for.
  const auto longest = std::max_element(steps.begin(), steps.end());
  std::printf("build: %.0f ms in %zu steps (first step: the targets), longest step %.1f ms (%s), median %.1f ms\n",
              buildMs, steps.size(), *longest,
              passes.ProgramDescription(static_cast<int>(longest - steps.begin())).c_str(), Median(steps));
  for (size_t i = 0; i < steps.size(); ++i)
    if (steps[i] > 250.0)
      std::printf("  step %zu took %.0f ms: %s\n", i, steps[i], passes.ProgramDescription(static_cast<int>(i)).c_str());

  std::vector<double> inference;
  for (int r = 0; r < runs; ++r) {
    // Empties the queue before the clock starts, so a run pays only for its own draws.
    glFinish();
    const Clock::time_point start = Clock::now();
    passes.Run(picture, quad);
    glFinish();
    inference.push_back(Ms(start));
  }
  std::printf("inference: median %.2f ms of %d runs (min %.2f)\n", Median(inference), runs,
              *std::min_element(inference.begin(), inference.end()));
  // The yardstick for the batches below.
  const double single = Median(inference);

  // Batches: the same picture `batch` times, one above the other.
  for (const int batch : batches) {
    // The first network was moved away, and Prepare takes this one over as well, so each batch
    // needs a fresh copy of the layers.
    person::Network copy = passes.Layers();
    person::NetworkPasses batched;
    batched.SetFlatMaxTexels(flatMaxTexels);
    batched.SetFlatDepthwise(flatDepthwise);
    batched.SetBatch(batch);
    if (!batched.Prepare(std::move(copy), error)) {
      std::fprintf(stderr, "cannot plan a batch of %d: %s\n", batch, error.c_str());
      continue;
    }
    std::vector<float> stacked;
    // The texels lie row by row, so appending whole pictures stacks them vertically: three of 256
    // x 144 fill a texture of 256 x 432.
    for (int k = 0; k < batch; ++k) stacked.insert(stacked.end(), texels.begin(), texels.end());
    GLuint tall = 0;
    glGenTextures(1, &tall);
    glBindTexture(GL_TEXTURE_2D, tall);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, input.width, input.height * batch, 0, GL_RGBA, GL_FLOAT, stacked.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    // All the work is in the condition. The loop also ends when the build fails; then the runs
    // below are skipped and no line is printed for this batch.
    while (batched.BuildStep(tall, quad, roundStores) == person::NetworkPasses::BuildState::kBuilding) {
    }
    std::vector<double> times;
    for (int r = 0; r < runs && batched.State() == person::NetworkPasses::BuildState::kReady; ++r) {
      glFinish();
      const Clock::time_point start = Clock::now();
      batched.Run(tall, quad);
      glFinish();
      times.push_back(Ms(start));
    }
    // With 4 ms for one picture and 9 ms for a batch of 3, this prints 2.25x and 3 ms a picture.
    if (!times.empty())
      std::printf("batch of %d: median %.2f ms (%.2fx one picture's, %.2f ms a picture)\n", batch, Median(times),
                  Median(times) / single, Median(times) / batch);
    // Freed inside the loop, so the targets of one batch do not take up memory while the next is
    // timed.
    batched.Release();
    glDeleteTextures(1, &tall);
  }

  // Every draw on its own.
  DrawClock clock;
  // Installed only now: its glFinish calls around every draw would have slowed the whole
  // inferences timed above.
  SetPassObserver(&clock);
  const int timedRuns = 5;
  for (int r = 0; r < timedRuns; ++r) passes.Run(picture, quad);
  SetPassObserver(nullptr);
  const person::PassPlan& plan = passes.Plan();
  std::vector<double> passMs(plan.passes.size(), 0.0);
  // Folds the runs together: with 40 draws a run, entry 85 is draw 5 of the third run. DrawPass
  // leads from the draw to its pass, which may have several, and dividing by the runs gives the
  // mean. This relies on every run reporting exactly DrawCount draws.
  for (size_t i = 0; i < clock.times.size(); ++i)
    passMs[static_cast<size_t>(passes.DrawPass(static_cast<int>(i % static_cast<size_t>(passes.DrawCount()))))] +=
        clock.times[i] / timedRuns;
  struct Group {
    double ms = 0, reads = 0, multiplyAdds = 0;
    int passes = 0;
  };
  std::map<std::string, Group> groups;
  std::vector<int> drawsOfPass(plan.passes.size(), 0);
  for (int d = 0; d < passes.DrawCount(); ++d) ++drawsOfPass[static_cast<size_t>(passes.DrawPass(d))];
  std::printf("\n%-4s %-11s %-14s %5s %8s %12s %14s\n", "pass", "kind", "output", "draws", "ms", "texel reads",
              "multiply-adds");
  double sum = 0;
  for (size_t p = 0; p < plan.passes.size(); ++p) {
    const person::Pass& pass = plan.passes[p];
    const person::Shape out = plan.values[static_cast<size_t>(pass.output)];
    double reads = 0, multiplyAdds = 0;
    PassWork(pass, plan, reads, multiplyAdds);
    char shape[32];
    std::snprintf(shape, sizeof shape, "%dx%dx%d", out.width, out.height, out.channels);
    std::printf("%-4zu %-11s %-14s %5d %8.3f %12.0f %14.0f\n", p, KindName(pass.kind), shape, drawsOfPass[p], passMs[p],
                reads, multiplyAdds);
    char key[32];
    std::snprintf(key, sizeof key, "%dx%d", out.width, out.height);
    // Row sums and 1x1 outputs share one group whatever their size; the other passes are grouped
    // by width and height, so outputs that differ only in channels fall together.
    Group& g = groups[pass.kind == person::PassKind::kRowSum ||
                              (out.width == 1 && out.height == 1)
                          ? std::string("squeeze-excite (means, 1x1)")
                          : std::string(key)];
    g.ms += passMs[p];
    g.reads += reads;
    g.multiplyAdds += multiplyAdds;
    ++g.passes;
    sum += passMs[p];
  }
  std::printf("\n%-28s %7s %9s %14s %16s\n", "group of layers", "passes", "ms", "texel reads M", "multiply-adds M");
  for (const auto& [name, g] : groups)
    std::printf("%-28s %7d %9.2f %14.2f %16.2f\n", name.c_str(), g.passes, g.ms, g.reads / 1e6, g.multiplyAdds / 1e6);
  // This sum can differ from the median inference, because the glFinish calls keep the draws from
  // overlapping.
  std::printf("%-28s %7zu %9.2f (passes timed apart, each bracketed by glFinish)\n", "all", plan.passes.size(), sum);

  // The GL objects go while the context is still current; it is destroyed only when main returns.
  passes.Release();
  glDeleteTextures(1, &picture);
  quad.Release();
  return 0;
}
