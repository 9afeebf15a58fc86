// Times every analysis pass on its own at one output size: the stages run on
// the built-in performer as in a frame, and each pass is bracketed by
// glFinish, so its time is the GL's work for it alone. Prints the mean per
// pass and per stage, for finding what the fields cost.
//   field_passes_bench [WIDTH HEIGHT [FRAMES]]
#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchGL.h"
#include "fields/FieldGeometry.h"
#include "fields/MaskStage.h"
#include "fields/MotionStage.h"
#include "fields/PhysicsStage.h"
#include "fields/Stabilisation.h"
#include "gpu/Pass.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "media/Performer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times each pass of a stage in order; the stage's passes get the names given.
class PassClock : public PassObserver {
 public:
  // Starts the naming over for the stage about to run: the first pass after this call gets
  // names[0], the next names[1]. Call it before each stage's Run, or its passes go on counting
  // from the stage before. The totals are kept, so a name given again in a later frame adds to the
  // same entry.
  void Start(const std::vector<std::string>& names) {
    passNames = names;
    next = 0;
  }
  void BeforePass(const PassTarget& target) override {
    // Without this, work still queued, such as the upload of the frame, would be charged to this
    // pass.
    glFinish();
    texels = static_cast<double>(target.width) * target.height;
    started = Clock::now();
  }
  void AfterPass() override {
    // Draw calls return before the GL has done the work, so the clock may only be read after this.
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    // A pass beyond the given names is still counted, under its index: with two names, the third
    // pass becomes "pass 2".
    const std::string name = next < passNames.size() ? passNames[next] : "pass " + std::to_string(next);
    ++next;
    Total& total = totals[name];
    // The map sorts by name, so the order of first appearance is kept apart for printing. A count
    // of 0 means the line above has just made the entry.
    if (total.count == 0) order.push_back(name);
    total.ms += ms;
    total.texels = texels;
    ++total.count;
  }
  void Print(int frames) const {
    std::printf("%-22s %10s %12s %10s\n", "pass", "ms/frame", "texels", "ns/texel");
    double sum = 0.0;
    for (const std::string& name : order) {
      const Total& t = totals.at(name);
      // Divided by the frames, not by the runs, so a pass that runs twice a frame shows the cost
      // of both. The last column is per run instead: 60 ms over 30 runs of 2,000,000 texels is 2
      // ms a run, or 1 ns a texel.
      const double perFrame = t.ms / frames;
      sum += perFrame;
      std::printf("%-22s %10.3f %12.0f %10.2f\n", name.c_str(), perFrame, t.texels, 1e6 * t.ms / t.count / t.texels);
    }
    std::printf("%-22s %10.3f\n", "all field passes", sum);
  }

 private:
  struct Total {
    double ms = 0.0;
    double texels = 0.0;
    int count = 0;
  };
  std::vector<std::string> passNames;
  size_t next = 0;
  Clock::time_point started;
  double texels = 0.0;
  std::map<std::string, Total> totals;
  std::vector<std::string> order;
};

// Makes the texture when the handle is 0 and otherwise refills the same one. The caller must keep
// the returned name and delete it in the end.
GLuint UploadFrame(GLuint texture, const fxhost::Image& picture) {
  if (!texture) glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(picture.width), static_cast<GLsizei>(picture.height),
               0, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
  // The default minification filter needs mipmaps; with only level 0 filled, the texture would be
  // incomplete and not sample the picture.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

}  // namespace

int main(int argc, char** argv) {
  // The width and height count only as a pair; a single argument leaves both at their defaults.
  // Text that is not a number becomes 0 and is turned down below.
  const int width = argc > 2 ? std::atoi(argv[1]) : 1920;
  const int height = argc > 2 ? std::atoi(argv[2]) : 1080;
  const int frames = argc > 3 ? std::atoi(argv[3]) : 30;
  if (width <= 0 || height <= 0 || frames <= 0) {
    std::fprintf(stderr, "usage: %s [WIDTH HEIGHT [FRAMES]]\n", argv[0]);
    return 2;
  }
  // Declared ahead of the stages and the quad, so the context is destroyed after them.
  const auto context = StartBenchGL();
  if (!context) return 1;

  const render_scale::Size field = fields::FieldSize(width, height);
  ffglex::FFGLScreenQuad quad;
  fields::MaskStage mask;
  fields::MotionStage motion;
  fields::PhysicsStage physics;
  motion.SetOwned(true);
  physics.SetGenericInertia(true);
  if (!quad.Initialise() || !mask.Init() || !motion.Init() || !physics.Init() || !mask.Allocate(field) ||
      !motion.Allocate(field) || !physics.Allocate(field)) {
    std::fprintf(stderr, "the field stages could not be made\n");
    return 1;
  }

  PassClock clock;
  SetPassObserver(&clock);
  GLuint input = 0;
  const float amin = fields::StabilisationAmin(0.8f, 1.0f / 30.0f);
  for (int f = 0; f < frames; ++f) {
    // The picture is drawn and uploaded outside any pass, so neither enters the times. Its clock
    // moves on 1/30 s a frame, the same step the smoothing and the physics are given.
    input = UploadFrame(input, fxhost::RenderPerformer(f / 30.0, static_cast<unsigned>(width),
                                                        static_cast<unsigned>(height),
                                                        fxhost::PerformerOptions::Walking(double(width) / height)));
    // The names must follow the order in which the stage draws. The mask runs first because the
    // physics below reads its smoothed field.
    clock.Start({"mask", "blur horizontal", "blur vertical", "smoothing"});
    mask.Run({0.0f, 0.12f, amin}, input, 1.0f, 1.0f, 0, quad);
    clock.Start({"motion"});
    motion.Run({true, 0.6f, 0.9f}, input, 1.0f, 1.0f, quad);
    clock.Start({"physics derivatives", "physics step", "inertia low-pass"});
    physics.Run({1.0f / 30.0f, 1.0f, true, float(height) / width}, mask.SmoothedField(), quad);
  }
  // The observer is a plain pointer to a local, so it is taken out before the clock goes away.
  SetPassObserver(nullptr);
  std::printf("field passes at %dx%d (field %dx%d), %d frames, mean per frame:\n", width, height, field.width,
              field.height, frames);
  clock.Print(frames);

  glDeleteTextures(1, &input);
  mask.Release();
  motion.Release();
  physics.Release();
  quad.Release();
  return 0;
}
