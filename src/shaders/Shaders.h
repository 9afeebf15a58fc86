#pragma once
// Every GLSL text of the plugin, embedded at build time from src/shaders and
// src/effects (one generated source per .glsl file).
namespace shaders {
// The file an embedded text was made from ("mask_fs.glsl"), by the text's
// address (one of the constants below); nullptr for any other text.
const char* FileName(const char* text);
// Kit: vertex shader and the header in front of every effect program.
extern const char kKitVertex[];
extern const char kKitHeader[];
// Effect program assembly.
extern const char kSafeBuiltins[];
extern const char kLibraryCommon[];
extern const char kLibraryPhysics[];
extern const char kLibrary3D[];
extern const char kMainPrelude[];
extern const char kMainWrapper[];
extern const char kPrePrelude[];
extern const char kPreWrapper[];
extern const char kStatePrelude[];
extern const char kStateWrapper[];
// Framework passes.
extern const char kQuadVS[];
extern const char kMaskFS[];
extern const char kBlurFS[];
extern const char kStabFS[];
extern const char kStabTilesFS[];
extern const char kFieldSmoothFS[];
extern const char kMotionFS[];
extern const char kRevealChangeFS[];
extern const char kRevealFS[];
extern const char kPhysGradFS[];
extern const char kPhysFS[];
extern const char kInertiaFS[];
extern const char kBlitFS[];
extern const char kEchoCopyFS[];
extern const char kSplitCopyFS[];
extern const char kStripCompactFS[];
extern const char kTilePointsVS[];
extern const char kTileMarkFS[];
extern const char kQuietBlocksFS[];
extern const char kQuietTilesFS[];
extern const char kDebrisSimFS[];
extern const char kDebrisAtlasFS[];
extern const char kDebrisTilesVS[];
extern const char kDebrisTilesFS[];
extern const char kDebrisRenderFS[];
extern const char kDebrisReachFS[];
extern const char kDebrisTileQuadsVS[];
extern const char kDebrisPlainFS[];
extern const char kDebrisCopyFS[];
extern const char kPersonTensor[];  // the network's layer programs: tensor fetches and reads, before a body
extern const char kPersonConvFS[];  // the bodies, without #version: one per pass kind
extern const char kPersonDepthwiseFS[];
extern const char kPersonTransposeFS[];
extern const char kPersonSqueezeExciteFS[];
extern const char kPersonRowSumFS[];
extern const char kPersonCopyFS[];
extern const char kPersonSlicesVS[];
extern const char kPersonStoreProbeFS[];
extern const char kPersonFootprint[];  // a piece without #version: the box average over a footprint
extern const char kPersonBilinear[];   // a piece without #version: bilinear reads of the probability
extern const char kPersonInputFS[];
extern const char kPersonReduceFS[];
extern const char kPersonGuideFS[];
extern const char kPersonUpsampleFS[];
extern const char kPersonBoxHFS[];
extern const char kPersonBoxVFS[];
extern const char kPersonCropFS[];
extern const char kPersonOccupancyFS[];
// Effects.
extern const char kBloomvaleSource[];
extern const char kBloomvaleFlower[];  // in front of the heads and the main source, and of kBloomvaleCells
extern const char kBloomvaleHeads[];
extern const char kBloomvaleCells[];
extern const char kBloomvaleReachFS[];
extern const char kBloomvaleTileSearch[];   // in front of kBloomvaleTileSummary and kBloomvaleTiles
extern const char kBloomvaleTileSummary[];
extern const char kBloomvaleTiles[];
extern const char kPassThroughSource[];
}  // namespace shaders
