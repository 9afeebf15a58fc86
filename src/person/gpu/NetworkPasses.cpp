#include "person/gpu/NetworkPasses.h"

#include <algorithm>
#include <map>

#include "gpu/ShaderDefines.h"
#include "gpu/Pass.h"
#include "kit/HostLog.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/DebugLabels.h"
#include "kit/ffglex/GLNames.h"
#include "kit/ffglex/HostStateGuard.h"
#include "person/plan/InlineWeights.h"
#include "shaders/Shaders.h"

namespace person {

namespace {

constexpr GLuint kWeightsBinding = 0;
constexpr GLsizeiptr kWeightsBlockBytes = kMaxWeightVec4 * 16;
// Every draw's weights start on a multiple of 256 bytes, which every driver's
// uniform-buffer offset alignment divides.
constexpr size_t kBlockAlignmentVec4 = 16;
// Texture units of the passes: a, b, the gate, the residual, the flat outputs' weights.
constexpr GLuint kUnitA = 0, kUnitB = 1, kUnitGate = 2, kUnitResidual = 3, kUnitWeights = 4;
constexpr GLuint kUnitCount = 5;
static_assert(kUnitCount <= ffglex::HostStateGuard::kUnits && kWeightsBinding < ffglex::HostStateGuard::kUniformBufferBindings,
              "the host's state on every unit and binding point the network uses is saved by the kit's guard");
// A flat tensor's texture is at most this wide (GL 4.1 guarantees 16384).
constexpr int kMaxFlatWidth = 4096;
// A flat tensor's slices start a whole number of tiles apart: a software
// rasteriser shares its tiles (llvmpipe's are 64 texels wide) out among its
// threads, so each slice gets threads of its own, where slices side by side
// would crowd into a few tiles. The columns between slices are never drawn
// or read.
constexpr int kTileWidth = 64;

int SpreadStride(const Shape& shape) { return (shape.width + kTileWidth - 1) / kTileWidth * kTileWidth; }

int ActivationCode(Activation activation) {
  switch (activation) {
    case Activation::kRelu: return 1;
    case Activation::kHardSwish: return 2;
    case Activation::kSigmoid: return 3;
    case Activation::kNone: break;
  }
  return 0;
}

const char* KindDefine(PassKind kind) {
  switch (kind) {
    case PassKind::kConv: return "PASS_CONV";
    case PassKind::kDepthwise: return "PASS_DEPTHWISE";
    case PassKind::kTransposeConv: return "PASS_TRANSPOSE";
    case PassKind::kRowSum: return "PASS_ROWSUM";
    case PassKind::kSqueezeExcite: return "PASS_SQUEEZE_EXCITE";
    case PassKind::kCopy: break;
  }
  return "PASS_COPY";
}

// Which of a pass's tensors are flat (slices side by side in a 2D texture).
struct FlatInputs {
  bool a = false, b = false, gate = false, residual = false, out = false;
};

std::string Defines(const Pass& pass, int perDraw, const FlatInputs& flat) {
  std::string d = std::string("#define ") + KindDefine(pass.kind) + " 1\n";
  d += "#define OUT_SLICES " + std::to_string(perDraw) + "\n";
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

// Appends the weights of output slices sliceBase..sliceBase+perDraw-1 of a
// convolution in the order the layer program's loops read them.
void AppendWeights(const Pass& pass, const Shape& out, int sliceBase, int perDraw, std::vector<float>& data) {
  const Layer& layer = *pass.layer;
  const int taps = layer.kernelH * layer.kernelW;
  const int inChannels = pass.read.shape.channels;
  if (pass.kind == PassKind::kDepthwise) {
    for (int k = 0; k < perDraw; ++k)
      for (int t = 0; t < taps; ++t)
        for (int c = 0; c < 4; ++c) {
          const int channel = (sliceBase + k) * 4 + c;
          data.push_back(channel < out.channels ? layer.weights[static_cast<size_t>(t * out.channels + channel)]
                                                : 0.0f);
        }
    return;
  }
  for (int s = 0; s < pass.read.shape.Slices(); ++s)
    for (int t = 0; t < taps; ++t)
      for (int k = 0; k < perDraw; ++k)
        for (int j = 0; j < 4; ++j)
          for (int c = 0; c < 4; ++c) {
            const int o = (sliceBase + k) * 4 + j;
            const int i = s * 4 + c;
            data.push_back(o < out.channels && i < inChannels
                               ? layer.weights[(static_cast<size_t>(o) * taps + t) * inChannels + i]
                               : 0.0f);
          }
}

// Leaves the units, the weights' binding point and the program as every
// pass of the toolbox leaves them (nothing bound); the host's own state is
// the kit's guard's to put back.
void UnbindNetworkInputs() {
  for (GLuint unit = 0; unit < kUnitCount; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindBufferBase(GL_UNIFORM_BUFFER, kWeightsBinding, 0);
  glUseProgram(0);
}

}  // namespace

NetworkPasses::NetworkPasses() = default;
NetworkPasses::~NetworkPasses() = default;

Shape NetworkPasses::InputShape() const {
  return network.input >= 0 ? network.values[static_cast<size_t>(network.input)] : Shape{};
}

void NetworkPasses::DecideLayouts() {
  // Small stored tensors are flat; the output is its own 2D texture, and the
  // network's picture a flat tensor of one slice.
  // A depthwise convolution's output is flat at any size: each of its slices
  // reads only its own input slice, so an array draw of several slices
  // shares no reads between them, and one flat draw takes them all.
  std::vector<bool> depthwiseOutput(plan.values.size(), false);
  for (const Pass& pass : plan.passes)
    if (pass.kind == PassKind::kDepthwise) depthwiseOutput[static_cast<size_t>(pass.output)] = true;
  flat.assign(plan.values.size(), false);
  strides.assign(plan.values.size(), 0);
  for (size_t v = 0; v < plan.values.size(); ++v) {
    const Shape shape = plan.values[v];
    const int stride = static_cast<int>(v) == plan.input ? shape.width : SpreadStride(shape);
    flat[v] = static_cast<int>(v) == plan.input ||
              (static_cast<int>(v) != plan.output && flatMaxTexels > 0 &&
               (shape.width * shape.height <= flatMaxTexels || (flatDepthwise && depthwiseOutput[v])) &&
               stride * shape.Slices() <= kMaxFlatWidth);
    if (flat[v]) strides[v] = stride;
  }
}

bool NetworkPasses::Prepare(Network net, std::string& error) {
  Release();
  network = std::move(net);
  programs.clear();
  draws.clear();
  weightData.clear();
  flatWeightData.clear();
  // The squeeze-excite pairs join only where their 1 x 1 outputs are flat;
  // when one is not (too many slices to lie flat), plan again without them.
  for (const bool joinSqueezeExcite : {flatMaxTexels > 0, false}) {
    if (!PlanPasses(network, plan, error, joinSqueezeExcite)) return false;
    DecideLayouts();
    bool squeezesFlat = true;
    for (const Pass& pass : plan.passes)
      squeezesFlat = squeezesFlat && (pass.kind != PassKind::kSqueezeExcite || flat[static_cast<size_t>(pass.output)]);
    if (squeezesFlat) break;
  }
  auto strideOf = [&](int value) { return value >= 0 ? strides[static_cast<size_t>(value)] : 0; };
  auto isFlat = [&](int value) { return value >= 0 && flat[static_cast<size_t>(value)]; };

  // A flat output's draw reads its bias and weights from one row per output
  // slice; rows are as wide as the widest slice's weights.
  int flatRowVec4 = 1;
  for (const Pass& pass : plan.passes) {
    if (!isFlat(pass.output)) continue;
    flatRowVec4 = std::max(flatRowVec4, 1 + WeightVec4PerSlice(pass));
    if (pass.squeeze) flatRowVec4 = std::max(flatRowVec4, 1 + WeightVec4PerSlice(SqueezePart(pass)));
  }
  flatWeightWidth = flatRowVec4;
  int flatRows = 0;

  std::map<std::string, int> programIndex;
  for (size_t p = 0; p < plan.passes.size(); ++p) {
    const Pass& pass = plan.passes[p];
    const Shape out = plan.values[static_cast<size_t>(pass.output)];
    const Shape source = plan.values[static_cast<size_t>(pass.read.a)];
    const int weightsPerSlice = WeightVec4PerSlice(pass);
    FlatInputs flatInputs;
    flatInputs.a = isFlat(pass.read.a);
    flatInputs.b = isFlat(pass.read.b);
    flatInputs.gate = isFlat(pass.read.gate);
    flatInputs.residual = isFlat(pass.residual);
    flatInputs.out = isFlat(pass.output);
    const bool inlineWeights = !flatInputs.out && InlineWeights(pass, plan.values, inlineMinTexels);
    SliceGroups groups;  // a flat output: one draw, one slice per fragment
    if (!flatInputs.out)
      groups = GroupSlices(out.Slices(), weightsPerSlice, inlineWeights ? kMaxInlineVec4 : kMaxWeightVec4);
    const std::string defines =
        Defines(pass, groups.perDraw, flatInputs) + (inlineWeights ? "#define INLINE_WEIGHTS 1\n" : "");
    for (int g = 0; g < groups.draws; ++g) {
      // One program per draw with its weights written in; else one per shape, shared.
      auto found = programIndex.find(defines);
      if (inlineWeights || found == programIndex.end()) {
        auto program = std::make_unique<Program>();
        program->defines = defines;
        if (inlineWeights) program->weights = InlineWeightsBlock(pass, g * groups.perDraw, groups.perDraw, out);
        program->firstDraw = static_cast<int>(draws.size());
        programs.push_back(std::move(program));
        found = inlineWeights ? programIndex.end()
                              : programIndex.emplace(defines, static_cast<int>(programs.size()) - 1).first;
      }
      Draw draw;
      draw.pass = static_cast<int>(p);
      draw.program = inlineWeights ? static_cast<int>(programs.size()) - 1 : found->second;
      draw.perDraw = groups.perDraw;
      draw.sliceBase = g * groups.perDraw;
      draw.outWidth = out.width;
      draw.outSlices = flatInputs.out ? out.Slices() : 0;
      draw.aStride = strideOf(pass.read.a);
      draw.bStride = strideOf(pass.read.b);
      draw.gateStride = strideOf(pass.read.gate);
      draw.residualStride = strideOf(pass.residual);
      draw.outStride = strideOf(pass.output);
      draw.width = flatInputs.out ? draw.outStride * out.Slices() : out.width;
      draw.height = out.height;
      draw.readWidth = pass.read.shape.width;
      draw.readHeight = pass.read.shape.height;
      draw.sourceWidth = source.width;
      draw.sourceHeight = source.height;
      if (pass.read.b >= 0) {
        draw.bWidth = plan.values[static_cast<size_t>(pass.read.b)].width;
        draw.bHeight = plan.values[static_cast<size_t>(pass.read.b)].height;
      }
      draw.inSlices = pass.read.shape.Slices();
      draw.meanScale = pass.read.meanCount > 0.0f ? 1.0f / pass.read.meanCount : 1.0f;
      draw.bias.assign(static_cast<size_t>(4 * groups.perDraw), 0.0f);
      if (pass.layer) {
        const Layer& layer = *pass.layer;
        draw.padLeft = layer.padLeft;
        draw.padTop = layer.padTop;
        draw.kernelW = layer.kernelW;
        draw.kernelH = layer.kernelH;
        draw.strideW = layer.strideW;
        draw.strideH = layer.strideH;
        for (int k = 0; k < groups.perDraw; ++k)
          for (int j = 0; j < 4; ++j) {
            const int o = (draw.sliceBase + k) * 4 + j;
            if (o < out.channels) draw.bias[static_cast<size_t>(4 * k + j)] = layer.bias[static_cast<size_t>(o)];
          }
      }
      if (pass.layer && flatInputs.out) {
        // A row per output slice: the bias, then the slice's weights; a
        // squeeze-excite pass's squeeze has rows of its own after them.
        const auto appendRows = [&](const Pass& part, const Shape& partOut) {
          for (int slice = 0; slice < partOut.Slices(); ++slice) {
            const size_t rowStart = flatWeightData.size();
            for (int j = 0; j < 4; ++j) {
              const int o = slice * 4 + j;
              flatWeightData.push_back(o < partOut.channels ? part.layer->bias[static_cast<size_t>(o)] : 0.0f);
            }
            AppendWeights(part, partOut, slice, 1, flatWeightData);
            flatWeightData.resize(rowStart + static_cast<size_t>(4 * flatRowVec4), 0.0f);
            ++flatRows;
          }
        };
        draw.weightRow = flatRows;
        if (pass.squeeze) {
          const Pass excite = ExcitePart(pass);
          appendRows(excite, out);
          draw.squeezeRow = flatRows;
          appendRows(SqueezePart(pass), excite.read.shape);
        } else {
          appendRows(pass, out);
        }
      } else if (pass.layer && !inlineWeights) {
        // This draw's weights, as the program's loops read them.
        while (weightData.size() % (4 * kBlockAlignmentVec4) != 0) weightData.push_back(0.0f);
        draw.weightOffsetVec4 = weightData.size() / 4;
        AppendWeights(pass, out, draw.sliceBase, groups.perDraw, weightData);
      }
      draws.push_back(std::move(draw));
    }
  }
  // Room for a whole block after the last offset: every draw binds 16 KB.
  weightData.resize(weightData.size() + kMaxWeightVec4 * 4, 0.0f);
  if (flatWeightData.empty()) flatWeightData.assign(4, 0.0f);
  state = BuildState::kBuilding;
  return true;
}

std::string NetworkPasses::ProgramDescription(int index) const {
  const Program& program = *programs[static_cast<size_t>(index)];
  std::string text;
  for (char c : program.defines) text += c == '\n' ? ' ' : c;
  if (!program.weights.empty()) text += "+ weights (" + std::to_string(program.weights.size()) + " characters)";
  return text;
}

GLuint NetworkPasses::ValueTexture(int value) const {
  if (value < 0 || static_cast<size_t>(value) >= tensors.size()) return 0;
  return value == plan.output ? outputTexture : tensors[static_cast<size_t>(value)];
}

bool NetworkPasses::ValueIsFlat(int value) const {
  return value >= 0 && static_cast<size_t>(value) < flat.size() && flat[static_cast<size_t>(value)];
}

int NetworkPasses::FlatStride(int value) const { return ValueIsFlat(value) ? strides[static_cast<size_t>(value)] : 0; }

bool NetworkPasses::MakeResources() {
  GLint alignment = 0;
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
  GLint maxBlock = 0;
  glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &maxBlock);
  if (alignment <= 0 || (kBlockAlignmentVec4 * 16) % static_cast<size_t>(alignment) != 0 ||
      maxBlock < kWeightsBlockBytes) {
    Fail("the driver's uniform blocks do not fit the person network's weights");
    return false;
  }
  // Which layers each stored value needs: as many as its writer's draws fill.
  std::vector<int> layers(plan.values.size(), 0);
  for (const Draw& draw : draws) {
    const auto output = static_cast<size_t>(plan.passes[static_cast<size_t>(draw.pass)].output);
    layers[output] = std::max(layers[output], flat[output] ? plan.values[output].Slices() : draw.sliceBase + draw.perDraw);
  }
  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  const auto flatWeightRows = static_cast<GLint>(flatWeightData.size() / (4 * static_cast<size_t>(flatWeightWidth)));
  if (maxTexture < kMaxFlatWidth || maxTexture < flatWeightWidth || maxTexture < flatWeightRows) {
    Fail("the driver's textures are too small for the person network");
    return false;
  }
  tensors.assign(plan.values.size(), 0);
  for (size_t v = 0; v < plan.values.size(); ++v) {
    if (layers[v] == 0) continue;
    const Shape shape = plan.values[v];
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (static_cast<int>(v) == plan.output) {
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, shape.width, shape.height, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      outputTexture = texture;
    } else if (flat[v]) {
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, strides[v] * layers[v], shape.height, 0, GL_RGBA, GL_HALF_FLOAT,
                   nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      tensors[v] = texture;
    } else {
      glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
      glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA16F, shape.width, shape.height, layers[v], 0, GL_RGBA,
                   GL_HALF_FLOAT, nullptr);
      glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      tensors[v] = texture;
    }
    ffglex::debug_labels::Label(GL_TEXTURE, texture,
                                static_cast<int>(v) == plan.output ? std::string("person: network output")
                                                                   : "person: tensor " + std::to_string(v));
  }
  // The flat outputs' biases and weights, in float as the model has them.
  glGenTextures(1, &flatWeightTexture);
  glBindTexture(GL_TEXTURE_2D, flatWeightTexture);
  ffglex::debug_labels::Label(GL_TEXTURE, flatWeightTexture, "person: flat weights");
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, flatWeightWidth, flatWeightRows, 0, GL_RGBA, GL_FLOAT,
               flatWeightData.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
  glBindTexture(GL_TEXTURE_2D, 0);

