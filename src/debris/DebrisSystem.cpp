/*
 * Turns the effect's picture and the body fields into flying pieces and draws both into the
 * destination framebuffer. Prepare must succeed first: it readies the programs and the targets,
 * among them the one that holds the effect output. Run then steps the simulation and the atlas,
 * flips to their new copies, works out where each piece can draw, marks the tiles concerned and
 * composites. The index in the states picks the atlas copy as well as the state copy. If a target
 * for the reach or the tile masks cannot be made, Run passes the effect output on alone.
 */
#include "debris/DebrisSystem.h"

#include <algorithm>
#include <string>

#include "gpu/Pass.h"
#include "gpu/ProgramCache.h"
#include "gpu/ShaderDefines.h"
#include "gpu/TextureUnits.h"
#include "kit/HostLog.h"
#include "kit/ffglex/DebugLabels.h"
#include "shaders/Shaders.h"

namespace debris {

namespace {
constexpr GLuint kAtlasWidth = 384, kAtlasHeight = 256;
constexpr int kTile = 16;  // pixels per side of a composite tile

}  // namespace

namespace {

// The composite with its shape fixed (shapes beyond the table draw as 8) and,
// for the plain loop, every piece visited.
ffglex::ShaderText RenderSource(int shape, DebrisSystem::Visits visits) {
  // The shape is compiled in, so each shape needs a program of its own; shape 3 gives the line
  // "#define DEBRIS_SHAPE 3".
  std::string defines = "#define DEBRIS_SHAPE " + std::to_string(shape) + "\n";
  if (visits == DebrisSystem::Visits::EveryPiece) defines += "#define DEBRIS_EVERY_PIECE\n";
  return WithDefines(shaders::kDebrisRenderFS, defines);
}

}  // namespace

void DebrisSystem::ReleasePrograms() {
  for (auto* program : {&simProgram, &atlasProgram, &reachProgram, &tilesProgram, &plainProgram, &copyProgram})
    program->Release();
  for (LazyProgram& program : renderPrograms) program.Release();
}

// Only the composite programs depend on the visiting mode, so only they are dropped;
// EnsureRenderProgram gives them new sources. Run does not build programs itself, so Prepare has
// to come between a change here and the next Run.
void DebrisSystem::SetVisits(Visits howVisited) {
  if (howVisited == visits) return;
  for (LazyProgram& program : renderPrograms) program.Release();
  visits = howVisited;
}

// The flag makes both Ensure methods return at once from now on, so a broken program is neither
// rebuilt nor logged again on every frame. Release clears it.
void DebrisSystem::FailBuild() {
  ReleasePrograms();
  buildFailed = true;
  FFGLLog::LogToHost("Debris is off until the plugin's GL is initialised again: a debris program failed to build.");
}

bool DebrisSystem::EnsurePrograms() {
  if (buildFailed) return false;
  // The chain stops at the first program that fails, and FailBuild then releases those that were
  // already built.
  const bool built = simProgram.Ensure() && atlasProgram.Ensure() && reachProgram.Ensure() &&
                     tilesProgram.Ensure() && plainProgram.Ensure() && copyProgram.Ensure();
  if (!built) FailBuild();
  return built;
}

bool DebrisSystem::EnsureRenderProgram(int shape) {
  if (buildFailed) return false;
  LazyProgram& program = renderPrograms[shape];
  // The source text is put together only for a program that is not ready, which spares the string
  // work on ordinary frames.
  if (!program.Ready()) program.SetSources(shaders::kDebrisTileQuadsVS, RenderSource(shape, visits));
  if (!program.Ensure()) FailBuild();
  // The flag was false on entry, so it can only be true here if this build has just failed.
  return !buildFailed;
}

// Readies what Run relies on and returns false if any of it is missing. The shape is clamped just
// as Run clamps the row's mShape, so passing the shape of the row that Run will get readies the
// very program it uses.
bool DebrisSystem::Prepare(int w, int h, int shape) {
  if (w <= 0 || h <= 0 || !EnsurePrograms() || !EnsureRenderProgram(std::clamp(shape, 0, kShapes - 1))) return false;
  if (!target_pool::Acquire(effectSlot, static_cast<GLuint>(w), static_cast<GLuint>(h))) return false;
  if (!states.Exists()) {
    // Pieces in flight survive a change of output size: the states are made once.
    if (!states.Create()) return false;
    // The existence of the states stands for the atlases too: this block is skipped once the
    // states exist. That is why a failed atlas below also releases the states; otherwise the next
    // call would go on without an atlas.
    atlas[0].Release();
    atlas[1].Release();
    if (!atlas[0].Initialise(kAtlasWidth, kAtlasHeight, GL_RGBA8, "debris: atlas 0") ||
        !atlas[1].Initialise(kAtlasWidth, kAtlasHeight, GL_RGBA8, "debris: atlas 1")) {
      states.Release();
      atlas[0].Release();
      atlas[1].Release();
      return false;
    }
    ClearTargets({&atlas[0], &atlas[1]});
  }
  // Stored only on success. Run takes the aspect from this size and compares it with the viewport
  // to tell whether the effect output needs scaling.
  width = w;
  height = h;
  return true;
}

void DebrisSystem::Run(const DebrisMaterial& row, const DebrisFrameInputs& inputs, const ffglex::FFGLScreenQuad& quad) {
  const ffglex::FFGLFBO* effect = EffectTarget();
  if (!effect) return;
  DebrisFrameValues values;
  values.dt = inputs.dt;
  values.amount = inputs.amount;
  values.inertia = inputs.inertia;
  // The clock moves only once the effect target is known to exist, and ptime is read after the
  // advance so that the composite gets this frame's time.
  values.seed = clock.Advance(inputs.dt);
  values.ptime = clock.ptime;
  values.aspect = DebrisAspect(static_cast<float>(width), static_cast<float>(height));
  // A row with mCollide 0, such as Light, stays at 0 whatever "Collide" is set to.
  values.collide = inputs.collide * row.mCollide;
  values.floor = inputs.ground;

  RunDebrisSimulation(simProgram.Program(), states, {effect->GetTextureHandle(), inputs.field, inputs.physics, inputs.motion},
                      row, values, quad);
  // The atlas pass reads the states the simulation has just written, which are still the next
  // copies, together with the previous atlas. It must therefore run before the flip, and it writes
  // the atlas copy that the flip makes current.
  const int next = 1 - states.current;
  RunPass(atlasProgram.Program(), atlas[next], quad,
          {{"fxTex", 0, effect->GetTextureHandle()},
           {"prevAtlas", 1, atlas[states.current].GetTextureHandle()},
           {"s0Tex", 2, states.Next(0).GetTextureHandle()},
           {"s2Tex", 3, states.Next(2).GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) { p.Set("aspect", values.aspect); });
  // From here on Current means this frame's result, for the states and for the atlas picked by the
  // same index.
  states.Flip();

  // Where each piece can draw, then which pieces each tile must visit.
  const Viewport& view = inputs.destination.viewport;
  const int viewWidth = std::max(view.width, 1), viewHeight = std::max(view.height, 1);
  // Rounded up so that a partial tile at the edge is covered: a 1920 x 1080 viewport gives 120 x
  // 68 tiles, the last row reaching past the bottom or top edge, and a mask target of 240 x 68
  // texels.
  const auto tilesX = static_cast<GLuint>((viewWidth + kTile - 1) / kTile);  // two texels each in pieceTiles
  const auto tilesY = static_cast<GLuint>((viewHeight + kTile - 1) / kTile);
  // The pieces have already been advanced and flipped, so giving up here loses only their drawing
  // for this frame, not their motion.
  if (!pieceReach.Exists() && !pieceReach.Initialise(kPieces, 3, GL_RGBA32F, "debris: piece reach"))
    return HandOnEffectOutput(*effect, inputs, quad);
  // Compared in tiles, not pixels, so a small resize may keep the target: widths 1915 and 1920
  // both need 120 tiles.
  if (pieceTiles.GetWidth() != 2 * tilesX || pieceTiles.GetHeight() != tilesY) {
    pieceTiles.Release();
    if (!pieceTiles.Initialise(2 * tilesX, tilesY, GL_RGBA32UI, "debris: piece tiles")) return HandOnEffectOutput(*effect, inputs, quad);
  }
  // Shared by the reach pass and the composite, which must agree on these values: a reach worked
  // out with others could miss tiles in which a piece draws.
  auto setLook = [&](ffglex::FFGLShader& p) {
    p.Set("lastDt", inputs.dt);
    p.Set("aspect", values.aspect);
    p.Set("mLife", row.mLife);
    p.Set("mStretch", row.mStretch);
    p.Set("mExpand", row.mExpand);
    p.Set("mTwinkle", row.mTwinkle);
    p.Set("mQuant", row.mQuant);
    p.Set("mFlutA", row.mFlutA);
    p.Set("mFlutW", row.mFlutW);
  };
  RunPass(reachProgram.Program(), pieceReach, quad,
          {{"s0Tex", 0, states.Current(0).GetTextureHandle()},
           {"s1Tex", 1, states.Current(1).GetTextureHandle()},
           {"s2Tex", 2, states.Current(2).GetTextureHandle()},
           {"s3Tex", 3, states.Current(3).GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) {
            setLook(p);
            // The reach program serves all shapes and takes the shape as a uniform, whereas the
            // composite has it compiled in.
            p.SetInt("mShape", row.mShape);
          });
  DrawTileMasks(values.aspect, viewWidth, viewHeight, quad);

  // The composite: into its own target, the effect output everywhere and the
  // composite program over the tiles with pieces to visit; then the one draw
  // into the framebuffer that was bound copies it over the live viewport.
  const GLuint textures[] = {effect->GetTextureHandle(),
                             atlas[states.current].GetTextureHandle(),
                             states.Current(0).GetTextureHandle(),
                             states.Current(1).GetTextureHandle(),
                             states.Current(2).GetTextureHandle(),
                             states.Current(3).GetTextureHandle(),
                             pieceTiles.GetTextureHandle()};
  constexpr GLuint kUnits = 7;
  // A texture's place in the array is its unit, so the order must match the sampler names in
  // useComposite.
  for (GLuint unit = 0; unit < kUnits; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, textures[unit]);
  }
  glActiveTexture(GL_TEXTURE0);
  const float viewSize[2] = {static_cast<float>(viewWidth), static_cast<float>(viewHeight)};
  // The origin is the picture's corner within the framebuffer being drawn: 0, 0 in the composite
  // target, the viewport's x and y in the destination.
  auto useComposite = [&](float originX, float originY, bool everyTile) {
    ffglex::FFGLShader& program = renderPrograms[std::clamp(row.mShape, 0, kShapes - 1)].Program();
    glUseProgram(program.GetGLID());
    const char* const samplers[] = {"fxTex", "atlasTex", "s0Tex", "s1Tex", "s2Tex", "s3Tex", "pieceTiles"};
    for (GLuint unit = 0; unit < kUnits; ++unit) program.SetInt(samplers[unit], static_cast<int>(unit));
    setLook(program);
    program.Set("viewSize", viewSize[0], viewSize[1]);
    program.Set("origin", originX, originY);
    program.SetInt("tileSize", kTile);
    program.SetInt("everyTile", everyTile);
    program.Set("ptime", values.ptime);
    program.Set("mAdditive", row.mAdditive);
  };
  // Two triangles per tile, so 120 x 68 tiles make 8160 tiles and 48960 vertices.
  const GLsizei tiles = static_cast<GLsizei>(tilesX * tilesY);
  const GLenum format = inputs.destination8Bit ? GL_RGBA8 : GL_RGBA32F;
  const ffglex::debug_labels::ScopedGroup group("debris composite: " +
                                                renderPrograms[std::clamp(row.mShape, 0, kShapes - 1)].Program().Label());
  // The mode is tested first, so the plain loop does not ask for a composite target it would not
  // use.
  if (visits == Visits::PerTile && EnsureComposite(viewWidth, viewHeight, format)) {
    const ffglex::FFGLFBO& composite = *target_pool::Target(compositeSlot);
    {
      glBindFramebuffer(GL_FRAMEBUFFER, composite.GetFBOHandle());
      glViewport(0, 0, viewWidth, viewHeight);
      // The effect output everywhere, then the composite over it on the
      // tiles with pieces. Of the same size and format, the effect output is
      // copied as it is (the final copy makes it valid premultiplied colour);
      // otherwise one quad (it rasterises fastest) enlarges it.
      if (width == viewWidth && height == viewHeight && format == GL_RGBA8) {
        // Only the read binding changes; the composite stays bound for drawing and receives the
        // blit. The read binding is put back afterwards so that both name the composite again.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, effect->GetFBOHandle());
        glBlitFramebuffer(0, 0, viewWidth, viewHeight, 0, 0, viewWidth, viewHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, composite.GetFBOHandle());
      } else {
        glUseProgram(plainProgram.GLID());
        // The effect output is still bound to unit 0 from the loop above.
        plainProgram.Program().SetInt("fxTex", 0);
        plainProgram.Program().Set("viewSize", viewSize[0], viewSize[1]);
        plainProgram.Program().Set("origin", 0.0f, 0.0f);
        plainProgram.Program().SetInt("sameSize", width == viewWidth && height == viewHeight);
        quad.Draw();
      }
      useComposite(0.0f, 0.0f, false);
      tileQuads.Draw(GL_TRIANGLES, 6 * tiles);
    }
    inputs.destination.Bind();
    glViewport(view.x, view.y, viewWidth, viewHeight);
    constexpr GLuint kCopyUnit = texture_units::kDebrisCopy;
    glActiveTexture(GL_TEXTURE0 + kCopyUnit);
    glBindTexture(GL_TEXTURE_2D, composite.GetTextureHandle());
    glUseProgram(copyProgram.GLID());
    copyProgram.Program().SetInt("src", static_cast<int>(kCopyUnit));
    copyProgram.Program().SetInt("origin", view.x, view.y);
    quad.Draw();
    // Unbound on this unit straight away, since the closing loop visits only units 0 to 6.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  } else {
    // Every tile straight into the bound framebuffer (the plain loop, or no
    // room for the composite target).
    inputs.destination.Bind();
    glViewport(view.x, view.y, viewWidth, viewHeight);
    useComposite(static_cast<float>(view.x), static_cast<float>(view.y), true);
    tileQuads.Draw(GL_TRIANGLES, 6 * tiles);
  }
  glUseProgram(0);
  for (GLuint unit = 0; unit < kUnits; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

// The way out when a tile resource fails: draws the effect output over the live viewport without
// pieces, so the destination still gets its picture. It needs plainProgram, which Prepare has
// built, and leaves unit 0 and the program unbound.
void DebrisSystem::HandOnEffectOutput(const ffglex::FFGLFBO& effect, const DebrisFrameInputs& inputs,
                                      const ffglex::FFGLScreenQuad& quad) {
  const Viewport& view = inputs.destination.viewport;
  const int viewWidth = std::max(view.width, 1), viewHeight = std::max(view.height, 1);
  const ffglex::debug_labels::ScopedGroup group("debris: the effect output alone");
  inputs.destination.Bind();
  glViewport(view.x, view.y, viewWidth, viewHeight);
  glUseProgram(plainProgram.GLID());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, effect.GetTextureHandle());
  plainProgram.Program().SetInt("fxTex", 0);
  plainProgram.Program().Set("viewSize", static_cast<float>(viewWidth), static_cast<float>(viewHeight));
  plainProgram.Program().Set("origin", static_cast<float>(view.x), static_cast<float>(view.y));
  plainProgram.Program().SetInt("sameSize", width == viewWidth && height == viewHeight);
  quad.Draw();
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

void DebrisSystem::DrawTileMasks(float aspect, int viewWidth, int viewHeight, const ffglex::FFGLScreenQuad& quad) {
  const ffglex::debug_labels::ScopedGroup group(tilesProgram.Program().Label());
  glBindFramebuffer(GL_FRAMEBUFFER, pieceTiles.GetFBOHandle());
  glViewport(0, 0, static_cast<GLsizei>(pieceTiles.GetWidth()), static_cast<GLsizei>(pieceTiles.GetHeight()));
  const GLuint none[4] = {0, 0, 0, 0};
  // The target holds unsigned integers, which a plain glClear with a float clear colour does not
  // define, hence the typed clear. Without it, marks from the last frame would stay in the masks.
  glClearBufferuiv(GL_COLOR, 0, none);
  glUseProgram(tilesProgram.GLID());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, pieceReach.GetTextureHandle());
  tilesProgram.Program().SetInt("pieceReach", 0);
  tilesProgram.Program().Set("viewSize", static_cast<float>(viewWidth), static_cast<float>(viewHeight));
  // Each tile takes two texels across, so the width is halved to get the tile count: 240 texels
  // are 120 tiles.
  tilesProgram.Program().SetInt("tileCount", static_cast<int>(pieceTiles.GetWidth() / 2), static_cast<int>(pieceTiles.GetHeight()));
  tilesProgram.Program().Set("aspect", aspect);
  tilesProgram.Program().SetInt("tileSize", kTile);
  // Each piece's quad ors its bit into the tiles it marks.
  glEnable(GL_COLOR_LOGIC_OP);
  // Blending does not apply to integer targets, so the logic operation does the merging: bits 8
  // and 32 written to the same texel leave 40, where a plain write would keep only the last. It is
  // set back to GL_COPY and disabled afterwards, or later draws would be merged in the same way.
  glLogicOp(GL_OR);
  quad.DrawInstanced(2 * kPieces);
  glLogicOp(GL_COPY);
  glDisable(GL_COLOR_LOGIC_OP);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

// Returns whether the slot holds a composite of this size and format. A shape that failed is
// remembered, so Run falls back to drawing directly without trying the allocation again every
// frame; a different size or format gets a new attempt.
bool DebrisSystem::EnsureComposite(int w, int h, GLenum format) {
  const TargetShape wanted{w, h, format};
  switch (compositeShape.Check(wanted, target_pool::Target(compositeSlot) != nullptr)) {
    case RemakeOnChange::Step::Keep: return true;
    case RemakeOnChange::Step::KnownFailure: return false;
    case RemakeOnChange::Step::Make: break;
  }
  if (target_pool::Acquire(compositeSlot, {static_cast<GLuint>(w), static_cast<GLuint>(h), format,
                                           target_pool::Purpose::kDebrisComposite})) {
    compositeShape.Made(wanted);
    return true;
  }
  compositeShape.Failed(wanted);
  return false;
}

// Clears the remembered failures along with the GL objects, so the next Prepare starts afresh and
// may build programs that failed before. The states go too, so pieces in flight are lost, but the
// debris clock is not reset.
void DebrisSystem::Release() {
  ReleasePrograms();
  buildFailed = false;
  states.Release();
  atlas[0].Release();
  atlas[1].Release();
  pieceReach.Release();
  pieceTiles.Release();
  tileQuads.Release();
  target_pool::Release(compositeSlot);
  compositeShape.Forget();
  target_pool::Release(effectSlot);
  width = height = 0;
}

}  // namespace debris
