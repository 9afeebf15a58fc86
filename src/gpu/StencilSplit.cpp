/*
 * Draws a frame in two parts chosen per tile, using a stencil buffer so that each pixel is shaded
 * by one program at most. Ensure prepares three programs and a pooled target rounded up to whole
 * tiles; CanDraw tells whether they fit a destination; Draw then does the work. Draw writes tile
 * marks into the stencil, runs the marked and the rest program where their mark matches, and
 * copies the result to the destination. The made shape links the three: it holds the requested
 * size, from which tile counts and padded sizes are worked out again.
 */
#include "gpu/StencilSplit.h"

#include <optional>

#include "gpu/TextureUnits.h"
#include "kit/ffglex/DebugLabels.h"

namespace {
// Rounds up: an exact multiple of the tile size gives that many tiles, and one pixel more adds
// another.
int TilesAcross(int pixels) { return (pixels + StencilSplit::kTileSize - 1) / StencilSplit::kTileSize; }
}  // namespace

void StencilSplit::Release() {
  markProgram.Release();
  copyProgram.Release();
  fullCopyProgram.Release();
  tilePoints.Release();
  target_pool::Release(target);
  // Also forgets a failed shape, so the next Ensure may try that size again.
  shape.Forget();
}

bool StencilSplit::Ensure(int w, int h, GLenum wantedFormat) {
  if (!markProgram.Ensure() || !copyProgram.Ensure() || !fullCopyProgram.Ensure()) return false;
  const TargetShape wanted{w, h, wantedFormat};
  // A shape that failed before returns at once, so an impossible size does not cost an allocation
  // on each call.
  switch (shape.Check(wanted, target_pool::Target(target) != nullptr)) {
    case RemakeOnChange::Step::Keep: return true;
    case RemakeOnChange::Step::KnownFailure: return false;
    case RemakeOnChange::Step::Make: break;
  }
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // Whole tiles: the marks draw every tile whole.
  const int paddedW = TilesAcross(w) * kTileSize;
  const int paddedH = TilesAcross(h) * kTileSize;
  // The limit is tested on the padded sides, which can exceed it when the requested ones do not.
  const bool made = w > 0 && h > 0 && paddedW <= maxSize && paddedH <= maxSize &&
                    target_pool::Acquire(target, {static_cast<GLuint>(paddedW), static_cast<GLuint>(paddedH),
                                                  wantedFormat, target_pool::Purpose::kSplitMain, true});
  if (!made) {
    target_pool::Release(target);
    shape.Failed(wanted);
    return false;
  }
  // Records the requested size, not the padded one, because Check and CanDraw compare against what
  // the caller asks for.
  shape.Made(wanted);
  return true;
}

bool StencilSplit::CanDraw(const DrawDestination& destination) const {
  if (!markProgram.Ready() || !copyProgram.Ready() || !fullCopyProgram.Ready() || target_pool::DepthStencilFramebuffer(target) == 0) return false;
  const TargetShape& made = shape.Current();
  // The size must match exactly: the parts are drawn at the made size and copied without scaling.
  return destination.viewport.width == made.width && destination.viewport.height == made.height;
}

// Sends one point for each tile of the padded grid; the two flags tell the program which kinds of
// tile this draw is for.
void StencilSplit::DrawTiles(ffglex::FFGLShader& program, bool shown, bool marked) {
  const TargetShape& made = shape.Current();
  program.SetBool("wantShown", shown);
  program.SetBool("wantMarked", marked);
  tilePoints.Draw(GL_POINTS, TilesAcross(made.width) * TilesAcross(made.height));
}