  glGenBuffers(1, &weightBuffer);
  glBindBuffer(GL_UNIFORM_BUFFER, weightBuffer);
  ffglex::debug_labels::Label(GL_BUFFER, weightBuffer, "person: weights");
  glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(weightData.size() * sizeof(float)), weightData.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);

  framebuffers.clear();
  for (const Draw& draw : draws) {
    auto framebuffer = std::make_unique<ffglex::ContextFramebuffer>();
    const int output = plan.passes[static_cast<size_t>(draw.pass)].output;
    if (output == plan.output)
      framebuffer->Attach({outputTexture});
    else if (flat[static_cast<size_t>(output)])
      framebuffer->Attach({tensors[static_cast<size_t>(output)]});
    else
      framebuffer->AttachLayers(tensors[static_cast<size_t>(output)], draw.sliceBase, draw.perDraw);
    if (framebuffer->Get() == 0) {
      framebuffers.push_back(std::move(framebuffer));
      Fail("a person network target could not be made");
      return false;
    }
    framebuffers.push_back(std::move(framebuffer));
  }
  if (glGetError() != GL_NO_ERROR) {
    Fail("the person network's textures could not be made");
    return false;
  }
  return true;
}

void NetworkPasses::Fail(const std::string& why) {
  if (state != BuildState::kFailed) FFGLLog::LogToHost("Person: " + why);
  state = BuildState::kFailed;
}

