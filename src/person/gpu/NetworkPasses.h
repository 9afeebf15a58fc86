#pragma once
// The person network on the GPU: one fragment-shader draw per group of
// output slices of every planned pass, into half-float array textures (one
// layer per four channels), weights in one uniform buffer with a 16 KB range
// per draw or written into the program. Small tensors are flat instead: their
// slices side by side in one 2D texture, written by one draw, with the
// weights in a float texture (a fragment's weights then depend on its slice). Programs are one template with defines per pass shape; they are
// built one per call of BuildStep, so a host never waits for all of them in
// one frame. Owns every GL object it makes; Release is the one release path.
#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include "gpu/LazyProgram.h"
#include "kit/ffglex/ContextFramebuffer.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "person/model/Network.h"
#include "person/plan/PassPlan.h"

namespace person {

class NetworkPasses {
 public:
  enum class BuildState { kBuilding, kReady, kFailed };

  NetworkPasses();
  ~NetworkPasses();
  NetworkPasses(const NetworkPasses&) = delete;
  NetworkPasses& operator=(const NetworkPasses&) = delete;

  // Takes the network and plans its draws and weights (no GL). The network
  // is kept. Fails with a reason when the plan refuses it.
  bool Prepare(Network network, std::string& error);
  // For tests and benchmarks, before Prepare: the output size from which a
  // pass gets its weights written in (0: every convolution; a huge one: none).
  void SetInlineMinTexels(int texels) { inlineMinTexels = texels; }
  // Likewise: tensors of at most this many texels per slice are flat (0: none).
  void SetFlatMaxTexels(int texels) { flatMaxTexels = texels; }
  void SetFlatDepthwise(bool on) { flatDepthwise = on; }

  // Makes the tensors and the weight buffer at the first call, then builds
  // one program (and draws it once on `picture`, the network's input, so a
  // driver that compiles at the first draw does so now) per call. `roundStores`: the driver truncates when it
  // stores half floats (see TruncatesHalfFloatStores). A failure is logged
  // once and stays until Release.
  BuildState BuildStep(GLuint picture, const ffglex::FFGLScreenQuad& quad, bool roundStores);
  BuildState State() const { return state; }
  int ProgramsBuilt() const { return built; }
  int ProgramCount() const { return static_cast<int>(programs.size()); }
  int DrawCount() const { return static_cast<int>(draws.size()); }
  // The planned pass that draw `draw` (in the order Run draws them) belongs to.
  int DrawPass(int draw) const { return draws[static_cast<size_t>(draw)].pass; }
  // What program `index` is built from: its defines (and whether its weights are written in).
  std::string ProgramDescription(int index) const;

  // Runs the network on `picture` (RGBA16F, the input's width x height, the
  // picture's top row first, RGB in r, g, b). Only when ready.
  void Run(GLuint picture, const ffglex::FFGLScreenQuad& quad);

  // The output: a 2D RGBA16F texture of the output's size, the first row the
  // picture's top, channels 0..3 in r..a.
  GLuint Output() const { return outputTexture; }
  // Any stored value (an array texture, layer s = channels 4s..4s+3, or when
  // flat a 2D texture, slice s at columns s*stride on); 0 when the value is not stored.
  GLuint ValueTexture(int value) const;
  bool ValueIsFlat(int value) const;
  // A flat value's columns from one slice to the next.
  int FlatStride(int value) const;
  const Network& Layers() const { return network; }
  const PassPlan& Plan() const { return plan; }
  Shape InputShape() const;

  void Release();

 private:
  struct Program {
    std::string defines;
    std::string weights;  // the data block of a program with its weights written in, else empty
    LazyProgram program;
    int firstDraw = -1;
    GLint readSize = -1, sourceSize = -1, bSize = -1, padding = -1, kernel = -1, stride = -1, inSlices = -1, sliceBase = -1,
          meanScale = -1, bias = -1, weightRow = -1, squeezeRow = -1, aStride = -1, bStride = -1, gateStride = -1,
          residualStride = -1, outStride = -1, outWidth = -1, outSlices = -1;
  };

  struct Draw {
    int pass = -1;
    int program = -1;
    int sliceBase = 0, perDraw = 1;
    size_t weightOffsetVec4 = 0;
    int weightRow = 0;   // a flat output's first row of flat weights
    int squeezeRow = 0;  // a squeeze-excite pass's first row of its squeeze's weights
    std::vector<float> bias;  // perDraw vec4s
    int width = 0, height = 0;  // the viewport
    int outWidth = 0;           // the output's width (of one slice)
    int outSlices = 0;          // a flat output's slices (drawn one instance each), else 0
    int aStride = 0, bStride = 0, gateStride = 0, residualStride = 0, outStride = 0;  // the flat tensors' strides
    int readWidth = 0, readHeight = 0, sourceWidth = 0, sourceHeight = 0, bWidth = 0, bHeight = 0;
    int padLeft = 0, padTop = 0;
    int kernelW = 1, kernelH = 1, strideW = 1, strideH = 1;
    int inSlices = 1;
    float meanScale = 1.0f;
  };
  // Which stored values are flat, and their strides (from the plan and the settings).
  void DecideLayouts();
  bool MakeResources();
  void RunDraw(const Draw& draw, GLuint picture, const ffglex::FFGLScreenQuad& quad);
  void Fail(const std::string& why);

  Network network;
  PassPlan plan;
  std::vector<std::unique_ptr<Program>> programs;
  std::vector<Draw> draws;
  std::vector<float> weightData;  // std140 vec4s, every draw's block at an aligned offset
  std::vector<float> flatWeightData;  // rows of flatWeightWidth vec4s, one per flat output slice
  int flatWeightWidth = 1;
  std::vector<bool> flat;     // per value: stored flat
  std::vector<int> strides;  // per flat value: columns from one slice to the next
  std::vector<GLuint> tensors;    // per value: its array texture, or 0
  GLuint outputTexture = 0;
  GLuint weightBuffer = 0;
  GLuint flatWeightTexture = 0;
  std::vector<std::unique_ptr<ffglex::ContextFramebuffer>> framebuffers;  // per draw
  BuildState state = BuildState::kBuilding;
  bool resourcesMade = false;
  bool roundStoresBuilt = false;
  int built = 0;
  int inlineMinTexels = kInlineMinTexels;
  int flatMaxTexels = kFlatMaxTexels;
  bool flatDepthwise = true;
};

// Whether this driver truncates (rather than rounds) a float it stores into
// a half-float target: draws a value between two half floats and reads it
// back. Leaves no GL object behind.
bool TruncatesHalfFloatStores(const ffglex::FFGLScreenQuad& quad);

}  // namespace person
