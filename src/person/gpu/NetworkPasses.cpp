#include "person/gpu/NetworkPasses.h"

#include <algorithm>

#include "gpu/Pass.h"
#include "gpu/ShaderDefines.h"
#include "kit/HostLog.h"
#include "kit/ffglex/DebugLabels.h"
#include "kit/ffglex/GLNames.h"
#include "kit/ffglex/HostStateGuard.h"
#include "shaders/Shaders.h"

namespace person {

namespace {

constexpr GLuint kWeightsBinding = 0;
constexpr GLsizeiptr kWeightsBlockBytes = kMaxWeightVec4 * 16;
// A sampler's texture unit is its place in the plan's list of samplers.
constexpr GLuint kUnitCount = static_cast<GLuint>(Sampler::kCount);
static_assert(kUnitCount <= ffglex::HostStateGuard::kUnits && kWeightsBinding < ffglex::HostStateGuard::kUniformBufferBindings,
              "the host's state on every unit and binding point the network uses is saved by the kit's guard");

// A layer program's fragment text: the shared tensor chunk, then the body
// of its pass kind, or the one generated with its weights written in.
ffglex::ShaderText FragmentText(const ProgramKey& key) {
  ffglex::ShaderText text = shaders::kPersonTensor;
  if (!key.weights.empty()) return text.Append("<generated weights>", key.weights);
  const struct {
    const char* name;
    const char* text;
  } bodies[] = {{"conv", shaders::kPersonConvFS},
                {"depthwise", shaders::kPersonDepthwiseFS},
                {"transpose", shaders::kPersonTransposeFS},
                {"squeeze-excite", shaders::kPersonSqueezeExciteFS},
                {"row sum", shaders::kPersonRowSumFS},
                {"copy", shaders::kPersonCopyFS}};
  for (const auto& b : bodies)
    if (key.body == b.name) text.Append(b.text);
  return text;
}

// Sends a named uniform's values to its location in the bound program.
void SendUniform(GLint location, const UniformValue& u) {
  if (location < 0) return;
  const GLsizei count = u.Elements();
  if (u.isFloat) {
    if (u.components == 1) glUniform1fv(location, count, u.floats.data());
    else if (u.components == 2) glUniform2fv(location, count, u.floats.data());
    else glUniform4fv(location, count, u.floats.data());
  } else {
    if (u.components == 1) glUniform1iv(location, count, u.ints.data());
    else if (u.components == 2) glUniform2iv(location, count, u.ints.data());
    else glUniform4iv(location, count, u.ints.data());
  }
}

// The names of a program's active uniforms outside blocks, but its samplers
// (an array's without its "[0]").
std::vector<std::string> ActiveUniforms(GLuint program) {
  GLint count = 0, longest = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
  std::vector<std::string> names;
  std::vector<char> name(static_cast<size_t>(std::max(longest, 1)));
  for (GLuint i = 0; i < static_cast<GLuint>(count); ++i) {
    GLint block = -1;
    glGetActiveUniformsiv(program, 1, &i, GL_UNIFORM_BLOCK_INDEX, &block);
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, i, static_cast<GLsizei>(name.size()), &length, &size, &type, name.data());
    if (block >= 0 || type == GL_SAMPLER_2D || type == GL_SAMPLER_2D_ARRAY) continue;
    std::string text(name.data(), static_cast<size_t>(length));
    if (text.size() > 3 && text.compare(text.size() - 3, 3, "[0]") == 0) text.resize(text.size() - 3);
    names.push_back(std::move(text));
  }
  return names;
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

bool NetworkPasses::Prepare(Network net, std::string& error) {
  Release();
  network = std::move(net);
  programs.clear();
  if (!PlanDraws(network, settings, draws, error)) return false;
  for (size_t p = 0; p < draws.programs.size(); ++p) programs.push_back(std::make_unique<LazyProgram>());
  locations.assign(draws.draws.size(), {});
  state = BuildState::kBuilding;
  return true;
}

GLuint NetworkPasses::ValueTexture(int value) const {
  if (value < 0 || static_cast<size_t>(value) >= tensors.size()) return 0;
  return value == draws.passes.output ? outputTexture : tensors[static_cast<size_t>(value)];
}

bool NetworkPasses::ValueIsFlat(int value) const {
  return value >= 0 && static_cast<size_t>(value) < draws.layouts.size() && draws.layouts[static_cast<size_t>(value)].flat;
}

int NetworkPasses::FlatStride(int value) const {
  return ValueIsFlat(value) ? draws.layouts[static_cast<size_t>(value)].stride : 0;
}

bool NetworkPasses::MakeResources() {
  const PassPlan& plan = draws.passes;
  GLint alignment = 0;
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
  GLint maxBlock = 0;
  glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &maxBlock);
  if (alignment <= 0 || (kBlockAlignmentVec4 * 16) % alignment != 0 || maxBlock < kWeightsBlockBytes) {
    Fail("the driver's uniform blocks do not fit the person network's weights");
    return false;
  }
  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  const GLint flatWeightRows = draws.FlatWeightRows();
  if (maxTexture < kMaxFlatWidth || maxTexture < draws.flatWeightWidth || maxTexture < flatWeightRows) {
    Fail("the driver's textures are too small for the person network");
    return false;
  }
  tensors.assign(plan.values.size(), 0);
  for (size_t v = 0; v < plan.values.size(); ++v) {
    const int layers = draws.layers[v];
    if (layers == 0) continue;
    const Shape shape = plan.values[v];
    const TensorLayout layout = draws.layouts[v];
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
    } else if (layout.flat) {
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, layout.stride * layers, shape.height, 0, GL_RGBA, GL_HALF_FLOAT,
                   nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      tensors[v] = texture;
    } else {
      glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
      glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA16F, shape.width, shape.height, layers, 0, GL_RGBA,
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
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, draws.flatWeightWidth, flatWeightRows, 0, GL_RGBA, GL_FLOAT,
               draws.flatWeights.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
  glBindTexture(GL_TEXTURE_2D, 0);

  glGenBuffers(1, &weightBuffer);
  glBindBuffer(GL_UNIFORM_BUFFER, weightBuffer);
  ffglex::debug_labels::Label(GL_BUFFER, weightBuffer, "person: weights");
  glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(draws.uniformWeights.size() * sizeof(float)),
               draws.uniformWeights.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);