NetworkPasses::BuildState NetworkPasses::BuildStep(GLuint picture, const ffglex::FFGLScreenQuad& quad, bool roundStores) {
  if (state != BuildState::kBuilding) return state;
  if (!resourcesMade) {
    if (!MakeResources()) return state;
    resourcesMade = true;
    roundStoresBuilt = roundStores;
  }
  Program& program = *programs[static_cast<size_t>(built)];
  const std::string defines = program.defines + (roundStoresBuilt ? "#define ROUND_STORE 1\n" : "");
  const bool flatOutput = draws[static_cast<size_t>(program.firstDraw)].outSlices > 0;
  program.program.SetSources(flatOutput ? shaders::kPersonSlicesVS : shaders::kQuadVS,
                             WithDefines(shaders::kPersonLayerFS, defines) +
                                 ffglex::ShaderText::Chunk("<generated weights>", program.weights));
  if (!program.program.Ensure()) {
    Fail("a network program failed to build");
    return state;
  }
  const GLuint id = program.program.GLID();
  // Its label says which of the network's builds of the layer program it is.
  ffglex::debug_labels::Label(GL_PROGRAM, id, ("person network: " + ProgramDescription(built)).substr(0, 240));
  const GLuint block = glGetUniformBlockIndex(id, "Weights");
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(id, block, kWeightsBinding);
  program.readSize = glGetUniformLocation(id, "readSize");
  program.sourceSize = glGetUniformLocation(id, "sourceSize");
  program.bSize = glGetUniformLocation(id, "bSize");
  program.padding = glGetUniformLocation(id, "padding");
  program.kernel = glGetUniformLocation(id, "layerKernel");
  program.stride = glGetUniformLocation(id, "layerStride");
  program.inSlices = glGetUniformLocation(id, "inSlices");
  program.sliceBase = glGetUniformLocation(id, "sliceBase");
  program.meanScale = glGetUniformLocation(id, "meanScale");
  program.bias = glGetUniformLocation(id, "bias");
  program.aStride = glGetUniformLocation(id, "aStride");
  program.bStride = glGetUniformLocation(id, "bStride");
  program.gateStride = glGetUniformLocation(id, "gateStride");
  program.residualStride = glGetUniformLocation(id, "residualStride");
  program.outStride = glGetUniformLocation(id, "outStride");
  program.outWidth = glGetUniformLocation(id, "outWidth");
  program.outSlices = glGetUniformLocation(id, "outSlices");
  program.weightRow = glGetUniformLocation(id, "weightRow");
  program.squeezeRow = glGetUniformLocation(id, "squeezeRow");
  {
    glUseProgram(id);
    const struct {
      const char* name;
      GLuint unit;
    } samplers[] = {{"srcA", kUnitA},
                    {"srcB", kUnitB},
                    {"gateTex", kUnitGate},
                    {"residualTex", kUnitResidual},
                    {"weightTex", kUnitWeights}};
    for (const auto& sampler : samplers)
      glUniform1i(glGetUniformLocation(id, sampler.name), static_cast<GLint>(sampler.unit));
    // A driver that compiles at the first draw (llvmpipe does) compiles now,
    // for the state the program really runs with.
    RunDraw(draws[static_cast<size_t>(program.firstDraw)], picture, quad);
    UnbindNetworkInputs();
  }
  ++built;
  if (built == static_cast<int>(programs.size())) state = BuildState::kReady;
  return state;
}

