/*
 * Takes the person mask from an unread model to a result per frame, as a state machine that Run
 * advances. While it builds, each Run does one step and returns a 1 x 1 empty mask. Once ready,
 * RunBatch sends the frame through input, network, refinement and occupancy grid, and that grid
 * steers the crops of a later frame through the tracker. A refusal lasts until SetModel, because
 * Release leaves that phase alone.
 */
#include "person/PersonStage.h"

#include "gpu/Pass.h"
#include "kit/HostLog.h"
#include "person/model/EmbeddedModels.h"
#include "person/gpu/DriverProbes.h"

namespace person {

const char* const kWarmingUpLine = "Person mask: warming up the network, the mask stays empty until it is ready";
const char* const kReadyLine = "Person mask: network ready";
const char* const kRefusedLine = "Person mask: model refused, the mask stays empty: ";

// Keeps the pointer and not a copy, so the bytes must stay valid at least until Run has read them.
// A null pointer selects the embedded model, whatever the size says.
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
  // The reported size becomes 1 x 1 even when the texture cannot be made and 0 is returned.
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
      network.SetBatch(kBatch);
      if (!ReadNetwork(bytes, size, layers, error) || !network.Prepare(std::move(layers), error)) {
        Refuse(error);
        return EmptyMask();
      }
      FFGLLog::LogToHost(kWarmingUpLine);
      // Probed once per model read. The answer survives Release, which goes back to building and
      // not to this phase.
      roundStores = TruncatesHalfFloatStores(quad);
      phase = Phase::kBuilding;
      step = 0;
      return EmptyMask();
    }
    case Phase::kBuilding: {
      const Shape tensor = network.InputShape();
      const RefinedSize refined = refinement.SizeFor(visibleW, visibleH);
      if (step == 0) {
        // No track exists before the network has run, so default rectangles fill the places of the
        // crops and the discovery tile. The pass still gives BuildStep a picture of the right size
        // to draw with.
        const std::vector<Rect> nothing(static_cast<size_t>(kBatch - 1));
        if (!input.Run(frameInput, maxU, maxV, visibleW, visibleH, refined.width, refined.height, tensor.width,
                       tensor.height, nothing, quad)) {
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
        // A false BuildNext means either that more programs are to come or that one failed; Failed
        // tells the two apart.
        if (refinement.Failed()) Refuse("the mask refinement could not be built");
        return EmptyMask();
      }
      ResetTracking();
      if (!RunBatch(frameInput, maxU, maxV, visibleW, visibleH, quad)) {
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
  // A failure here costs only this frame: the phase stays ready and the next Run tries again.
  if (!RunBatch(frameInput, maxU, maxV, visibleW, visibleH, quad)) return EmptyMask();
  return RefinedMask();
}

// The grid goes with the tracks, since a leftover one would feed old positions into the next
// tracker update.
void PersonStage::ResetTracking() {
  tracker.Reset();
  occupancy.Drop();
}

bool PersonStage::RunBatch(GLuint frameInput, float maxU, float maxV, int visibleW, int visibleH,
                           const ffglex::FFGLScreenQuad& quad) {
  const Shape tensor = network.InputShape();
  const RefinedSize refined = refinement.SizeFor(visibleW, visibleH);
  // Has to come before the aspects below, which divide by both heights.
  if (visibleW <= 0 || visibleH <= 0 || tensor.width <= 0 || tensor.height <= 0) return false;
  // Where to look: from the last grid the GPU has finished (a new picture
  // shape forgets every track first).
  const float aspect = static_cast<float>(visibleW) / static_cast<float>(visibleH);
  tracker.SetAspects(aspect, static_cast<float>(tensor.width) / static_cast<float>(tensor.height));
  // When no grid has arrived, the tracker is not updated and its present crops serve again.
  if (occupancy.Take(grid, waitForTracking)) tracker.Update(grid);
  lastCrops = tracker.Crops();
  lastTile = tracker.DiscoveryTile();
  std::vector<Rect> crops = lastCrops;
  // Padding to a fixed count keeps the discovery tile in the last slot however few people are
  // followed. The places then line up with the batch: slot 0 the whole frame, slots 1 to kMaxCrops
  // the crops, slot kMaxCrops + 1 the tile.
  crops.resize(static_cast<size_t>(Tracker::kMaxCrops));
  crops.push_back(lastTile);
  std::vector<Rect> places = {Rect{0, 0, 1, 1}};
  places.insert(places.end(), crops.begin(), crops.end());

  if (!input.Run(frameInput, maxU, maxV, visibleW, visibleH, refined.width, refined.height, tensor.width,
                 tensor.height, crops, quad))
    return false;
  network.Run(input.Texture(), quad);
  if (!refinement.Run(network.Output(), input.Texture(), tensor.width, tensor.height, places, kBatch - 1, kBatch - 1,
                      input.Reduced(), refined.width, refined.height, quad))
    return false;
  // Take has already run for this frame, so this grid reaches the tracker in the next Run at the
  // earliest.
  occupancy.Run(refinement.Mask(), refinement.Width(), refinement.Height(), quad);
  return true;
}

void PersonStage::Release() {
  input.Release();
  network.Release();
  refinement.Release();
  occupancy.Release();
  tracker.Reset();
  empty.Release();
  // The network's plan stays (CPU data); its programs are built again.
  if (phase != Phase::kUnread && phase != Phase::kRefused) phase = Phase::kBuilding;
  // Step 0 draws the input pass again, whose texture BuildStep needs.
  step = 0;
}

}  // namespace person
