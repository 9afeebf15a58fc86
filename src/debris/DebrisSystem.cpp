#include "debris/DebrisSystem.h"

#include <algorithm>
#include <string>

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
  for (auto* program : {&simProgram, &atlasProgram, &tilesProgram}) program_cache::Release(*program);
  for (ffglex::FFGLShader& program : renderPrograms) program_cache::Release(program);
}

void DebrisSystem::FailBuild() {
  ReleasePrograms();
  buildFailed = true;
  FFGLLog::LogToHost("Debris is off until the plugin's GL is initialised again: a debris program failed to build.");
}

bool DebrisSystem::EnsurePrograms() {
  if (simProgram.IsReady() && atlasProgram.IsReady() && tilesProgram.IsReady()) return true;
  if (buildFailed) return false;
  const bool built = program_cache::Build(simProgram, shaders::kQuadVS, "", shaders::kDebrisSimFS) &&
                     program_cache::Build(atlasProgram, shaders::kQuadVS, "", shaders::kDebrisAtlasFS) &&
                     program_cache::Build(tilesProgram, shaders::kQuadVS, "", shaders::kDebrisTilesFS);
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

  // The composite, into the framebuffer that was bound, over the live viewport.
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  RunPass(renderPrograms[std::clamp(row.mShape, 0, kShapes - 1)],
          PassTarget{static_cast<GLuint>(framebuffer), static_cast<GLuint>(viewWidth), static_cast<GLuint>(viewHeight),
                     inputs.viewport[0], inputs.viewport[1]},
          quad,
          {{"fxTex", 0, effect->GetTextureHandle()},
           {"atlasTex", 1, atlas[states.current].GetTextureHandle()},
           {"s0Tex", 2, states.Current(0).GetTextureHandle()},
           {"s1Tex", 3, states.Current(1).GetTextureHandle()},
           {"s2Tex", 4, states.Current(2).GetTextureHandle()},
           {"s3Tex", 5, states.Current(3).GetTextureHandle()},
           {"pieceTiles", 6, pieceTiles.GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) {
            setLook(p);
            p.Set("ptime", values.ptime);
            p.Set("mLife", row.mLife);
            p.Set("mTwinkle", row.mTwinkle);
            p.Set("mAdditive", row.mAdditive);
            p.Set("mQuant", row.mQuant);
            p.Set("mFlutW", row.mFlutW);
          });
}

void DebrisSystem::Release() {
  ReleasePrograms();
  buildFailed = false;
  states.Release();
  atlas[0].Release();
  atlas[1].Release();
  pieceTiles.Release();
  target_pool::Release(effectSlot);
  width = height = 0;
}

}  // namespace debris
