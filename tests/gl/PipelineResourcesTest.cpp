// The frame pipeline's resources over the life of instances: pooled scaled
// targets, field and stabilisation targets across resizes, GL release and
// re-initialisation, and nothing left behind.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FieldTestSupport.h"
#include "GLAllocationCounter.h"
#include "GLTestSupport.h"
#include "InstanceHarness.h"
#include "TestEffects.h"
#include "diagnostics/PerformanceLog.h"
#include "effects/bloomvale/Bloomvale.h"
#include "gpu/TargetPool.h"

namespace {

using field_test::SetParam;

// An opaque textured disc on transparent black, premultiplied.
std::vector<RGBA> Disc(int w, int h, float cx = 0.5f, float cy = 0.5f, float radius = 0.3f) {
  std::vector<RGBA> pixels(static_cast<size_t>(w) * h, RGBA{0, 0, 0, 0});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      const float dx = (u - cx) * w / h, dy = v - cy;
      if (dx * dx + dy * dy > radius * radius) continue;
      const float shade = 0.5f + 0.4f * std::sin(13.0f * u) * std::cos(9.0f * v);
      pixels[static_cast<size_t>(y) * w + x] = {shade, shade * 0.7f, shade * 0.4f, 1.0f};
    }
  return pixels;
}

class PipelineResources : public GLTest {};

TEST_F(PipelineResources, InstancesOfOneScaledSizeShareOnePoolTarget) {
  using target_pool::Purpose;
  auto scaledTargets = [] { return target_pool::EntryCount(Purpose::kMainOutput); };
  auto splitTargets = [] { return target_pool::EntryCount(Purpose::kSplitMain); };
  const size_t before = scaledTargets();
  const size_t splitBefore = splitTargets();
  const FFGLViewportStruct viewport{0, 0, 64, 48};
  Bloomvale a, b;
  ASSERT_EQ(a.InitGL(&viewport), FF_SUCCESS);
  ASSERT_EQ(b.InitGL(&viewport), FF_SUCCESS);
  SetParam(a, "Render_Scale", 3);  // 50%
  SetParam(b, "Render_Scale", 3);
  HostTarget target(64, 48);
  InputTexture input(64, 48, Disc(64, 48));
  ASSERT_EQ(RenderFrame(a, target, input, 0.0), FF_SUCCESS);
  ASSERT_EQ(RenderFrame(b, target, input, 0.0), FF_SUCCESS);
  EXPECT_TRUE(a.LastFrame().blitted);
  EXPECT_EQ(a.LastFrame().scaledOutput, (render_scale::Size{32, 24}));
  EXPECT_EQ(scaledTargets(), before + 1);
  // The split main pass's target (with its stencil) is shared the same way.
  EXPECT_EQ(splitTargets(), splitBefore + 1);

  // Back at full size the instance draws directly but keeps its reference.
  SetParam(a, "Render_Scale", 1);
  ASSERT_EQ(RenderFrame(a, target, input, 0.02), FF_SUCCESS);
  EXPECT_FALSE(a.LastFrame().drewOffscreen);
  EXPECT_FALSE(a.LastFrame().blitted);
  ASSERT_EQ(RenderFrame(b, target, input, 0.02), FF_SUCCESS);
  EXPECT_TRUE(b.LastFrame().blitted);
  EXPECT_EQ(scaledTargets(), before + 1);

  // A different scaled size moves b's reference to a new entry.
  SetParam(b, "Render_Scale", 2);  // 75%
  ASSERT_EQ(RenderFrame(b, target, input, 0.04), FF_SUCCESS);
  EXPECT_EQ(b.LastFrame().scaledOutput, (render_scale::Size{48, 36}));
  EXPECT_EQ(scaledTargets(), before + 2);
  a.DeInitGL();
  EXPECT_EQ(scaledTargets(), before + 1);
  b.DeInitGL();
  EXPECT_EQ(scaledTargets(), before);
  EXPECT_EQ(splitTargets(), splitBefore);
}

