/*
 * Declares the effect's parameters and shader text, and steers its main pass through the
 * framework's hooks. Before the pass, the flower tables are made, then the split draw is prepared
 * from them, and last the table of tiles worth showing. The draw uses those results, with the
 * flower textures bound just before it and unbound just after. Each stage depends on the one
 * before, and a failure falls back to drawing more pixels with the whole program.
 */
#include "effects/bloomvale/Bloomvale.h"

#include <optional>
#include <string>

#include "framework/ShaderAssembly.h"
#include "shaders/Shaders.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

Bloomvale::Bloomvale() : Bloomvale(shaders::kBloomvaleHeads) {}

Bloomvale::Bloomvale(const ffglex::ShaderText& flowerHeadsSource) {
  AddParam(ParamOption::Create("Palette", {"Fire", "Rose", "Ice", "Violet", "Gold"}, 0));
  AddParam(ParamRange::Create("Flower_Size", bloomvale::kDefaultFlowerSize,
                              {bloomvale::kMinFlowerSize, bloomvale::kMaxFlowerSize}));
  AddParam(ParamRange::Create("Flower_Density", 0.6f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Edge_Width", 0.45f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Spin", 0.25f, {0.0f, 3.0f}));
  AddParam(ParamRange::Create("Grade", 1.0f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Petals", 0.85f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Petal_Speed", 0.7f, {0.0f, 3.0f}));
  AddParam(ParamRange::Create("Wind", 0.35f, {-1.0f, 1.0f}));
  AddParam(ParamRange::Create("Volume_3D", 0.0f, {0.0f, 1.0f}));
  // The panel's groups; the framework's parameters join "Look", "Motion",
  // "Debris", "Performer" and "Output".
  for (const char* name : {"Palette", "Grade", "Volume_3D"}) SetGroup(name, "Look");
  for (const char* name : {"Flower_Size", "Flower_Density", "Edge_Width", "Spin"}) SetGroup(name, "Flowers");
  for (const char* name : {"Petals", "Petal_Speed", "Wind"}) SetGroup(name, "Petals");
  // Leaf Paper debris for "Auto"; the person is keyed by alpha.
  setupEffect(shaders::kBloomvaleFlower + flowerHeadsSource + shaders::kBloomvaleSource, false, 2, 0);
}

Bloomvale::~Bloomvale() = default;

FFResult Bloomvale::Init() {
  if (FXBase::Init() != FF_SUCCESS) return FF_FAIL;
  const ffglex::ShaderText flower = shaders::kBloomvaleFlower;
  const ffglex::ShaderText cells = shader_assembly::AssembleEffectPass(flower + shaders::kBloomvaleCells);
  // The summary and list passes share this search text, so both judge by the same code which heads
  // meet a tile.
  const ffglex::ShaderText search = flower + shaders::kBloomvaleTileSearch;
  const ffglex::ShaderText summary = shader_assembly::AssembleEffectPass(search + shaders::kBloomvaleTileSummary);
  const ffglex::ShaderText tiles = shader_assembly::AssembleEffectPass(search + shaders::kBloomvaleTiles);
  split.Configure(VertexShader(), BuildFragmentProgram(GetFragmentShader()));
  return flowers.Init(VertexShader(), BuildFragmentProgram(cells), BuildFragmentProgram(summary),
                      BuildFragmentProgram(tiles))
             ? FF_SUCCESS
             : FF_FAIL;
}

// The shown-tile name is zeroed with its owner, so ShownTiles cannot return a texture that was
// released.
void Bloomvale::Clean() {
  split.Release();
  flowers.Release();
  quietTiles.Release();
  shownTiles = 0;
  FXBase::Clean();
}

void Bloomvale::PrepareMainPass(const MainPassSetup& setup) {
  // This frame's values, as the main program gets them.
  const ffglex::UniformValues& values = *setup.kitUniforms;
  // A false result does not end the frame: the main program still draws, so its flower uniforms
  // are added either way.
  const bool tables = flowers.Run(setup, values.Float("Flower_Size", bloomvale::kDefaultFlowerSize), quad);
  flowers.AddMainUniforms(MainUniforms());
  // Without tile lists every pixel must run the whole program: no split.
  const std::optional<float> volume = values.FindFloat("Volume_3D");
  // Written as a negated comparison so that NaN counts as relief. A missing value or 0.0 gives no
  // relief, 0.5 does.
  const bool relief = volume && !(*volume <= 0.001f);
  const GLenum format = setup.destination8Bit ? GL_RGBA8 : GL_RGBA32F;
  // Cleared ahead of the early return, or an unsplit frame would keep the table of an earlier one.
  shownTiles = 0;
  // The order of the tests matters: split.Prepare runs only when splitting is wanted and this
  // frame's tables exist.
  if (!splitMainPass || !tables || !split.Prepare(setup.width, setup.height, format, relief)) {
    split.Cancel();
    return;
  }
  // Undecorated pixels whose mask is empty are transparent black in every build.
  if (quietTilesOn) shownTiles = quietTiles.Run(setup.quietTiles, setup.fields, setup.width, setup.height, quad);
}

void Bloomvale::BeforeMainDraw() { flowers.Bind(); }

void Bloomvale::DrawMain() {
  split.Draw(shader, MainUniforms(), MainDestination(), quad, flowers.TileLists(), flowers.TileTexels(),
             shownTiles);
}

void Bloomvale::AfterMainDraw() { flowers.Unbind(); }
