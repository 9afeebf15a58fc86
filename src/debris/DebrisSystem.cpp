#include "debris/DebrisSystem.h"

#include <algorithm>
#include <string>

#include "framework/FramebufferFormat.h"
#include "framework/Pass.h"
#include "framework/ProgramCache.h"
#include "kit/HostLog.h"
#include "shaders/Shaders.h"

namespace debris {

namespace {
constexpr GLuint kAtlasWidth = 384, kAtlasHeight = 256;
constexpr int kTile = 16;  // pixels per side of a composite tile
}  // namespace

namespace {

// The render shader with its shape fixed (shapes beyond the table draw as 8).
std::string RenderSource(int shape) {
  const std::string text = shaders::kDebrisRenderFS;
  const size_t lineEnd = text.find('\n') + 1;
  return text.substr(0, lineEnd) + "#define DEBRIS_SHAPE " + std::to_string(shape) + "\n" + text.substr(lineEnd);
}

}  // namespace

void DebrisSystem::ReleasePrograms() {
  for (auto* program : {&simProgram, &atlasProgram, &tilesProgram, &markProgram, &plainProgram})
    program_cache::Release(*program);
  for (ffglex::FFGLShader& program : renderPrograms) program_cache::Release(program);
}

void DebrisSystem::FailBuild() {
  ReleasePrograms();
  buildFailed = true;
  FFGLLog::LogToHost("Debris is off until the plugin's GL is initialised again: a debris program failed to build.");
}

bool DebrisSystem::EnsurePrograms() {
  if (simProgram.IsReady() && atlasProgram.IsReady() && tilesProgram.IsReady() && markProgram.IsReady() &&
      plainProgram.IsReady())
    return true;
  if (buildFailed) return false;
  const bool built = program_cache::Build(simProgram, shaders::kQuadVS, "", shaders::kDebrisSimFS) &&
                     program_cache::Build(atlasProgram, shaders::kQuadVS, "", shaders::kDebrisAtlasFS) &&
                     program_cache::Build(tilesProgram, shaders::kQuadVS, "", shaders::kDebrisTilesFS) &&
                     program_cache::Build(markProgram, shaders::kQuadVS, "", shaders::kDebrisMarkFS) &&
                     program_cache::Build(plainProgram, shaders::kQuadVS, "", shaders::kDebrisPlainFS);
  if (!built) FailBuild();
  return built;
}

bool DebrisSystem::EnsureRenderProgram(int shape) {
  if (renderPrograms[shape].IsReady()) return true;
  if (buildFailed) return false;
  if (!program_cache::Build(renderPrograms[shape], shaders::kQuadVS, "", RenderSource(shape))) FailBuild();
  return !buildFailed;
}

bool DebrisSystem::Prepare(int w, int h, int shape) {
  if (w <= 0 || h <= 0 || !EnsurePrograms() || !EnsureRenderProgram(std::clamp(shape, 0, kShapes - 1))) return false;
  if (!target_pool::Acquire(effectSlot, static_cast<GLuint>(w), static_cast<GLuint>(h))) return false;
  if (!states.Exists()) {
    // Pieces in flight survive a change of output size: the states are made once.
    if (!states.Create()) return false;
    atlas[0].Release();
    atlas[1].Release();
    if (!atlas[0].Initialise(kAtlasWidth, kAtlasHeight, GL_RGBA8) ||
        !atlas[1].Initialise(kAtlasWidth, kAtlasHeight, GL_RGBA8)) {
      states.Release();
      atlas[0].Release();
      atlas[1].Release();
      return false;
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    ClearTarget(atlas[0]);
    ClearTarget(atlas[1]);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  }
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
  values.seed = clock.Advance(inputs.dt);
  values.ptime = clock.ptime;
  values.aspect = DebrisAspect(static_cast<float>(width), static_cast<float>(height));
  values.collide = inputs.collide * row.mCollide;
  values.floor = inputs.ground;

  RunDebrisSimulation(simProgram, states, {effect->GetTextureHandle(), inputs.field, inputs.physics, inputs.motion},
                      row, values, quad);
  const int next = 1 - states.current;
  RunPass(atlasProgram, atlas[next], quad,
          {{"fxTex", 0, effect->GetTextureHandle()},
           {"prevAtlas", 1, atlas[states.current].GetTextureHandle()},
           {"s0Tex", 2, states.Next(0).GetTextureHandle()},
           {"s2Tex", 3, states.Next(2).GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) { p.Set("aspect", values.aspect); });
  states.Flip();

  // Which pieces each tile of the composite must visit.
  const int viewWidth = std::max(inputs.viewport[2], 1), viewHeight = std::max(inputs.viewport[3], 1);
  const auto tilesX = static_cast<GLuint>((viewWidth + kTile - 1) / kTile);
  const auto tilesY = static_cast<GLuint>((viewHeight + kTile - 1) / kTile);
  if (pieceTiles.GetWidth() != tilesX || pieceTiles.GetHeight() != tilesY) {
    pieceTiles.Release();
    if (!pieceTiles.Initialise(tilesX, tilesY, GL_RGBA32F)) return;
  }
  auto setLook = [&](ffglex::FFGLShader& p) {
    p.Set("viewSize", static_cast<float>(viewWidth), static_cast<float>(viewHeight));
    p.Set("lastDt", inputs.dt);
    p.Set("aspect", values.aspect);
    p.Set("mStretch", row.mStretch);
    p.Set("mExpand", row.mExpand);
    p.Set("mFlutA", row.mFlutA);
  };
  RunPass(tilesProgram, pieceTiles, quad,
          {{"s0Tex", 0, states.Current(0).GetTextureHandle()},
           {"s1Tex", 1, states.Current(1).GetTextureHandle()},
           {"s2Tex", 2, states.Current(2).GetTextureHandle()},
           {"s3Tex", 3, states.Current(3).GetTextureHandle()}},
          setLook);

  // The composite, into the framebuffer that was bound, over the live
  // viewport: tiles with pieces run the composite, the rest only hand on the
  // effect output (StencilSplit); where the split cannot draw, one draw.
  const GLuint effectTexture = effect->GetTextureHandle();
  const GLuint textures[] = {effectTexture,
                             atlas[states.current].GetTextureHandle(),
                             states.Current(0).GetTextureHandle(),
                             states.Current(1).GetTextureHandle(),
                             states.Current(2).GetTextureHandle(),
                             states.Current(3).GetTextureHandle(),
                             pieceTiles.GetTextureHandle()};
  const char* const samplers[] = {"fxTex", "atlasTex", "s0Tex", "s1Tex", "s2Tex", "s3Tex", "pieceTiles"};
  glViewport(inputs.viewport[0], inputs.viewport[1], viewWidth, viewHeight);
  for (GLuint unit = 0; unit < 7; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, textures[unit]);
  }
  glActiveTexture(GL_TEXTURE0);
  ffglex::FFGLShader& composite = renderPrograms[std::clamp(row.mShape, 0, kShapes - 1)];
  auto useComposite = [&] {
    glUseProgram(composite.GetGLID());
    for (int unit = 0; unit < 7; ++unit) composite.SetInt(samplers[unit], unit);
    setLook(composite);
    composite.Set("ptime", values.ptime);
    composite.Set("mLife", row.mLife);
    composite.Set("mTwinkle", row.mTwinkle);
    composite.Set("mAdditive", row.mAdditive);
    composite.Set("mQuant", row.mQuant);
    composite.Set("mFlutW", row.mFlutW);
  };
  const GLenum format = BoundFramebufferIs8Bit() ? GL_RGBA8 : GL_RGBA32F;
  if (split.Ensure(viewWidth, viewHeight, format) && split.CanDraw()) {
    StencilSplit::Parts parts;
    parts.mark = [&] {
      glUseProgram(markProgram.GetGLID());
      markProgram.SetInt("pieceTiles", 6);
    };
    parts.marked = useComposite;
    parts.rest = [&] {
      glUseProgram(plainProgram.GetGLID());
      plainProgram.SetInt("fxTex", 0);
    };
    split.Draw(quad, parts);
  } else {
    useComposite();
    quad.Draw();
    glUseProgram(0);
  }
  for (GLuint unit = 0; unit < 7; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

void DebrisSystem::Release() {
  ReleasePrograms();
  buildFailed = false;
  states.Release();
  atlas[0].Release();
  atlas[1].Release();
  pieceTiles.Release();
  split.Release();
  target_pool::Release(effectSlot);
  width = height = 0;
}

}  // namespace debris