TEST_F(PipelineResources, FieldsFollowHostAspectAndStabilisationFollowsInputSize) {
  FFGLViewportStruct viewport{0, 0, 64, 36};
  Bloomvale effect;
  ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
  HostTarget target(64, 36);
  InputTexture input(64, 36, Disc(64, 36));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(RenderFrame(effect, target, input, i / 60.0), FF_SUCCESS);
  auto report = effect.Resources();
  EXPECT_EQ(report.fieldSize, (render_scale::Size{480, 270}));
  EXPECT_EQ(report.stabilisedSize, (render_scale::Size{64, 36}));
  EXPECT_EQ(report.smoothedWarmup, 0);
  EXPECT_EQ(report.stabilisedWarmup, 0);

  // Same aspect: the fields and their history stay.
  viewport = {0, 0, 128, 72};
  ASSERT_EQ(effect.Resize(&viewport), FF_SUCCESS);
  ASSERT_EQ(RenderFrame(effect, target, input, 4 / 60.0), FF_SUCCESS);
  report = effect.Resources();
  EXPECT_EQ(report.fieldSize, (render_scale::Size{480, 270}));
  EXPECT_EQ(report.smoothedWarmup, 0);

  // Another aspect: every field restarts.
  viewport = {0, 0, 64, 64};
  ASSERT_EQ(effect.Resize(&viewport), FF_SUCCESS);
  ASSERT_EQ(RenderFrame(effect, target, input, 5 / 60.0), FF_SUCCESS);
  report = effect.Resources();
  EXPECT_EQ(report.fieldSize, (render_scale::Size{480, 480}));
  EXPECT_EQ(report.smoothedWarmup, 1);
  EXPECT_EQ(report.physicsWarmup, 1);
  EXPECT_EQ(report.motionWarmup, 2) << "Bloomvale reads no motion field: its pass does not run";
  EXPECT_EQ(effect.Clock().PhysicsStep(), 1.0f / 60.0f);

  // A larger input allocation recreates the stabilised pair and restarts its warm-up.
  InputTexture padded(64, 36, Disc(64, 36), 128, 64);
  ASSERT_EQ(RenderFrame(effect, target, padded, 6 / 60.0), FF_SUCCESS);
  report = effect.Resources();
  EXPECT_EQ(report.stabilisedSize, (render_scale::Size{128, 64}));
  EXPECT_EQ(report.stabilisedWarmup, 1);
  effect.DeInitGL();
}