void NetworkPasses::RunDraw(const Draw& draw, GLuint picture, const ffglex::FFGLScreenQuad& quad) {
  const Pass& pass = plan.passes[static_cast<size_t>(draw.pass)];
  Program& program = *programs[static_cast<size_t>(draw.program)];
  const ffglex::debug_labels::ScopedGroup group("person network: pass " + std::to_string(draw.pass) + ", slices " +
                                                std::to_string(draw.sliceBase) + "+" + std::to_string(draw.perDraw));
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[static_cast<size_t>(&draw - draws.data())]->Get());
  glViewport(0, 0, draw.width, draw.height);
  glUseProgram(program.program.GLID());
  const struct {
    int value;
    GLuint unit;
  } inputs[] = {{pass.read.a, kUnitA}, {pass.read.b, kUnitB}, {pass.read.gate, kUnitGate}, {pass.residual, kUnitResidual}};
  for (const auto& input : inputs) {
    if (input.value < 0) continue;
    glActiveTexture(GL_TEXTURE0 + input.unit);
    const GLuint texture = input.value == plan.input ? picture : tensors[static_cast<size_t>(input.value)];
    glBindTexture(flat[static_cast<size_t>(input.value)] ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY, texture);
  }
  if (flat[static_cast<size_t>(pass.output)]) {
    glActiveTexture(GL_TEXTURE0 + kUnitWeights);
    glBindTexture(GL_TEXTURE_2D, flatWeightTexture);
  }
  glBindBufferRange(GL_UNIFORM_BUFFER, kWeightsBinding, weightBuffer,
                    static_cast<GLintptr>(draw.weightOffsetVec4 * 16), kWeightsBlockBytes);
  glUniform2i(program.readSize, draw.readWidth, draw.readHeight);
  glUniform2i(program.sourceSize, draw.sourceWidth, draw.sourceHeight);
  glUniform2i(program.bSize, draw.bWidth, draw.bHeight);
  glUniform2i(program.padding, draw.padLeft, draw.padTop);
  glUniform2i(program.kernel, draw.kernelW, draw.kernelH);
  glUniform2i(program.stride, draw.strideW, draw.strideH);
  glUniform1i(program.inSlices, draw.inSlices);
  glUniform1i(program.sliceBase, draw.sliceBase);
  glUniform1f(program.meanScale, draw.meanScale);
  glUniform1i(program.aStride, draw.aStride);
  glUniform1i(program.bStride, draw.bStride);
  glUniform1i(program.gateStride, draw.gateStride);
  glUniform1i(program.residualStride, draw.residualStride);
  glUniform1i(program.outStride, draw.outStride);
  glUniform1i(program.outWidth, draw.outWidth);
  glUniform1i(program.outSlices, draw.outSlices);
  glUniform1i(program.weightRow, draw.weightRow);
  glUniform1i(program.squeezeRow, draw.squeezeRow);
  glUniform4fv(program.bias, draw.perDraw, draw.bias.data());
  PassObserver* observer = CurrentPassObserver();
  if (observer) observer->BeforePass({0, static_cast<GLuint>(draw.width), static_cast<GLuint>(draw.height)});
  // A flat output: its slices' quads only, one instance each.
  if (draw.outSlices > 0)
    quad.DrawInstanced(draw.outSlices);
  else
    quad.Draw();
  if (observer) observer->AfterPass();
}

