#include "person/PersonStage.h"

#include "gpu/Pass.h"
#include "kit/HostLog.h"
#include "person/model/EmbeddedModels.h"
#include "person/gpu/DriverProbes.h"

namespace person {

const char* const kWarmingUpLine = "Person mask: warming up the network, the mask stays empty until it is ready";
const char* const kReadyLine = "Person mask: network ready";
const char* const kRefusedLine = "Person mask: model refused, the mask stays empty: ";

void PersonStage::SetModel(const unsigned char* bytes, size_t size) {
  Release();
  phase = Phase::kUnread;
  modelBytes = bytes;
  modelSize = size;
}

void PersonStage::Refuse(const std::string& why) {
  FFGLLog::LogToHost(kRefusedLine + why);
  phase = Phase::kRefused;
}

GLuint PersonStage::EmptyMask() {
  maskWidth = maskHeight = 1;
  if (!empty.Exists()) {
    if (!empty.Initialise(1, 1, GL_RGBA8, "person: empty mask")) return 0;
    ClearTarget(empty);
  }
  return empty.GetTextureHandle();
}

GLuint PersonStage::RefinedMask() {
  maskWidth = refinement.Width();
  maskHeight = refinement.Height();
  return refinement.Mask();
}

GLuint PersonStage::Run(GLuint frameInput, float maxU, float maxV, int visibleW, int visibleH,
                        const ffglex::FFGLScreenQuad& quad) {
  newlyReady = false;
  switch (phase) {
    case Phase::kRefused: return EmptyMask();
    case Phase::kUnread: {
      // The model, read when first asked for; then one program per frame.
      const unsigned char* bytes = modelBytes ? modelBytes : embedded::kPersonLandscapeModel;
      const size_t size = modelBytes ? modelSize : embedded::kPersonLandscapeModelSize;
      person::Network layers;
      std::string error;
      if (!ReadNetwork(bytes, size, layers, error) || !network.Prepare(std::move(layers), error)) {
        Refuse(error);
        return EmptyMask();
      }
      FFGLLog::LogToHost(kWarmingUpLine);
      roundStores = TruncatesHalfFloatStores(quad);
      phase = Phase::kBuilding;
      step = 0;
      return EmptyMask();
    }
    case Phase::kBuilding: {
      const Shape tensor = network.InputShape();
      const RefinedSize refined = refinement.SizeFor(visibleW, visibleH);
      if (step == 0) {
        if (!input.Run(frameInput, maxU, maxV, visibleW, visibleH, refined.width, refined.height, tensor.width,
                       tensor.height, quad)) {
          Refuse("the input pass could not be built");
          return EmptyMask();
        }
        ++step;
        return EmptyMask();
      }
      if (network.State() == NetworkPasses::BuildState::kBuilding) {
        if (network.BuildStep(input.Texture(), quad, roundStores) == NetworkPasses::BuildState::kFailed)
          Refuse("the network's passes could not be built");
        return EmptyMask();
      }
      // The refinement's programs last, one a frame; then a frame that runs
      // the whole stage once gives the first mask.
      if (!refinement.BuildNext()) {
        if (refinement.Failed()) Refuse("the mask refinement could not be built");
        return EmptyMask();
      }
      if (!input.Run(frameInput, maxU, maxV, visibleW, visibleH, refined.width, refined.height, tensor.width,
                     tensor.height, quad))
        return EmptyMask();
      network.Run(input.Texture(), quad);
      if (!refinement.Run(network.Output(), input.Texture(), tensor.width, tensor.height, input.Reduced(),
                          refined.width, refined.height, quad)) {
        Refuse("the mask refinement could not be built");
        return EmptyMask();
      }
      phase = Phase::kReady;
      newlyReady = true;
      FFGLLog::LogToHost(kReadyLine);
      return RefinedMask();
    }
    case Phase::kReady: break;
  }
  const Shape tensor = network.InputShape();
  const RefinedSize refined = refinement.SizeFor(visibleW, visibleH);
  if (!input.Run(frameInput, maxU, maxV, visibleW, visibleH, refined.width, refined.height, tensor.width,
                 tensor.height, quad))
    return EmptyMask();
  network.Run(input.Texture(), quad);
  if (!refinement.Run(network.Output(), input.Texture(), tensor.width, tensor.height, input.Reduced(), refined.width,
                      refined.height, quad))
    return EmptyMask();
  return RefinedMask();
}

void PersonStage::Release() {
  input.Release();
  network.Release();
  refinement.Release();
  empty.Release();
  // The network's plan stays (CPU data); its programs are built again.
  if (phase != Phase::kUnread && phase != Phase::kRefused) phase = Phase::kBuilding;
  step = 0;
}

}  // namespace person