// CanDraw must hold first, since the target and its framebuffer are used here without a check.
void StencilSplit::Draw(const ffglex::FFGLScreenQuad& quad, const Parts& parts, const DrawDestination& destination) {
  const TargetShape& made = shape.Current();
  const bool everyTileShown = parts.shownTiles.texture == 0;
  auto sendTables = [&](ffglex::FFGLShader& program) {
    program.SetInt("shownTiles", static_cast<int>(texture_units::kSplitShownTiles));
    program.SetInt("markedTiles", static_cast<int>(texture_units::kSplitMarkedTiles));
    program.SetInt("shownAt", parts.shownTiles.texelsPerTile, parts.shownTiles.channel);
    program.SetInt("markedAt", parts.markedTiles.texelsPerTile, parts.markedTiles.channel);
    program.SetBool("everyTileShown", everyTileShown);
    program.SetInt("tilesAcrossUp", TilesAcross(made.width), TilesAcross(made.height));
  };
  const int paddedW = TilesAcross(made.width) * kTileSize;
  const int paddedH = TilesAcross(made.height) * kTileSize;
  glActiveTexture(GL_TEXTURE0 + texture_units::kSplitShownTiles);
  glBindTexture(GL_TEXTURE_2D, parts.shownTiles.texture);
  glActiveTexture(GL_TEXTURE0 + texture_units::kSplitMarkedTiles);
  glBindTexture(GL_TEXTURE_2D, parts.markedTiles.texture);

  glBindFramebuffer(GL_FRAMEBUFFER, target_pool::DepthStencilFramebuffer(target));
  glViewport(0, 0, paddedW, paddedH);
  // With no shown table each tile counts as shown, so the clear itself writes mark 1 and the first
  // marks draw is skipped. The colour is not cleared, so tiles left at 0 keep old pixels and must
  // not be copied.
  glClearStencil(everyTileShown ? 1 : 0);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);  // both at once: one plain fill
  glClearStencil(0);
  glEnable(GL_STENCIL_TEST);
  glEnable(GL_PROGRAM_POINT_SIZE);

  // The marks: 1 on shown tiles, then 2 on marked ones.
  std::optional<ffglex::debug_labels::ScopedGroup> group(std::in_place, "split: tile marks");
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  // Replaces the stencil value with the reference of glStencilFunc wherever a point covers a
  // pixel.
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glUseProgram(markProgram.GLID());
  sendTables(markProgram.Program());
  if (!everyTileShown) {
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    DrawTiles(markProgram.Program(), true, false);
  }
  // Runs after the shown marks so that it wins: a tile both shown and marked goes from 1 to 2 and
  // is left to the marked program alone.
  glStencilFunc(GL_ALWAYS, 2, 0xFF);
  DrawTiles(markProgram.Program(), false, true);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // From here the stencil is only read, so the first part cannot change the marks the second one
  // tests.
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);

  // The parts draw over the target's own size, as one draw would.
  glViewport(0, 0, made.width, made.height);
  // Every pixel of a shown or marked tile is drawn by exactly one part.
  glStencilFunc(GL_EQUAL, 2, 0xFF);
  group.emplace("split: marked tiles");
  // The callback has to leave its program in use, as the quad is drawn with whatever is current.
  parts.useMarkedProgram();
  quad.Draw();
  glStencilFunc(GL_EQUAL, 1, 0xFF);
  group.emplace("split: other shown tiles");
  parts.useRestProgram();
  quad.Draw();
  glDisable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, ~0u);  // the GL's defaults

  // Into the destination: quiet tiles are transparent black, the others
  // copied (whole tiles over the viewport's corner, cut to the viewport).
  group.emplace("split: copy");
  destination.Bind();
  glActiveTexture(GL_TEXTURE0 + texture_units::kSplitCopy);
  glBindTexture(GL_TEXTURE_2D, target_pool::Target(target)->GetTextureHandle());
  const Viewport& v = destination.viewport;
  if (everyTileShown) {
    glDisable(GL_PROGRAM_POINT_SIZE);
    glUseProgram(fullCopyProgram.GLID());
    fullCopyProgram.Program().SetInt("src", static_cast<int>(texture_units::kSplitCopy));
    fullCopyProgram.Program().SetInt("origin", v.x, v.y);
    quad.Draw();
  } else {
    // glClear ignores the viewport, so the scissor keeps it inside the destination's area. It
    // stays on for the tile draw, whose padded viewport can reach past the right and top edges.
    glScissor(v.x, v.y, v.width, v.height);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(v.x, v.y, paddedW, paddedH);
    glUseProgram(copyProgram.GLID());
    ffglex::FFGLShader& copy = copyProgram.Program();
    sendTables(copy);
    copy.SetInt("src", static_cast<int>(texture_units::kSplitCopy));
    copy.SetInt("origin", v.x, v.y);
    DrawTiles(copy, true, true);
    glDisable(GL_PROGRAM_POINT_SIZE);
    glDisable(GL_SCISSOR_TEST);
    // Puts back the viewport that Bind set, replacing the padded one used for the tiles.
    glViewport(v.x, v.y, v.width, v.height);
  }
  // The copy unit is still active here, so this unbinds the split target's texture before the two
  // table units are emptied.
  glBindTexture(GL_TEXTURE_2D, 0);
  for (const GLuint unit : {texture_units::kSplitShownTiles, texture_units::kSplitMarkedTiles}) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
}