void NetworkPasses::Run(GLuint picture, const ffglex::FFGLScreenQuad& quad) {
  if (state != BuildState::kReady) return;
  for (const Draw& draw : draws) RunDraw(draw, picture, quad);
  UnbindNetworkInputs();
}

void NetworkPasses::Release() {
  for (auto& program : programs) program->program.Release();
  for (auto& framebuffer : framebuffers) framebuffer->Release();
  framebuffers.clear();
  const bool mayDelete = ffglex::MayDeleteGLNames();
  for (GLuint& texture : tensors)
    if (texture && mayDelete) glDeleteTextures(1, &texture);
  tensors.clear();
  if (outputTexture && mayDelete) glDeleteTextures(1, &outputTexture);
  outputTexture = 0;
  if (weightBuffer && mayDelete) glDeleteBuffers(1, &weightBuffer);
  weightBuffer = 0;
  if (flatWeightTexture && mayDelete) glDeleteTextures(1, &flatWeightTexture);
  flatWeightTexture = 0;
  resourcesMade = false;
  built = 0;
  state = BuildState::kBuilding;
}

}  // namespace person

namespace person {

bool TruncatesHalfFloatStores(const ffglex::FFGLScreenQuad& quad) {
  // Between the half floats 1 and 1 + 2^-10, nearer the upper.
  const float value = 1.0f + 0.75f / 1024.0f;
  ffglex::FFGLFBO target;
  LazyProgram probe(shaders::kPersonStoreProbeFS);
  bool truncates = false;
  if (target.Initialise(1, 1, GL_RGBA16F, "person: half-float store probe") && probe.Ensure()) {
    RunPass(probe.Program(), target, quad, {}, [&](ffglex::FFGLShader& program) { program.Set("value", value); });
    float read[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, read);
    truncates = read[0] < value;
  }
  probe.Release();
  target.Release();
  return truncates;
}

}  // namespace person
