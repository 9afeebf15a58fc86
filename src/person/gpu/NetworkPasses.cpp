/*
 * Plans a network's draws, builds their programs over successive calls, then runs the draws in
 * order for each frame. Prepare makes the plan; BuildStep makes the GL resources on its first call
 * and one program per call, which it also draws with once; Run does nothing until the last program
 * is built. Release drops the GL objects but keeps the plan, so building can start over without
 * Prepare.
 */
#include "person/gpu/NetworkPasses.h"

#include "gpu/Pass.h"
#include "kit/HostLog.h"
#include "kit/ffglex/DebugLabels.h"
#include "kit/ffglex/HostStateGuard.h"

namespace person {

namespace {

constexpr GLuint kWeightsBinding = LayerPrograms::kWeightsBinding;
constexpr GLsizeiptr kWeightsBlockBytes = kMaxWeightVec4 * 16;
// A sampler's texture unit is its place in the plan's list of samplers.
constexpr GLuint kUnitCount = static_cast<GLuint>(Sampler::kCount);
static_assert(kUnitCount <= ffglex::HostStateGuard::kUnits && kWeightsBinding < ffglex::HostStateGuard::kUniformBufferBindings,
              "the host's state on every unit and binding point the network uses is saved by the kit's guard");

// Leaves the units, the weights' binding point and the program as every
// pass of the toolbox leaves them (nothing bound); the host's own state is
// the kit's guard's to put back.
void UnbindNetworkInputs() {
  for (GLuint unit = 0; unit < kUnitCount; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    // Both targets are cleared because flat tensors are bound as 2D textures and the others as
    // arrays, on the same units.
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
  // Has to run before Reset, which discards the list through which the old programs are released.
  // It also sets the state to kBuilding, so after a failed plan the caller must not go on to
  // BuildStep.
  Release();
  network = std::move(net);
  if (!PlanDraws(network, settings, draws, error)) return false;
  programs.Reset(draws);
  state = BuildState::kBuilding;
  return true;
}

GLuint NetworkPasses::ValueTexture(int value) const { return resources.Tensor(value); }

bool NetworkPasses::ValueIsFlat(int value) const {
  // Negative indices and those beyond the plan count as not flat, which makes FlatStride return 0
  // for them.
  return value >= 0 && static_cast<size_t>(value) < draws.layouts.size() && draws.layouts[static_cast<size_t>(value)].flat;
}

int NetworkPasses::FlatStride(int value) const {
  return ValueIsFlat(value) ? draws.layouts[static_cast<size_t>(value)].stride : 0;
}

void NetworkPasses::Fail(const std::string& why) {
  // Only the first failure is logged; repeated ones leave the state as it is.
  if (state != BuildState::kFailed) FFGLLog::LogToHost("Person: " + why);
  state = BuildState::kFailed;
}

NetworkPasses::BuildState NetworkPasses::BuildStep(GLuint picture, const ffglex::FFGLScreenQuad& quad, bool roundStores) {
  if (state != BuildState::kBuilding) return state;
  std::string why;
  if (!resourcesMade) {
    if (!resources.Make(draws, why)) {
      Fail(why);
      return state;
    }
    resourcesMade = true;
    // Fixed at the first step, so all programs of one build treat stores alike even if a later
    // call passes another value.
    roundStoresBuilt = roundStores;
  }
  if (!programs.Build(draws, built, roundStoresBuilt, why)) {
    Fail(why);
    return state;
  }
  // A driver that compiles at the first draw (llvmpipe does) compiles now,
  // for the state the program really runs with.
  RunDraw(static_cast<size_t>(draws.firstDraw[static_cast<size_t>(built)]), picture, quad);
  UnbindNetworkInputs();
  ++built;
  // With three programs, the third call raises built from 2 to 3 and ends the build.
  if (built == ProgramCount()) state = BuildState::kReady;
  return state;
}

void NetworkPasses::RunDraw(size_t index, GLuint picture, const ffglex::FFGLScreenQuad& quad) {
  const PlannedDraw& draw = draws.draws[index];
  const ffglex::debug_labels::ScopedGroup group(draw.name);
  glBindFramebuffer(GL_FRAMEBUFFER, resources.Framebuffer(index));
  glViewport(0, 0, draw.width, draw.height);
  // Bound before Send, whose uniform calls act on the current program.
  glUseProgram(programs.Program(draw.program));
  for (const TextureRead& read : draw.reads) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLuint>(read.sampler));
    // A negative index stands for the flat weights texture. The plan's input value is the caller's
    // picture, and other indices are tensors owned by the resources.
    if (read.value < 0)
      glBindTexture(GL_TEXTURE_2D, resources.FlatWeights());
    else
      glBindTexture(draws.layouts[static_cast<size_t>(read.value)].flat ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY,
                    read.value == draws.passes.input ? picture : resources.Tensor(read.value));
  }
  // The full block is bound however few weights the draw uses, as GL needs the range to cover the
  // block the shader declares. Offsets count vec4s of 16 bytes, so 64 becomes byte 1024, and must
  // meet the driver's uniform offset alignment.
  glBindBufferRange(GL_UNIFORM_BUFFER, kWeightsBinding, resources.WeightBuffer(),
                    static_cast<GLintptr>(draw.weightOffsetVec4 * 16), kWeightsBlockBytes);
  programs.Send(draws, index);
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
  // Plan order matters, since a draw can read tensors that earlier draws wrote.
  for (size_t d = 0; d < draws.draws.size(); ++d) RunDraw(d, picture, quad);
  UnbindNetworkInputs();
}

void NetworkPasses::Release() {
  programs.Release();
  resources.Release();
  resourcesMade = false;
  built = 0;
  // This clears kFailed as well, so a failed build can be tried again from the first program.
  state = BuildState::kBuilding;
}

}  // namespace person
