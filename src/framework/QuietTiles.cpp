#include "framework/QuietTiles.h"

#include "gpu/Pass.h"
#include "gpu/ShaderDefines.h"
#include "shaders/Shaders.h"

namespace {

// A target of exactly width x height; made again only when the size changes.
bool Fit(ffglex::FFGLFBO& target, int width, int height, GLenum format, const char* label) {
  const auto w = static_cast<GLuint>(width);
  const auto h = static_cast<GLuint>(height);
  if (target.Exists() && target.GetWidth() == w && target.GetHeight() == h) return true;
  target.Release();
  return target.Initialise(w, h, format, label);
}

}  // namespace

QuietTiles::QuietTiles()
    : personBlocksProgram(shaders::kQuadVS, WithDefines(shaders::kQuietBlocksFS, "#define MASK_CHANNEL 0\n")) {}

GLuint QuietTiles::Run(const QuietTilesRule& rule, const fields::FrameFields& frameFields, int width, int height,
                       const ffglex::FFGLScreenQuad& quad) {
  // With the person mask, the blocks and lookups are over the person mask,
  // which spans exactly the visible picture.
  fields::FrameFields fields = frameFields;
  if (rule.personMasked) {
    fields.frameInput = frameFields.personMask;
    fields.frameInputWidth = frameFields.personMaskWidth;
    fields.frameInputHeight = frameFields.personMaskHeight;
    fields.maxU = fields.maxV = 1.0f;
  }
  if (!rule.on || width <= 0 || height <= 0 || fields.frameInput == 0 || fields.frameInputWidth <= 0 ||
      fields.frameInputHeight <= 0)
    return 0;
  LazyProgram& blocksPass = rule.personMasked ? personBlocksProgram : blocksProgram;
  if (!blocksPass.Ensure() || !tilesProgram.Ensure()) return 0;
  // Blocks over the texels -1 to the texture's width (the picture and the
  // ring around it; past the picture only the texel next to it is ever read,
  // the rest of a padded texture's blocks are never looked at); tiles over
  // the main pass.
  const int blocksAcross = (fields.frameInputWidth + 1) / kBlockSize + 1;
  const int blocksUp = (fields.frameInputHeight + 1) / kBlockSize + 1;
  const int tilesAcross = (width + kTileSize - 1) / kTileSize;
  const int tilesUp = (height + kTileSize - 1) / kTileSize;
  if (!Fit(blocks, blocksAcross, blocksUp, GL_RGBA32F, "main: quiet-tile blocks") ||
      !Fit(tiles, tilesAcross, tilesUp, GL_RGBA8, "main: quiet tiles")) return 0;

  blockStrips.Run(blocksPass.Program(), blocks, quad, {{"inputTexture", 0, fields.frameInput}},
                  [&](ffglex::FFGLShader& p) { p.SetBool("lumaKeyed", rule.lumaKeyed); });
  RunPass(tilesProgram.Program(), tiles, quad,
          {{"blocks", 0, blocks.GetTextureHandle()}, {"inputTexture", 1, fields.frameInput}},
          [&](ffglex::FFGLShader& p) {
            p.Set("maxUV", fields.maxU, fields.maxV);
            p.Set("targetSize", static_cast<float>(width), static_cast<float>(height));
            p.Set("reach", rule.reach);
            p.SetBool("lumaKeyed", rule.lumaKeyed);
            p.Set("lumaBelow", rule.lumaBelow);
          });
  return tiles.GetTextureHandle();
}

void QuietTiles::Release() {
  blockStrips.Release();
  blocksProgram.Release();
  personBlocksProgram.Release();
  tilesProgram.Release();
  blocks.Release();
  tiles.Release();
}
