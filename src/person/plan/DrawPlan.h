#pragma once
// The person network compiled into draws, without GL: for every draw its
// program (a key: the program text's body, its defines and, when its
// weights are written in, their literals), its named uniforms, the tensors it
// reads and writes, and its weights; for the whole network the two weight
// stores (the uniform buffer's blocks and the flat weight texture's rows),
// packed from the draws' weights in their one order (Weights.h). An executor
// binds all of it generically: it makes the textures and programs the plan
// names and sets each draw's uniforms by name.
#include <string>
#include <vector>

#include "person/model/Network.h"
#include "person/plan/Layouts.h"
#include "person/plan/Limits.h"
#include "person/plan/PassPlan.h"

namespace person {

// A uniform a draw sets: `components` (1, 2 or 4) ints or floats per
// element, one element or an array of them.
struct UniformValue {
  std::string name;
  bool isFloat = false;
  int components = 1;
  std::vector<int> ints;
  std::vector<float> floats;
  int Elements() const {
    return static_cast<int>((isFloat ? floats.size() : ints.size()) / static_cast<size_t>(components));
  }
};

// The textures a layer program samples, by unit: its tensors (a, b, the
// gate, the residual) and the flat weights.
enum class Sampler { kA, kB, kGate, kResidual, kWeights, kCount };
const char* SamplerName(Sampler sampler);

struct ProgramKey {
  std::string body;     // which layer program's body: "conv", "depthwise", "transpose", "squeeze-excite", "row sum", "copy"
  std::string defines;  // whole lines
  std::string weights;  // a body generated with the weights as literals (InlineWeights.h), in place of `body`'s; or empty
  bool slicesVertex = false;  // a flat output: drawn as one quad per slice, one instance each
  // What the program is built from, in one line (its label, the benchmark's list).
  std::string Description() const;
};

enum class WeightStore { kNone, kUniformBuffer, kFlatTexture, kInline };

struct TextureRead {
  Sampler sampler = Sampler::kA;
  int value = -1;  // a stored value (the network's picture among them); -1 for the flat weights
};

struct PlannedDraw {
  int pass = -1;
  int program = -1;
  int output = -1;                     // the stored value written
  int firstLayer = 0, layers = 1;      // an array output's layers the draw writes
  int width = 0, height = 0;           // the viewport
  int instances = 0;                   // > 0: that many quads of the slices' vertex shader, else one
  std::string name;                    // what a frame capture calls it ("person network: pass 12, slices 0+8")
  std::vector<TextureRead> reads;
  std::vector<UniformValue> uniforms;
  WeightStore store = WeightStore::kNone;
  std::vector<float> weights;  // the draw's weights (flat: its rows), in their one order
  size_t weightOffsetVec4 = 0; // kUniformBuffer: where its block starts
  int weightRow = 0;           // kFlatTexture: its first row
};

struct DrawSettings {
  LayoutSettings layouts;
  int inlineMinTexels = kInlineMinTexels;  // 0: every convolution's weights written in; huge: none
  int batch = 1;  // pictures run at once (1 .. kMaxBatch), one above the other in every tensor
};

struct DrawPlan {
  PassPlan passes;
  // The pictures each run takes: every stored tensor is `batch` times its
  // shape's height, picture k in rows k * height .. (k + 1) * height - 1.
  int batch = 1;
  std::vector<TensorLayout> layouts;  // per value
  std::vector<int> layers;            // per value: the layers (an array) or slices (flat) its texture holds; 0 unstored
  std::vector<ProgramKey> programs;   // in the order they are built
  std::vector<int> firstDraw;         // per program: the first draw that runs it
  std::vector<PlannedDraw> draws;     // in the order they run
  // The uniform buffer: std140 vec4s, every block at an aligned offset, and
  // room for a whole block after the last (every draw binds kMaxWeightVec4).
  std::vector<float> uniformWeights;
  // The flat weight texture: rows of flatWeightWidth vec4s (at least one row).
  std::vector<float> flatWeights;
  int flatWeightWidth = 1;
  int FlatWeightRows() const { return static_cast<int>(flatWeights.size() / (4 * static_cast<size_t>(flatWeightWidth))); }
};

// Plans the passes, the layouts and the draws of a network. On refusal
// returns false with the reason.
bool PlanDraws(const Network& network, const DrawSettings& settings, DrawPlan& plan, std::string& error);

}  // namespace person