TEST_F(PipelineResources, AllocationFailuresFailCleanlyAndAreRetried) {
  const FFGLViewportStruct viewport{0, 0, 64, 36};
  Bloomvale effect;
  ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
  HostTarget target(64, 36);
  InputTexture input(64, 36, Disc(64, 36));
  while (glGetError() != GL_NO_ERROR) {
  }

  // The first field target cannot be made: the frame fails, and the host
  // gets its framebuffer and viewport back and no GL error.
  gl_allocations::RefuseTextureAllocations(0, 1);
  EXPECT_EQ(RenderFrame(effect, target, input, 0.0), FF_FAIL);
  target.Bind();  // RenderFrame unbinds afterwards; look at what the plugin left inside the call
  gl_allocations::RefuseTextureAllocations(0, 1);
  effect.SetTime(0.0);
  FFGLTextureStruct* inputs[] = {&input.Record()};
  ProcessOpenGLStruct frame{1, inputs, target.Framebuffer()};
  glViewport(3, 4, 50, 20);
  EXPECT_EQ(effect.ProcessOpenGL(&frame), FF_FAIL);
  GLint viewportAfter[4], framebufferAfter = 0;
  glGetIntegerv(GL_VIEWPORT, viewportAfter);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebufferAfter);
  EXPECT_EQ(std::vector<GLint>(viewportAfter, viewportAfter + 4), (std::vector<GLint>{3, 4, 50, 20}));
  EXPECT_EQ(static_cast<GLuint>(framebufferAfter), target.Framebuffer());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The next frame tries again.
  ASSERT_EQ(RenderFrame(effect, target, input, 1 / 60.0), FF_SUCCESS);
  EXPECT_TRUE(effect.LastFrame().stabilised);

  // A stabilised pair of which only the first element can be made is not
  // kept half-made: the frame goes on without stabilisation, the next makes both.
  InputTexture padded(64, 36, Disc(64, 36), 128, 64);
  gl_allocations::RefuseTextureAllocations(1, 1);
  ASSERT_EQ(RenderFrame(effect, target, padded, 2 / 60.0), FF_SUCCESS);
  EXPECT_FALSE(effect.LastFrame().stabilised);
  gl_allocations::RefuseTextureAllocations(-1, 0);
  ASSERT_EQ(RenderFrame(effect, target, padded, 3 / 60.0), FF_SUCCESS);
  EXPECT_TRUE(effect.LastFrame().stabilised);
  EXPECT_EQ(effect.Resources().stabilisedSize, (render_scale::Size{128, 64}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  effect.DeInitGL();
}

TEST_F(PipelineResources, RendersAgainAfterGLReleaseAndLeavesNoObjects) {
  // The next names GL hands out tell which names the instance may create.
  GLuint probe[4];
  glGenTextures(1, &probe[0]);
  glGenFramebuffers(1, &probe[1]);
  glGenBuffers(1, &probe[2]);
  glGenVertexArrays(1, &probe[3]);
  glDeleteTextures(1, &probe[0]);
  glDeleteFramebuffers(1, &probe[1]);
  glDeleteBuffers(1, &probe[2]);
  glDeleteVertexArrays(1, &probe[3]);
  const GLuint firstProgram = glCreateProgram();
  glDeleteProgram(firstProgram);

  const FFGLViewportStruct viewport{0, 0, 48, 32};
  // At 50 % (scaled target and blit), with debris on (effect target, debris
  // states, atlas, tiles, split composite, renderbuffer), and an effect with
  // history, pre-pass, state and the performance log on (query objects).
  char folder[] = "/tmp/perfreleaseXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  perf_log::testing::ResetProcessState();
  perf_log::testing::SetMakerFolders({std::string(folder) + "/"});
  const struct {
    const char* what;
    std::function<std::unique_ptr<FXBase>()> make;
  } effects[] = {
      {"Bloomvale", [] { return std::make_unique<Bloomvale>(); }},
      {"Bloomvale with Leaf Paper", [] {
         auto effect = std::make_unique<Bloomvale>();
         SetParam(*effect, "Material", 4.0f);
         return effect;
       }},
      {"every service and the performance log", [] {
         TestEffectConfig config;
         config.historyFrames = 4;
         config.enablePre = true;
         config.enableState = true;
         config.stateIterations = 2;
         config.source = "#ifdef FX_PRE\nvec4 fxPre(vec2 p) { return srcPM(p); }\n#endif\n"
                         "#ifdef FX_STATE\nvec4 fxState(vec2 p) { return preAt(p) + stateAt(p) * 0.5; }\n#endif\n"
                         "void main()\n{\n    vec2 uv = i_uv / maxUV;\n"
                         "    fragColor = stateAt(uv) * 0.3 + echoAt(3, uv) * 0.3 + preAt(uv) * 0.3;\n}\n";
         return std::unique_ptr<FXBase>(std::make_unique<TestEffect>(config));
       }},
  };
  setenv("FX_PERF", "1", 1);
  for (const auto& row : effects) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<FXBase> effect = row.make();
    SetParam(*effect, "Render_Scale", 3);
    SetParam(*effect, "Debris", 1.0f);
    HostTarget target(48, 32);
    InputTexture input(48, 32, Disc(48, 32));
    for (int cycle = 0; cycle < 2; ++cycle) {
      ASSERT_EQ(effect->InitGL(&viewport), FF_SUCCESS) << "cycle " << cycle;
      for (int i = 0; i < 3; ++i) ASSERT_EQ(RenderFrame(*effect, target, input, i / 60.0), FF_SUCCESS);
      EXPECT_TRUE(effect->LastFrame().perfLogging);
      const std::vector<RGBA> pixels = target.Read();
      int opaque = 0;
      for (const RGBA& p : pixels) opaque += p[3] > 0.5f;
      EXPECT_GT(opaque, 100) << "cycle " << cycle;
      effect->DeInitGL();
    }
  }
  unsetenv("FX_PERF");
  perf_log::testing::ResetProcessState();
  rmdir(folder);
  // HostTarget and InputTexture released their own names; nothing else may live.
  for (GLuint n = probe[0]; n < probe[0] + 400; ++n) EXPECT_FALSE(glIsTexture(n)) << "texture " << n;
  for (GLuint n = 1; n < 100; ++n) EXPECT_FALSE(glIsRenderbuffer(n)) << "renderbuffer " << n;
  for (GLuint n = probe[1]; n < probe[1] + 400; ++n) EXPECT_FALSE(glIsFramebuffer(n)) << "framebuffer " << n;
  for (GLuint n = probe[2]; n < probe[2] + 100; ++n) EXPECT_FALSE(glIsBuffer(n)) << "buffer " << n;
  for (GLuint n = probe[3]; n < probe[3] + 100; ++n) EXPECT_FALSE(glIsVertexArray(n)) << "vertex array " << n;
  for (GLuint n = 1; n < 200; ++n) EXPECT_FALSE(glIsQuery(n)) << "query " << n;
  for (GLuint n = firstProgram; n < firstProgram + 200; ++n) {
    EXPECT_FALSE(glIsProgram(n)) << "program " << n;
    EXPECT_FALSE(glIsShader(n)) << "shader " << n;
  }
}

}  // namespace