  framebuffers.clear();
  for (const PlannedDraw& draw : draws.draws) {
    auto framebuffer = std::make_unique<ffglex::ContextFramebuffer>();
    if (draw.output == plan.output)
      framebuffer->Attach({outputTexture});
    else if (draws.layouts[static_cast<size_t>(draw.output)].flat)
      framebuffer->Attach({tensors[static_cast<size_t>(draw.output)]});
    else
      framebuffer->AttachLayers(tensors[static_cast<size_t>(draw.output)], draw.firstLayer, draw.layers);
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

bool NetworkPasses::BindUniforms(int program) {
  ffglex::FFGLShader& shader = programs[static_cast<size_t>(program)]->Program();
  const std::vector<std::string> active = ActiveUniforms(shader.GetGLID());
  for (size_t d = 0; d < draws.draws.size(); ++d) {
    const PlannedDraw& draw = draws.draws[d];
    if (draw.program != program) continue;
    std::vector<GLint>& found = locations[d];
    found.clear();
    for (const UniformValue& u : draw.uniforms) found.push_back(shader.FindUniform(u.name.c_str()));
    for (const std::string& name : active) {
      const bool set = std::any_of(draw.uniforms.begin(), draw.uniforms.end(),
                                   [&](const UniformValue& u) { return u.name == name; });
      if (!set) {
        Fail("a person network draw leaves its program's uniform " + name + " unset");
        return false;
      }
    }
  }
  return true;
}

NetworkPasses::BuildState NetworkPasses::BuildStep(GLuint picture, const ffglex::FFGLScreenQuad& quad, bool roundStores) {
  if (state != BuildState::kBuilding) return state;
  if (!resourcesMade) {
    if (!MakeResources()) return state;
    resourcesMade = true;
    roundStoresBuilt = roundStores;
  }
  const ProgramKey& key = draws.programs[static_cast<size_t>(built)];
  LazyProgram& program = *programs[static_cast<size_t>(built)];
  const std::string defines = key.defines + (roundStoresBuilt ? "#define ROUND_STORE 1\n" : "");
  program.SetSources(key.slicesVertex ? shaders::kPersonSlicesVS : shaders::kQuadVS,
                     WithDefines(FragmentText(key), defines));
  if (!program.Ensure()) {
    Fail("a network program failed to build");
    return state;
  }
  const GLuint id = program.GLID();
  // Its label says which of the network's layer programs it is.
  ffglex::debug_labels::Label(GL_PROGRAM, id, ("person network: " + key.Description()).substr(0, 240));
  const GLuint block = glGetUniformBlockIndex(id, "Weights");
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(id, block, kWeightsBinding);
  if (!BindUniforms(built)) return state;
  glUseProgram(id);
  for (GLuint unit = 0; unit < kUnitCount; ++unit)
    program.Program().SetInt(SamplerName(static_cast<Sampler>(unit)), static_cast<int>(unit));
  // A driver that compiles at the first draw (llvmpipe does) compiles now,
  // for the state the program really runs with.
  RunDraw(static_cast<size_t>(draws.firstDraw[static_cast<size_t>(built)]), picture, quad);
  UnbindNetworkInputs();
  ++built;
  if (built == ProgramCount()) state = BuildState::kReady;
  return state;
}

void NetworkPasses::RunDraw(size_t index, GLuint picture, const ffglex::FFGLScreenQuad& quad) {
  const PlannedDraw& draw = draws.draws[index];
  LazyProgram& program = *programs[static_cast<size_t>(draw.program)];
  const ffglex::debug_labels::ScopedGroup group("person network: pass " + std::to_string(draw.pass) + ", slices " +
                                                std::to_string(draw.firstLayer) + "+" + std::to_string(draw.layers));
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[index]->Get());
  glViewport(0, 0, draw.width, draw.height);
  glUseProgram(program.GLID());
  for (const TextureRead& read : draw.reads) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLuint>(read.sampler));
    if (read.value < 0)
      glBindTexture(GL_TEXTURE_2D, flatWeightTexture);
    else
      glBindTexture(draws.layouts[static_cast<size_t>(read.value)].flat ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY,
                    read.value == draws.passes.input ? picture : tensors[static_cast<size_t>(read.value)]);
  }
  glBindBufferRange(GL_UNIFORM_BUFFER, kWeightsBinding, weightBuffer,
                    static_cast<GLintptr>(draw.weightOffsetVec4 * 16), kWeightsBlockBytes);
  const std::vector<GLint>& found = locations[index];
  for (size_t u = 0; u < draw.uniforms.size(); ++u) SendUniform(found[u], draw.uniforms[u]);
  PassObserver* observer = CurrentPassObserver();
  if (observer) observer->BeforePass({0, static_cast<GLuint>(draw.width), static_cast<GLuint>(draw.height)});
  // A flat output: its slices' quads only, one instance each.
  if (draw.instances > 0)
    quad.DrawInstanced(draw.instances);
  else
    quad.Draw();
  if (observer) observer->AfterPass();
}

void NetworkPasses::Run(GLuint picture, const ffglex::FFGLScreenQuad& quad) {
  if (state != BuildState::kReady) return;
  for (size_t d = 0; d < draws.draws.size(); ++d) RunDraw(d, picture, quad);
  UnbindNetworkInputs();
}

void NetworkPasses::Release() {
  for (auto& program : programs) program->Release();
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
