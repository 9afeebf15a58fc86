#pragma once
// The person mask of a frame: the frame input reduced to the network's input
// tensor, the network, and its probability refined along the picture's
// edges into a mask of up to 960 texels wide that the mask pass and the main
// program read. Nothing of it exists until the first frame that asks for the
// person mask: then the model is read, and the programs are built one per
// frame, so switching to the person mask never stalls the host for long.
// Until the network is ready (and for good when the model is refused) the
// mask is empty. The host log says once that it is warming up, once when it
// is ready, or once why the model was refused.
#include <GL/glew.h>

#include <string>
#include <vector>

#include "gpu/Stage.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "person/refine/MaskRefinement.h"
#include "person/refine/NetworkInput.h"
#include "person/refine/OccupancyReadback.h"
#include "person/track/Tracker.h"
#include "person/gpu/NetworkPasses.h"

namespace person {

// The host-log lines (fxhost waits for the ready line before frames it keeps).
extern const char* const kWarmingUpLine;
extern const char* const kReadyLine;
extern const char* const kRefusedLine;  // followed by the reason

class PersonStage : public Stage {
 public:
  // One frame with the person mask on: builds what is missing (one program
  // at most), or runs the whole stage once ready. `frameInput` is the frame
  // input; its visible picture is its lower-left maxU x maxV, visibleW x
  // visibleH pixels. Returns the mask to read (r, uv over the visible
  // picture): the refined mask when ready, else an empty one; 0 only when not
  // even that can be made.
  GLuint Run(GLuint frameInput, float maxU, float maxV, int visibleW, int visibleH,
             const ffglex::FFGLScreenQuad& quad);

  bool Ready() const { return phase == Phase::kReady; }
  // The size of the mask the last Run returned (1 x 1 for the empty one).
  int MaskWidth() const { return maskWidth; }
  int MaskHeight() const { return maskHeight; }
  // The last Run was the first with the network's mask (the mask jumps from empty).
  bool NewlyReady() const { return newlyReady; }

  void Release() override;

  // For tests and tools: the model bytes the stage reads (the embedded model by default).
  void SetModel(const unsigned char* bytes, size_t size);
  const NetworkPasses& Network() const { return network; }
  const MaskRefinement& Refinement() const { return refinement; }
  const NetworkInput& Input() const { return input; }
  const Tracker& Tracking() const { return tracker; }
  // The crops and the discovery tile the last Run looked at (normalised, y down).
  const std::vector<Rect>& LastCrops() const { return lastCrops; }
  const Rect& LastDiscoveryTile() const { return lastTile; }
  // Tools and tests: each frame's tracking follows the frame before it exactly
  // (its grid is waited for, where the plugin takes it when the GPU has it).
  void SetWaitForTracking(bool wait) { waitForTracking = wait; }
  // Forgets the people followed (the next frames find them again).
  void ResetTracking();

  // The pictures of the network's batch: the whole frame, the crops, the discovery tile.
  static constexpr int kBatch = 1 + Tracker::kMaxCrops + 1;

 private:
  enum class Phase { kUnread, kBuilding, kReady, kRefused };
  GLuint EmptyMask();
  GLuint RefinedMask();
  void Refuse(const std::string& why);
  // The whole stage on a frame: the tracker's last grid, the batch's input,
  // the network, the refinement and the next grid. False when a pass cannot run.
  bool RunBatch(GLuint frameInput, float maxU, float maxV, int visibleW, int visibleH,
                const ffglex::FFGLScreenQuad& quad);

  Phase phase = Phase::kUnread;
  int step = 0;  // the build step the next frame takes
  bool newlyReady = false;
  int maskWidth = 0, maskHeight = 0;
  bool roundStores = false;
  const unsigned char* modelBytes = nullptr;
  size_t modelSize = 0;
  NetworkInput input;
  NetworkPasses network;
  MaskRefinement refinement;
  OccupancyReadback occupancy;
  Tracker tracker;
  OccupancyGrid grid;
  std::vector<Rect> lastCrops;
  Rect lastTile;
  bool waitForTracking = false;
  ffglex::FFGLFBO empty;  // 1 x 1, transparent black
};

}  // namespace person
