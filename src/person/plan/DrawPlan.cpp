/*
 * Turns a network into an ordered list of draws with their programs, uniforms and packed weights.
 * PlanDraws gets the passes from PlanPasses and the layouts from DecideLayouts, fixes one row
 * width for the flat weights, then builds the draws pass by pass. A flat output takes one
 * instanced draw with its weights in texture rows; any other output is split into slice groups
 * whose weights go into the uniform buffer or the program's text. Defines and DrawUniforms get the
 * same flags, because the defines choose the case and the uniforms must fit it. The plan grows in
 * a local and reaches the caller only on success.
 */
#include "person/plan/DrawPlan.h"

#include <algorithm>
#include <map>

#include "person/plan/InlineWeights.h"
#include "person/plan/Weights.h"

namespace person {

namespace {

// The numbers end up in the ACTIVATION and SQUEEZE_ACTIVATION defines, so the program text has to
// use the same numbering. With no default label, a compiler's switch warning can point out an enum
// value that is not handled here.
int ActivationCode(Activation activation) {
  switch (activation) {
    case Activation::kRelu: return 1;
    case Activation::kHardSwish: return 2;
    case Activation::kSigmoid: return 3;
    case Activation::kNone: break;
  }
  return 0;
}

// The body of the layer program a pass kind runs.
const char* Body(PassKind kind) {
  switch (kind) {
    case PassKind::kConv: return "conv";
    case PassKind::kDepthwise: return "depthwise";
    case PassKind::kTransposeConv: return "transpose";
    case PassKind::kRowSum: return "row sum";
    case PassKind::kSqueezeExcite: return "squeeze-excite";
    case PassKind::kCopy: break;
  }
  return "copy";
}

// Which of a pass's tensors are flat (slices side by side in a 2D texture).
struct FlatInputs {
  bool a = false, b = false, gate = false, residual = false, out = false;
};

// The returned text is also half of the key by which PlanDraws shares programs. Whatever changes
// the program's code must therefore show up here, and whatever may differ between draws with equal
// text must be a uniform instead.
std::string Defines(const Pass& pass, int perDraw, const FlatInputs& flat) {
  std::string d = "#define OUT_SLICES " + std::to_string(perDraw) + "\n";
  // A plain convolution has its kernel and stride built in (its taps unroll
  // around the weight loads); a depthwise one reads them as uniforms, since
  // its taps unrolled over eight slices make a program slow to build.
  if (pass.kind == PassKind::kConv && pass.layer) {
    d += "#define KERNEL_W " + std::to_string(pass.layer->kernelW) + "\n";
    d += "#define KERNEL_H " + std::to_string(pass.layer->kernelH) + "\n";
    d += "#define STRIDE_W " + std::to_string(pass.layer->strideW) + "\n";
    d += "#define STRIDE_H " + std::to_string(pass.layer->strideH) + "\n";
  }
  d += "#define ACTIVATION " + std::to_string(pass.layer ? ActivationCode(pass.layer->activation) : 0) + "\n";
  if (pass.squeeze) {
    // The squeeze has one bias per hidden channel, so the bias count gives the slices: 10 channels
    // make (10 + 3) / 4 = 3.
    d += "#define HIDDEN_SLICES " + std::to_string((pass.squeeze->bias.size() + 3) / 4) + "\n";
    d += "#define SQUEEZE_ACTIVATION " + std::to_string(ActivationCode(pass.squeeze->activation)) + "\n";
  }
  if (flat.a) d += "#define A_FLAT 1\n";
  if (flat.b) d += "#define B_FLAT 1\n";
  if (flat.gate) d += "#define GATE_FLAT 1\n";
  if (flat.residual) d += "#define RESIDUAL_FLAT 1\n";
  if (flat.out) d += "#define OUT_FLAT 1\n";
  if (pass.read.gate >= 0) d += "#define READ_GATE 1\n";
  if (pass.read.b >= 0) d += "#define READ_B 1\n";
  if (pass.read.bResize) d += "#define READ_B_RESIZE 1\n";
  if (pass.read.resize) d += "#define READ_RESIZE 1\n";
  if (pass.read.meanCount > 0.0f) d += "#define READ_MEAN 1\n";
  if (pass.residual >= 0) d += "#define RESIDUAL 1\n";
  return d;
}

// All values form one element: {width, height} becomes a single two-component uniform. An array of
// ints cannot be expressed through this helper.
UniformValue Ints(const char* name, std::vector<int> values) {
  UniformValue u;
  u.name = name;
  u.components = static_cast<int>(values.size());
  u.ints = std::move(values);
  return u;
}

// Here the component count is given apart from the values, since they may form an array: 32 floats
// of 4 components are 8 elements.
UniformValue Floats(const char* name, int components, std::vector<float> values) {
  UniformValue u;
  u.name = name;
  u.isFloat = true;
  u.components = components;
  u.floats = std::move(values);
  return u;
}

// The uniforms of one draw: those its program's text reads for its case.
std::vector<UniformValue> DrawUniforms(const PassPlan& plan, const std::vector<TensorLayout>& layouts,
                                       const Pass& pass, const FlatInputs& flat, int sliceBase, int perDraw) {
  // The output and read.a are indexed without a test, so a pass must have both; b, the gate and
  // the residual may be absent, marked by a negative index.
  const Shape out = plan.values[static_cast<size_t>(pass.output)];
  const Shape source = plan.values[static_cast<size_t>(pass.read.a)];
  auto strideOf = [&](int value) { return layouts[static_cast<size_t>(value)].stride; };
  std::vector<UniformValue> u;
  u.push_back(Ints("readSize", {pass.read.shape.width, pass.read.shape.height}));
  u.push_back(Ints("sourceSize", {source.width, source.height}));
  // This is the height of one picture, while the draw's viewport is `batch` times as high.
  u.push_back(Ints("outHeight", {out.height}));
  if (pass.read.b >= 0) {
    const Shape b = plan.values[static_cast<size_t>(pass.read.b)];
    u.push_back(Ints("bSize", {b.width, b.height}));
  }
  // The same condition sets READ_MEAN in Defines, and it keeps the divisor above zero. A meanCount
  // of 32 gives a scale of 0.03125.
  if (pass.read.meanCount > 0.0f) u.push_back(Floats("meanScale", 1, {1.0f / pass.read.meanCount}));
  if (flat.a) u.push_back(Ints("aStride", {strideOf(pass.read.a)}));
  if (flat.b) u.push_back(Ints("bStride", {strideOf(pass.read.b)}));
  if (flat.gate) u.push_back(Ints("gateStride", {strideOf(pass.read.gate)}));
  if (flat.residual) u.push_back(Ints("residualStride", {strideOf(pass.residual)}));
  // A flat draw covers all slices at once and needs the stride and slice count to tell them apart;
  // a draw into layers only needs to know its first slice.
  if (flat.out) {
    u.push_back(Ints("outStride", {strideOf(pass.output)}));
    u.push_back(Ints("outWidth", {out.width}));
    u.push_back(Ints("outSlices", {out.Slices()}));
  } else {
    u.push_back(Ints("sliceBase", {sliceBase}));
  }
  if (pass.layer) {
    const Layer& layer = *pass.layer;
    u.push_back(Ints("padding", {layer.padLeft, layer.padTop}));
    u.push_back(Ints("layerKernel", {layer.kernelW, layer.kernelH}));
    u.push_back(Ints("layerStride", {layer.strideW, layer.strideH}));
    u.push_back(Ints("inSlices", {pass.read.shape.Slices()}));
    // A flat output finds its bias at the start of each weight row, so only the other draws carry
    // it as a uniform.
    if (!flat.out) {
      std::vector<float> bias(static_cast<size_t>(4 * perDraw), 0.0f);
      for (int k = 0; k < perDraw; ++k)
        for (int j = 0; j < 4; ++j) {
          const int o = (sliceBase + k) * 4 + j;
          // Slots past the last channel stay 0 and layer.bias is not read beyond the channels.
          // With 10 channels, sliceBase 2 and perDraw 2, o runs from 8 to 15: 8 and 9 are copied,
          // the other six stay 0.
          if (o < out.channels) bias[static_cast<size_t>(4 * k + j)] = layer.bias[static_cast<size_t>(o)];
        }
      u.push_back(Floats("bias", 4, std::move(bias)));
    }
  }
  return u;
}

}  // namespace

// The program text has to declare its samplers under these names. kCount is the number of
// samplers, not one of them, and gives an empty name.
const char* SamplerName(Sampler sampler) {
  switch (sampler) {
    case Sampler::kA: return "srcA";
    case Sampler::kB: return "srcB";
    case Sampler::kGate: return "gateTex";
    case Sampler::kResidual: return "residualTex";
    case Sampler::kWeights: return "weightTex";
    case Sampler::kCount: break;
  }
  return "";
}

std::string ProgramKey::Description() const {
  std::string text = body + ": ";
  // The defines are whole lines, so their line breaks become spaces to keep the description on one
  // line. Literal weights are given by length only.
  for (char c : defines) text += c == '\n' ? ' ' : c;
  if (!weights.empty()) text += "+ weights (" + std::to_string(weights.size()) + " characters)";
  return text;
}

bool PlanDraws(const Network& network, const DrawSettings& settings, DrawPlan& result, std::string& error) {
  result = DrawPlan();
  DrawPlan plan;
  // One rule object serves both PlanPasses and DecideLayouts, so the passes and the layouts rest
  // on the same settings.
  const LayoutRule rule(settings.layouts);
  if (settings.batch < 1 || settings.batch > kMaxBatch) {
    error = "a batch of " + std::to_string(settings.batch) + " pictures (1 to " + std::to_string(kMaxBatch) + ")";
    return false;
  }
  plan.batch = settings.batch;
  if (!PlanPasses(network, plan.passes, error, rule)) return false;
  const PassPlan& passes = plan.passes;
  plan.layouts = DecideLayouts(passes, rule);
  plan.layers.assign(passes.values.size(), 0);
  // A negative index, an absent input, counts as not flat, which lets the optional inputs be asked
  // about without a test of their own.
  auto isFlat = [&](int value) { return value >= 0 && plan.layouts[static_cast<size_t>(value)].flat; };

  // A flat output's draw reads its bias and weights from one row per output
  // slice; rows are as wide as the widest slice's weights.
  for (const Pass& pass : passes.passes) {
    if (!isFlat(pass.output)) continue;
    // The added 1 is the bias vec4 that opens each row, so slices of 4 and 9 weight vec4s give a
    // width of 10. This loop must finish before any draw is planned: row numbers come from
    // dividing by the width, and a later change would shift rows already handed out.
    plan.flatWeightWidth = std::max(plan.flatWeightWidth, 1 + WeightVec4PerSlice(pass));
    if (pass.squeeze) plan.flatWeightWidth = std::max(plan.flatWeightWidth, 1 + WeightVec4PerSlice(SqueezePart(pass)));
  }
  const int rowVec4 = plan.flatWeightWidth;

  std::map<std::string, int> programIndex;  // shared programs, by body and defines
  for (size_t p = 0; p < passes.passes.size(); ++p) {
    const Pass& pass = passes.passes[p];
    const Shape out = passes.values[static_cast<size_t>(pass.output)];
    FlatInputs flat;
    flat.a = isFlat(pass.read.a);
    flat.b = isFlat(pass.read.b);
    flat.gate = isFlat(pass.read.gate);
    flat.residual = isFlat(pass.residual);
    flat.out = isFlat(pass.output);
    // Decided before the slices are grouped, because the weight limit that sets the group size
    // depends on where the weights are stored.
    const bool inlineWeights = !flat.out && InlineWeights(pass, passes.values, settings.inlineMinTexels);
    SliceGroups groups;  // a flat output: one draw, one slice per fragment
    if (!flat.out)
      groups = GroupSlices(out.Slices(), WeightVec4PerSlice(pass), inlineWeights ? kMaxInlineVec4 : kMaxWeightVec4);
    ProgramKey key;
    key.body = Body(pass.kind);
    key.defines = Defines(pass, groups.perDraw, flat);
    key.slicesVertex = flat.out;
    for (int g = 0; g < groups.draws; ++g) {
      PlannedDraw draw;
      draw.pass = static_cast<int>(p);
      draw.output = pass.output;
      draw.firstLayer = g * groups.perDraw;
      draw.layers = groups.perDraw;
      // Slices lie side by side, one stride apart, so a stride of 66 and 4 slices make a viewport
      // 264 wide. Pictures of a batch are stacked in the height for both layouts.
      draw.width = flat.out ? plan.layouts[static_cast<size_t>(pass.output)].stride * out.Slices() : out.width;
      draw.height = out.height * plan.batch;
      draw.instances = flat.out ? out.Slices() : 0;
      draw.name = "person network: pass " + std::to_string(p) + ", slices " + std::to_string(draw.firstLayer) + "+" +
                  std::to_string(draw.layers);
      draw.uniforms = DrawUniforms(passes, plan.layouts, pass, flat, draw.firstLayer, groups.perDraw);
      const struct {
        Sampler sampler;
        int value;
      } inputs[] = {{Sampler::kA, pass.read.a},
                    {Sampler::kB, pass.read.b},
                    {Sampler::kGate, pass.read.gate},
                    {Sampler::kResidual, pass.residual}};
      for (const auto& input : inputs)
        if (input.value >= 0) draw.reads.push_back({input.sampler, input.value});
      // The weight texture is not one of the plan's values, hence the -1. The read is listed for a
      // flat output even when the pass has no layer and so adds no rows.
      if (flat.out) draw.reads.push_back({Sampler::kWeights, -1});

      if (pass.layer && flat.out) {
        // A row per output slice: the bias, then the slice's weights; a
        // squeeze-excite pass's squeeze has rows of its own after them.
        draw.store = WeightStore::kFlatTexture;
        // Taken before this draw's rows are appended to plan.flatWeights below, so it is the first
        // free row.
        draw.weightRow = plan.FlatWeightRows();
        draw.uniforms.push_back(Ints("weightRow", {draw.weightRow}));
        if (pass.squeeze) {
          const Pass excite = ExcitePart(pass);
          AppendFlatRows(excite, out, rowVec4, draw.weights);
          // Computed between the two appends, while draw.weights holds only the excite rows. With
          // rowVec4 = 5 a row is 20 floats, so 40 floats are 2 rows and the squeeze starts at
          // weightRow + 2; after the second append the result would point past the squeeze rows.
          draw.uniforms.push_back(
              Ints("squeezeRow", {draw.weightRow + static_cast<int>(draw.weights.size() / (4 * rowVec4))}));
          // The excite reads what the squeeze makes, so its read shape serves as the squeeze's
          // output shape.
          AppendFlatRows(SqueezePart(pass), excite.read.shape, rowVec4, draw.weights);
        } else {
          AppendFlatRows(pass, out, rowVec4, draw.weights);
        }
        plan.flatWeights.insert(plan.flatWeights.end(), draw.weights.begin(), draw.weights.end());
      } else if (pass.layer) {
        draw.weights = DrawWeights(pass, out, draw.firstLayer, groups.perDraw);
        if (inlineWeights) {
          draw.store = WeightStore::kInline;
        } else {
          draw.store = WeightStore::kUniformBuffer;
          // Pads the end of the buffer with zeros up to the next multiple of the block alignment
          // before this block is added. If the alignment were 16 vec4s, or 64 floats, 70 floats
          // would grow to (70 + 63) / 64 * 64 = 128 and the block would start at vec4 32. The
          // offset below must be taken after the padding and before the insert.
          plan.uniformWeights.resize((plan.uniformWeights.size() + 4 * kBlockAlignmentVec4 - 1) /
                                         (4 * kBlockAlignmentVec4) * (4 * kBlockAlignmentVec4),
                                     0.0f);
          draw.weightOffsetVec4 = plan.uniformWeights.size() / 4;
          plan.uniformWeights.insert(plan.uniformWeights.end(), draw.weights.begin(), draw.weights.end());
        }
      }

      // One program per draw with its weights written in; else one per key, shared.
      const std::string shared = key.body + "\n" + key.defines;
      auto found = programIndex.find(shared);
      // A program with literals belongs to one draw, so it is neither taken from the map nor
      // entered in it; sharing it by body and defines would give another draw the wrong weights.
      if (inlineWeights || found == programIndex.end()) {
        ProgramKey own = key;
        if (inlineWeights) own.weights = InlineWeightsBlock(pass, draw.firstLayer, groups.perDraw, draw.weights);
        plan.programs.push_back(std::move(own));
        // The draw is appended to plan.draws only at the end of the loop body, so the current size
        // is its own index.
        plan.firstDraw.push_back(static_cast<int>(plan.draws.size()));
        const int index = static_cast<int>(plan.programs.size()) - 1;
        if (!inlineWeights) programIndex.emplace(shared, index);
        draw.program = index;
      } else {
        draw.program = found->second;
      }
      auto& layers = plan.layers[static_cast<size_t>(pass.output)];
      // The texture must hold each layer its draws write, including any past out.Slices() when the
      // last group is not full: three draws of 8 layers make 24. The maximum also covers a value
      // written by more than one draw.
      layers = std::max(layers, flat.out ? out.Slices() : draw.firstLayer + draw.layers);
      plan.draws.push_back(std::move(draw));
    }
  }
  plan.uniformWeights.resize(plan.uniformWeights.size() + kMaxWeightVec4 * 4, 0.0f);
  // Flat draws list the weight texture as a read even without weights, so it gets one zero vec4,
  // which is one row at the default width of 1.
  if (plan.flatWeights.empty()) plan.flatWeights.assign(4, 0.0f);
  result = std::move(plan);
  return true;
}

}  // namespace person
