#pragma once
// The limits the person network's plan works within, in one place: what one
// draw's weights may take, when weights are written into a program, when a
// tensor lies flat, and how flat tensors and weight blocks are laid out.
// The GL side checks the driver against them before it makes anything.

namespace person {

// One draw's weights in the uniform buffer: 16 KB, the uniform block size
// every GL 4.1 driver has.
constexpr int kMaxWeightVec4 = 1024;
// Every draw's weights start on a multiple of 256 bytes, which every driver's
// uniform-buffer offset alignment divides.
constexpr int kBlockAlignmentVec4 = 16;

// Passes of at least this many output texels get their weights written into
// their programs as literals (a compiler folds them into the arithmetic, many
// times faster than loading them per texel), at most kMaxInlineVec4 per
// program, which keeps one program's build short; smaller passes, where the
// weights outnumber the texels, read them from the uniform buffer.
constexpr int kInlineMinTexels = 288;
constexpr int kMaxInlineVec4 = 192;
constexpr int kMaxInlineResizedSlices = 8;

// Tensors of at most this many texels per slice are stored flat, their
// slices side by side in one 2D texture: one draw writes all of them, over
// many of the rasteriser's tiles, where an array texture's draws of at most
// eight slices each cover one tile.
constexpr int kFlatMaxTexels = 144;
// A flat tensor's texture is at most this wide (GL 4.1 guarantees 16384).
constexpr int kMaxFlatWidth = 4096;
// A flat tensor's slices start a whole number of tiles apart: a software
// rasteriser shares its tiles (llvmpipe's are 64 texels wide) out among its
// threads, so each slice gets threads of its own, where slices side by side
// would crowd into a few tiles. The columns between slices are never drawn
// or read.
constexpr int kTileWidth = 64;

// The most pictures one run of the network takes, one above the other in
// every tensor (the whole frame and the crops around performers).
constexpr int kMaxBatch = 8;

// The largest squeeze (its weights, in vec4s) that joins its excitation's pass.
constexpr int kMaxSqueezeVec4 = 144;

}  // namespace person
