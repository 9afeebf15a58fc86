#pragma once
// The person network on the GPU: runs the draw plan (plan/DrawPlan.h) with
// no decision of its own. Its resources (NetworkResources.h) are the tensors
// the plan lays out (half-float array textures, one layer per four channels,
// or flat 2D textures) and the weight stores the plan packs; its programs
// (LayerPrograms.h) are built one per call of BuildStep, so a host never
// waits for all of them in one frame; one draw routine binds any draw's
// tensors and sets its named uniforms. Release is the one release path.
#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/ffglex/FFGLScreenQuad.h"
#include "person/gpu/LayerPrograms.h"
#include "person/gpu/NetworkResources.h"
#include "person/model/Network.h"
#include "person/plan/DrawPlan.h"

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
  void SetInlineMinTexels(int texels) { settings.inlineMinTexels = texels; }
  // Likewise: tensors of at most this many texels per slice are flat (0: none).
  void SetFlatMaxTexels(int texels) { settings.layouts.flatMaxTexels = texels; }
  void SetFlatDepthwise(bool on) { settings.layouts.flatDepthwise = on; }
  // Before Prepare: the pictures each Run takes (1 .. kMaxBatch), one above
  // the other in the input and the output, each `InputShape().height` rows.
  void SetBatch(int pictures) { settings.batch = pictures; }
  int Batch() const { return draws.batch; }

  // Makes the tensors and the weight stores at the first call, then builds
  // one program (and draws it once on `picture`, the network's input, so a
  // driver that compiles at the first draw does so now) per call. `roundStores`: the driver truncates when it
  // stores half floats (see DriverProbes.h). A failure is logged
  // once and stays until Release.
  BuildState BuildStep(GLuint picture, const ffglex::FFGLScreenQuad& quad, bool roundStores);
  BuildState State() const { return state; }
  int ProgramsBuilt() const { return built; }
  int ProgramCount() const { return static_cast<int>(draws.programs.size()); }
  int DrawCount() const { return static_cast<int>(draws.draws.size()); }
  // The planned pass that draw `draw` (in the order Run draws them) belongs to.
  int DrawPass(int draw) const { return draws.draws[static_cast<size_t>(draw)].pass; }
  // What program `index` is built from: its defines (and whether its weights are written in).
  std::string ProgramDescription(int index) const { return draws.programs[static_cast<size_t>(index)].Description(); }

  // Runs the network on `picture` (RGBA16F, the input's width x Batch()
  // times its height, each picture's top row first, RGB in r, g, b). Only
  // when ready.
  void Run(GLuint picture, const ffglex::FFGLScreenQuad& quad);

  // The output: a 2D RGBA16F texture of the output's size (Batch() times its
  // height, the pictures in the input's order), each picture's first row its
  // top, channels 0..3 in r..a.
  GLuint Output() const { return resources.Output(); }
  // Any stored value (an array texture, layer s = channels 4s..4s+3, or when
  // flat a 2D texture, slice s at columns s*stride on); 0 when the value is not stored.
  GLuint ValueTexture(int value) const;
  bool ValueIsFlat(int value) const;
  // A flat value's columns from one slice to the next.
  int FlatStride(int value) const;
  const Network& Layers() const { return network; }
  const PassPlan& Plan() const { return draws.passes; }
  const DrawPlan& Draws() const { return draws; }
  Shape InputShape() const;

  void Release();

 private:
  void RunDraw(size_t draw, GLuint picture, const ffglex::FFGLScreenQuad& quad);
  void Fail(const std::string& why);

  Network network;
  DrawSettings settings;
  DrawPlan draws;
  NetworkResources resources;
  LayerPrograms programs;
  BuildState state = BuildState::kBuilding;
  bool resourcesMade = false;
  bool roundStoresBuilt = false;
  int built = 0;
};

}  // namespace person
