// The physics passes on llvmpipe: body velocity by optical flow and the
// inertial spring, driven directly with fields made by the mask pass from a
// moving picture or written by hand, against a CPU reference of one step and
// against the behaviour the flow and the spring must show.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "FieldTestSupport.h"
#include "GLTestSupport.h"
#include "fields/MaskField.h"
#include "fields/PhysicsField.h"
#include "gpu/Pass.h"
#include "gpu/PingPong.h"
#include "gpu/ProgramCache.h"

namespace shaders {
extern const char kQuadVS[];
extern const char kMaskFS[];
extern const char kBlurFS[];
extern const char kPhysGradFS[];
extern const char kPhysFS[];
}  // namespace shaders

namespace {

using field_test::ReadTarget;
using field_test::SmoothStep;
using field_test::ToHalf;
using field_test::UploadTarget;

constexpr float kStep60 = 1.0f / 60.0f;
constexpr float kStiffness = 101.0f;
constexpr double kPi = 3.14159265358979323846;
const float kDamping = 2.0f * 0.35f * std::sqrt(kStiffness);

struct Grid {
  int width, height;
  size_t At(int x, int y) const { return static_cast<size_t>(y) * width + x; }
};

// GL_LINEAR with clamp-to-edge, at texture coordinate (u, v).
RGBA Sample(const std::vector<RGBA>& texels, const Grid& g, float u, float v) {
  const float x = u * g.width - 0.5f, y = v * g.height - 0.5f;
  const float x0 = std::floor(x), y0 = std::floor(y);
  const float fx = x - x0, fy = y - y0;
  auto texel = [&](int tx, int ty) -> const RGBA& {
    return texels[g.At(std::clamp(tx, 0, g.width - 1), std::clamp(ty, 0, g.height - 1))];
  };
  const int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
  RGBA out{};
  for (int c = 0; c < 4; ++c) {
    const float bottom = texel(ix, iy)[c] * (1 - fx) + texel(ix + 1, iy)[c] * fx;
    const float top = texel(ix, iy + 1)[c] * (1 - fx) + texel(ix + 1, iy + 1)[c] * fx;
    out[c] = bottom * (1 - fy) + top * fy;
  }
  return out;
}

struct PhysicsOutput {
  std::vector<RGBA> spring;   // spring velocity, soft mask, luma
  std::vector<RGBA> physics;  // body velocity, displacement
};

// One physics step, both stages, from the stored field and previous targets.
PhysicsOutput PhysicsStep(const std::vector<RGBA>& field, const std::vector<RGBA>& phys,
                          const std::vector<RGBA>& spring, const Grid& g, float dt, float warm, float inertia) {
  PhysicsOutput out{std::vector<RGBA>(field.size()), std::vector<RGBA>(field.size())};
  const float ex = 1.0f / g.width, ey = 1.0f / g.height;
  auto now = [&](float u, float v) {
    const RGBA f = Sample(field, g, u, v);
    return 0.75f * f[1] + 0.25f * f[3];
  };
  auto before = [&](float u, float v) {
    const RGBA s = Sample(spring, g, u, v);
    return 0.75f * s[2] + 0.25f * s[3];
  };
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const float u = (x + 0.5f) * ex, v = (y + 0.5f) * ey;
      const RGBA& F = field[g.At(x, y)];
      const RGBA& Pp = phys[g.At(x, y)];
      const RGBA& Vp = spring[g.At(x, y)];
      double sxx = 0, sxy = 0, syy = 0, sxt = 0, syt = 0;
      for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
          const float qu = u + i * 1.5f * ex, qv = v + j * 1.5f * ey;
          const double gx = (now(qu + ex, qv) - now(qu - ex, qv)) / (2.0 * ex);
          const double gy = (now(qu, qv + ey) - now(qu, qv - ey)) / (2.0 * ey);
          const double t = (now(qu, qv) - before(qu, qv)) / dt;
          const double w = std::exp(-(i * i + j * j) * 0.25);
          sxx += gx * gx * w;
          sxy += gx * gy * w;
          syy += gy * gy * w;
          sxt += gx * t * w;
          syt += gy * t * w;
        }
      const double tr = sxx + syy;
      const double lambda = 0.02 * tr + 0.001;
      const double det = std::max((sxx + lambda) * (syy + lambda) - sxy * sxy, 1e-6);
      double vnx = std::clamp(-((syy + lambda) * sxt - sxy * syt) / det, -4.0, 4.0);
      double vny = std::clamp(-((sxx + lambda) * syt - sxy * sxt) / det, -4.0, 4.0);
      const float gate = SmoothStep(0.03f, 0.09f, static_cast<float>(std::hypot(vnx, vny)));
      vnx *= gate;
      vny *= gate;
      const float wm = SmoothStep(20.0f, 200.0f, static_cast<float>(tr)) * warm;

      float sum[2] = {0, 0}, weights = 0;
      for (int k = 0; k < 8; ++k) {
        const float a = 6.2831853f * k / 8.0f;
        const float qu = u + std::cos(a) * 2.5f * ex, qv = v + std::sin(a) * 2.5f * ey;
        const float w = 0.3f + Sample(field, g, qu, qv)[1];
        const RGBA p = Sample(phys, g, qu, qv);
        sum[0] += w * p[0];
        sum[1] += w * p[1];
        weights += w;
      }
      const float inside = SmoothStep(0.3f, 0.7f, F[1]);
      const float keep = std::exp(-dt * (4.0f + (1.5f - 4.0f) * inside));
      float vel[2], sv[2], D[2];
      const double vn[2] = {vnx, vny};
      for (int c = 0; c < 2; ++c) {
        const float nbr = sum[c] / weights;
        const float propagated = (nbr + (Pp[c] - nbr) * 0.35f) * keep;
        vel[c] = (propagated + (static_cast<float>(vn[c]) - propagated) * 0.6f * wm) * warm;
        const float acc = std::clamp((vel[c] - Pp[c]) / dt, -6.0f, 6.0f);
        sv[c] = Vp[c] + (-kStiffness * Pp[2 + c] - kDamping * Vp[c] - 3.0f * inertia * acc) * dt;
        D[c] = std::clamp(Pp[2 + c] + sv[c] * dt, -0.08f, 0.08f);
      }
      out.spring[g.At(x, y)] = {sv[0] * warm, sv[1] * warm, F[1], F[3]};
      out.physics[g.At(x, y)] = {vel[0], vel[1], D[0] * warm, D[1] * warm};
    }
  return out;
}

// A textured, opaque disc with a soft rim, at (cx, cy) field texels and
// radius 20 field texels, drawn at twice the field resolution.
std::vector<RGBA> DiscPicture(const Grid& field, float cx, float cy) {
  const int w = 2 * field.width, h = 2 * field.height;
  std::vector<RGBA> pixels(static_cast<size_t>(w) * h, RGBA{0, 0, 0, 0});
  const float px = 2 * cx, py = 2 * cy, radius = 40.0f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float dx = x + 0.5f - px, dy = y + 0.5f - py;
      const float a = std::clamp(radius - std::hypot(dx, dy) + 0.5f, 0.0f, 1.0f);
      if (a <= 0) continue;
      // A pattern with a 24-texel period that moves with the disc.
      const float shade = 0.5f + 0.35f * std::sin(6.2831853f * dx / 48) * std::cos(6.2831853f * dy / 48);
      pixels[static_cast<size_t>(y) * w + x] = {shade * a, 0.8f * shade * a, 0.6f * shade * a, a};
    }
  return pixels;
}

class PhysicsField : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_TRUE(program_cache::Build(gradProgram, shaders::kQuadVS, "", shaders::kPhysGradFS));
    ASSERT_TRUE(program_cache::Build(physProgram, shaders::kQuadVS, "", shaders::kPhysFS));
    ASSERT_TRUE(program_cache::Build(maskProgram, shaders::kQuadVS, "", shaders::kMaskFS));
    ASSERT_TRUE(program_cache::Build(blurProgram, shaders::kQuadVS, "", shaders::kBlurFS));
    ASSERT_TRUE(quad.Initialise());
  }
  void TearDown() override {
    for (auto* program : {&gradProgram, &physProgram, &maskProgram, &blurProgram}) program_cache::Release(*program);
    quad.Release();
    targets.Release();
    maskTarget.Release();
    scratch.Release();
    if (picture) glDeleteTextures(1, &picture);
    GLTest::TearDown();
  }

  // Physics and spring pairs cleared, with their warm-up ahead of them.
  void Allocate(int width, int height) {
    grid = {width, height};
    ASSERT_TRUE(targets.Allocate(width, height));
    ASSERT_EQ(physics.index, 0);
    ASSERT_EQ(physics.warmup, 2);
  }

  // The field of a disc picture: mask, soft and wide blur, luma.
  GLuint DiscField(float cx, float cy) {
    if (!maskTarget.Exists()) {
      EXPECT_TRUE(maskTarget.Initialise(grid.width, grid.height, GL_RGBA16F));
      EXPECT_TRUE(scratch.Initialise(grid.width, grid.height, GL_RGBA16F));
      glGenTextures(1, &picture);
      glBindTexture(GL_TEXTURE_2D, picture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 2 * grid.width, 2 * grid.height, 0, GL_RGBA, GL_FLOAT, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    const std::vector<RGBA> pixels = DiscPicture(grid, cx, cy);
    glBindTexture(GL_TEXTURE_2D, picture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2 * grid.width, 2 * grid.height, GL_RGBA, GL_FLOAT, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    fields::RunMaskAndBlur(maskProgram, blurProgram, maskTarget, scratch, quad, {picture, 1, 1, 0, 0.12f});
    return maskTarget.GetTextureHandle();
  }

  void Step(GLuint field, float dt, float inertia) {
    fields::RunPhysics({gradProgram, physProgram}, targets, field, quad, dt, inertia);
  }
  std::vector<RGBA> Physics() { return ReadTarget(physics.Newest()); }
  std::vector<RGBA> Spring() { return ReadTarget(spring[physics.index]); }
  // Puts a previous state in place and leaves the warm-up behind.
  void PlaceState(const std::vector<RGBA>& phys, const std::vector<RGBA>& springState) {
    UploadTarget(physics.Newest(), phys);
    UploadTarget(spring[physics.index], springState);
    physics.warmup = 0;
  }

  ffglex::FFGLShader gradProgram, physProgram, maskProgram, blurProgram;
  ffglex::FFGLScreenQuad quad;
  Grid grid{0, 0};
  fields::PhysicsTargets targets;
  PingPong& physics = targets.physics;
  ffglex::FFGLFBO (&spring)[2] = targets.spring;
  ffglex::FFGLFBO maskTarget, scratch;
  GLuint picture = 0;
};

constexpr int kDiscW = 480, kDiscH = 64;

// Texel-wise comparison with an absolute and a relative part.
int CountMismatches(const std::vector<RGBA>& got, const std::vector<RGBA>& want, const Grid& g,
                    const float (&absolute)[4], float relative, const std::string& what) {
  int bad = 0;
  for (size_t i = 0; i < got.size(); ++i)
    for (int c = 0; c < 4; ++c)
      if (!(std::fabs(got[i][c] - want[i][c]) <= absolute[c] + relative * std::fabs(want[i][c])) && ++bad <= 5)
        ADD_FAILURE() << what << ": texel (" << i % g.width << ", " << i / g.width << ") channel " << c << " is "
                      << got[i][c] << ", expected " << want[i][c];
  return bad;
}

TEST_F(PhysicsField, EveryStepMatchesTheReferenceAsADiscStartsMovesAndStops) {
  // At rest for four frames (two of warm-up), 0.3 uv/s to the right for ten,
  // then still again: measurement, spreading, acceleration and ring-down;
  // once in the middle of the field and once leaving it over its right edge,
  // where the flow window reaches past the field and reads it clamped.
  const struct {
    const char* where;
    float startX, speed;
  } cases[] = {{"middle", 200.0f, 0.3f}, {"leaving the field", 455.0f, 0.6f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    Allocate(kDiscW, kDiscH);
    float cx = c.startX;
    const float perFrame = c.speed * kStep60 * kDiscW;
    for (int frame = 0; frame < 20; ++frame) {
      SCOPED_TRACE(frame);
      if (frame >= 4 && frame < 14) cx += perFrame;
      const std::vector<RGBA> prevPhys = Physics(), prevSpring = Spring();
      const float warm = physics.Warm();
      const GLuint field = DiscField(cx, 32.0f);
      Step(field, kStep60, 1.0f);
      const PhysicsOutput want =
          PhysicsStep(ReadTarget(maskTarget), prevPhys, prevSpring, grid, kStep60, warm, 1.0f);
      // Velocities: half-float storage plus the sampler's sub-texel rounding,
      // which the flow divides by a texel and by the time step; spring
      // velocity follows from the acceleration, so it inherits that over dt.
      const float physTolerance[4] = {5e-3f, 5e-3f, 2e-5f, 2e-5f};
      const float springTolerance[4] = {3e-3f, 3e-3f, 1e-4f, 1e-4f};
      EXPECT_EQ(CountMismatches(Physics(), want.physics, grid, physTolerance, 2e-3f, "physics"), 0);
      EXPECT_EQ(CountMismatches(Spring(), want.spring, grid, springTolerance, 2e-3f, "spring"), 0);
    }
  }
}

TEST_F(PhysicsField, WarmUpFramesAreAllZeroAndRecordTheSignal) {
  Allocate(kDiscW, kDiscH);
  for (int frame = 0; frame < 2; ++frame) {
    const GLuint field = DiscField(200.0f + 10.0f * frame, 32.0f);  // a big move
    Step(field, kStep60, 2.0f);
    const std::vector<RGBA> fieldTexels = ReadTarget(maskTarget);
    const std::vector<RGBA> phys = Physics(), springState = Spring();
    for (size_t i = 0; i < phys.size(); ++i) {
      for (int c = 0; c < 4; ++c) ASSERT_EQ(phys[i][c], 0.0f) << "frame " << frame << " texel " << i;
      ASSERT_EQ(springState[i][0], 0.0f);
      ASSERT_EQ(springState[i][1], 0.0f);
      // A copy of the field, but sampled: the sampler's sub-texel rounding
      // mixes in a trace of the neighbours.
      ASSERT_NEAR(springState[i][2], fieldTexels[i][1], 2e-3f * std::fabs(fieldTexels[i][1]) + 1e-4f);
      ASSERT_NEAR(springState[i][3], fieldTexels[i][3], 2e-3f * std::fabs(fieldTexels[i][3]) + 1e-4f);
    }
    float recorded = 0;
    for (const RGBA& s : springState) recorded = std::max(recorded, s[2]);
    EXPECT_GT(recorded, 0.9f);
  }
  EXPECT_EQ(physics.warmup, 0);

  // Whatever the targets hold when the warm-up restarts, it writes zeros.
  PlaceState(std::vector<RGBA>(grid.width * grid.height, RGBA{0.5f, -0.3f, 0.04f, -0.02f}),
             std::vector<RGBA>(grid.width * grid.height, RGBA{1.0f, -0.5f, 0.2f, 0.1f}));
  physics.warmup = 2;
  Step(DiscField(220.0f, 32.0f), kStep60, 1.0f);
  int written = 0;
  for (const RGBA& p : Physics()) written += p[0] != 0.0f || p[1] != 0.0f || p[2] != 0.0f || p[3] != 0.0f;
  for (const RGBA& s : Spring()) written += s[0] != 0.0f || s[1] != 0.0f;
  EXPECT_EQ(written, 0);
}

TEST_F(PhysicsField, StillOrBarelyMovingPictureHasNoVelocity) {
  // 0.01 uv/s lies below the 0.03 uv/s that counts as motion.
  for (float speed : {0.0f, 0.01f}) {
    SCOPED_TRACE(speed);
    Allocate(kDiscW, kDiscH);
    float cx = 200.0f;
    for (int frame = 0; frame < 8; ++frame) {
      cx += speed * kStep60 * kDiscW;
      Step(DiscField(cx, 32.0f), kStep60, 1.0f);
    }
    for (const RGBA& p : Physics())
      for (int c = 0; c < 4; ++c) ASSERT_EQ(p[c], 0.0f);
    for (const RGBA& s : Spring()) ASSERT_EQ(s[0], 0.0f);
  }
}

// How well the flow reads a translation. Lucas-Kanade takes one linear step
// over the frame's displacement: at 0.3 uv/s and 60 frames per second the disc
// moves 2.4 texels per frame, more than the soft blur's 2-texel width, so single
// texels near the rim read up to half the speed too much or too little (median
// error about a third of the speed). Over the body those errors largely cancel:
// the mean comes out 3-4 % low (the regularisation takes 2 %, the persistence
// decay inside the body 1.5 %). At 0.1 uv/s (0.8 texel per frame) the texels
// agree far better, the mean again about 5 % low. So: mean within 8 %, median
// texel within 40 % (20 % when slow), and no sideways drift.
TEST_F(PhysicsField, TranslatedDiscReadsItsSpeedInsideTheBody) {
  struct Case {
    float speed;          // uv per second along x
    float medianError;    // allowed median texel error, fraction of the speed
  };
  for (const Case& motion : {Case{0.3f, 0.4f}, Case{-0.2f, 0.4f}, Case{0.1f, 0.2f}}) {
    SCOPED_TRACE(motion.speed);
    Allocate(kDiscW, kDiscH);
    float cx = motion.speed < 0 ? 280.0f : 200.0f;
    for (int frame = 0; frame < 24; ++frame) {
      cx += motion.speed * kStep60 * kDiscW;
      Step(DiscField(cx, 32.0f), kStep60, 1.0f);
    }
    const std::vector<RGBA> phys = Physics();
    const std::vector<RGBA> field = ReadTarget(maskTarget);
    double sum[2] = {0, 0};
    std::vector<float> errors;
    for (size_t i = 0; i < phys.size(); ++i) {
      if (field[i][1] < 0.9f) continue;  // inside the body: soft mask above 0.9
      sum[0] += phys[i][0];
      sum[1] += phys[i][1];
      errors.push_back(std::hypot(phys[i][0] - motion.speed, phys[i][1]));
    }
    ASSERT_GT(errors.size(), 800u);
    const float speed = std::fabs(motion.speed);
    const double count = static_cast<double>(errors.size());
    std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
    EXPECT_NEAR(sum[0] / count, motion.speed, 0.08 * speed);
    EXPECT_NEAR(sum[1] / count, 0.0, 0.01 * speed);
    EXPECT_LE(errors[errors.size() / 2], motion.medianError * speed);
  }
}

// A spring left alone after a kick, in a uniform field that gives no flow.
TEST_F(PhysicsField, KickedSpringRingsDownAtItsDampedFrequency) {
  Allocate(32, 16);
  const GLuint field = MakeTexture(32, 16, std::vector<RGBA>(32 * 16, RGBA{1, 1, 1, 0.5f}));
  const float kick[2] = {0.5f, -0.3f};  // spring velocity, uv per second
  PlaceState(std::vector<RGBA>(32 * 16, RGBA{0, 0, 0, 0}),
             std::vector<RGBA>(32 * 16, RGBA{kick[0], kick[1], 1, 0.5f}));

  // Each step against the update applied to the stored previous state (one
  // rounding to half float), and the whole path against a CPU spring of the
  // same semi-implicit steps in float: the storage rounding (a driver may
  // round or truncate) drifts by a few half-float steps over 1.5 s.
  float sv[2] = {kick[0], kick[1]}, D[2] = {0, 0};
  std::vector<float> trace;  // x displacement per frame
  RGBA prev = Physics()[8 * 32 + 16], prevSpring = Spring()[8 * 32 + 16];
  for (int frame = 0; frame < 90; ++frame) {
    SCOPED_TRACE(frame);
    Step(field, kStep60, 1.0f);
    const RGBA p = Physics()[8 * 32 + 16], s = Spring()[8 * 32 + 16];
    ASSERT_EQ(p[0], 0.0f);
    ASSERT_EQ(p[1], 0.0f);
    for (int c = 0; c < 2; ++c) {
      const float stepSpring = prevSpring[c] + (-kStiffness * prev[2 + c] - kDamping * prevSpring[c]) * kStep60;
      const float stepD = prev[2 + c] + stepSpring * kStep60;
      ASSERT_NEAR(s[c], stepSpring, 1e-3f * std::fabs(stepSpring) + 1e-6f);
      ASSERT_NEAR(p[2 + c], stepD, 1e-3f * std::fabs(stepD) + 1e-7f);
      sv[c] += (-kStiffness * D[c] - kDamping * sv[c]) * kStep60;
      D[c] = std::clamp(D[c] + sv[c] * kStep60, -0.08f, 0.08f);
      ASSERT_NEAR(p[2 + c], D[c], 2e-4f + 1e-2f * std::fabs(D[c]));
    }
    prev = p;
    prevSpring = s;
    trace.push_back(p[2]);
  }

  // Peaks (parabola through the three samples around each local maximum) and
  // upward zero crossings (linear), in seconds.
  std::vector<float> peakTimes, peaks, crossings;
  for (size_t i = 1; i + 1 < trace.size(); ++i) {
    const float a = trace[i - 1], b = trace[i], c = trace[i + 1];
    if (b > a && b >= c && b > 0) {
      const float offset = 0.5f * (a - c) / (a - 2 * b + c);
      peakTimes.push_back((float(i) + offset + 1) * kStep60);
      peaks.push_back(b - 0.25f * (a - c) * offset);
    }
    if (b < 0 && c >= 0) crossings.push_back((float(i) + b / (b - c) + 1) * kStep60);
  }
  ASSERT_GE(peaks.size(), 2u);
  ASSERT_GE(crossings.size(), 1u);
  const double zeta = 0.35, omega = std::sqrt(101.0);
  const double dampedPeriod = 2 * kPi / (omega * std::sqrt(1 - zeta * zeta));  // 0.667 s
  const float period = peakTimes[1] - peakTimes[0];
  EXPECT_NEAR(period, dampedPeriod, 0.05 * dampedPeriod);
  EXPECT_NEAR(period, 1 / 1.6, 0.1 / 1.6);  // about the 1.6 Hz natural frequency
  // Up through zero again one period after the kick.
  EXPECT_NEAR(crossings[0], dampedPeriod, 0.05 * dampedPeriod);
  // One period later the swing has shrunk to exp(-2 pi zeta / sqrt(1 - zeta^2)):
  // 0.096 for the continuous spring; the 60 Hz step damps a little more (0.083).
  EXPECT_NEAR(peaks[1] / peaks[0], std::exp(-2 * kPi * zeta / std::sqrt(1 - zeta * zeta)), 0.03);
}

// The spring driven by the body: the measured velocity's change per frame,
// clamped, pushes the displacement; a CPU spring fed with the same velocities
// must follow the same path (in float: the half-float storage of the
// velocities and the spring adds up to a few 1e-4 uv over the run).
TEST_F(PhysicsField, DisplacementFollowsTheBodysAccelerationLikeADrivenSpring) {
  for (float inertia : {0.0f, 1.0f}) {
    SCOPED_TRACE(inertia);
    Allocate(kDiscW, kDiscH);
    // Probes, from where the disc starts: inside the body all along its way,
    // at its centre (left behind), and ahead of it (reached on the way).
    const int probes[3][2] = {{14, 0}, {0, 4}, {28, -6}};
    float sv[3][2] = {}, D[3][2] = {}, vel[3][2] = {};
    float cx = 200.0f, trail = 0, overshoot = 0, maxVelocity = 0;
    const int startX = 200, stopFrame = 16;
    for (int frame = 0; frame < 40; ++frame) {
      SCOPED_TRACE(frame);
      if (frame >= 4 && frame < stopFrame) cx += 0.3f * kStep60 * kDiscW;
      Step(DiscField(cx, 32.0f), kStep60, inertia);
      const std::vector<RGBA> phys = Physics(), springState = Spring();
      for (int p = 0; p < 3; ++p) {
        const size_t i = grid.At(startX + probes[p][0], 32 + probes[p][1]);
        for (int c = 0; c < 2; ++c) {
          const float v = phys[i][c];
          const float acc = std::clamp((v - vel[p][c]) / kStep60, -6.0f, 6.0f);
          vel[p][c] = v;
          sv[p][c] += (-kStiffness * D[p][c] - kDamping * sv[p][c] - 3 * inertia * acc) * kStep60;
          D[p][c] = std::clamp(D[p][c] + sv[p][c] * kStep60, -0.08f, 0.08f);
          maxVelocity = std::max(maxVelocity, std::fabs(v));
          ASSERT_NEAR(phys[i][2 + c], D[p][c], 5e-4f + 1e-2f * std::fabs(D[p][c])) << "probe " << p << " axis " << c;
          ASSERT_NEAR(springState[i][c], sv[p][c], 1e-2f + 1e-2f * std::fabs(sv[p][c])) << "probe " << p;
        }
      }
      if (inertia == 0.0f) {
        // Nothing anywhere drives the spring.
        int driven = 0;
        for (size_t i = 0; i < phys.size(); ++i)
          driven += phys[i][2] != 0.0f || phys[i][3] != 0.0f || springState[i][0] != 0.0f || springState[i][1] != 0.0f;
        ASSERT_EQ(driven, 0);
      }
      const float dx = phys[grid.At(startX + 14, 32)][2];
      if (frame < stopFrame) trail = std::min(trail, dx);
      if (frame > stopFrame) overshoot = std::max(overshoot, dx);
    }
    EXPECT_GT(maxVelocity, 0.2f);  // the body did move
    if (inertia > 0) {
      // Speeding up to the right swings the displacement left (things lag);
      // stopping swings it right (things carry on past the body).
      EXPECT_LT(trail, -0.01f * inertia);
      EXPECT_GT(overshoot, 0.01f * inertia);
    }
  }
}

// Hand-made fields whose previous frame differs by a huge jump: the measured
// velocity, the acceleration and the displacement stay within their limits.
TEST_F(PhysicsField, ClampsHoldForAnExtremeJump) {
  const int w = 32, h = 16;
  // Inside the body (soft mask 1) with a steep luma ramp: 25 units of signal
  // gradient squared per uv, so the measurement counts in full.
  std::vector<RGBA> now(w * h), before(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w;
      now[y * w + x] = {1, 1, 1, 20 * u};
    }
  const GLuint field = MakeTexture(w, h, now);
  const float keep = std::exp(-kStep60 * 1.5f);
  struct Case {
    const char* what;
    float lumaBefore;      // previous luma = now + this (the jump)
    float velocityBefore;  // previous body velocity, x
    float displacementBefore, springBefore;
    float inertia;
    float vel, sv;  // expected x body and spring velocity
  };
  // The flow of a jump of 4 luma units against that ramp is 11.8 uv/s: it is
  // measured as 4, and from rest the velocity moves 60 % of the way.
  const Case cases[] = {
      {"from rest", 4.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.4f, -3 * 1.0f * 6 * kStep60},
      {"from rest, Inertia 2", 4.0f, 0.0f, 0.0f, 0.0f, 2.0f, 2.4f, -3 * 2.0f * 6 * kStep60},
      // A host may send Inertia outside 0..2: the drive stays within the range,
      // so the half-float spring can never overflow.
      {"from rest, Inertia 1e6 drives as 2", 4.0f, 0.0f, 0.0f, 0.0f, 1e6f, 2.4f, -3 * 2.0f * 6 * kStep60},
      {"from rest, Inertia -5 drives as 0", 4.0f, 0.0f, 0.0f, 0.0f, -5.0f, 2.4f, 0.0f},
      {"reversal at full speed", -4.0f, 4.0f, 0.0f, 0.0f, 1.0f, 4 * keep * 0.4f - 4 * 0.6f,
       +3 * 1.0f * 6 * kStep60},
      {"full speed on", 4.0f, 4.0f, 0.0f, 0.0f, 1.0f, 4 * keep * 0.4f + 4 * 0.6f,
       -3 * 1.0f * ((4 * keep * 0.4f + 4 * 0.6f) - 4) / kStep60 * kStep60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Allocate(w, h);
    for (int i = 0; i < w * h; ++i) before[i] = {0, 0, 1, now[i][3] + c.lumaBefore};
    PlaceState(std::vector<RGBA>(w * h, RGBA{c.velocityBefore, 0, c.displacementBefore, 0}), before);
    Step(field, kStep60, c.inertia);
    const RGBA p = Physics()[8 * w + 16], s = Spring()[8 * w + 16];
    EXPECT_NEAR(p[0], c.vel, 2e-3f * std::fabs(c.vel));
    EXPECT_NEAR(p[1], 0.0f, 1e-4f);
    EXPECT_NEAR(s[0], c.sv, 2e-3f * std::fabs(c.sv) + 1e-6f);
    EXPECT_NEAR(p[2], c.sv * kStep60, 2e-3f * std::fabs(c.sv * kStep60) + 1e-6f);
    EXPECT_LE(std::fabs(p[0]), 4.0f);
  }

  // A displacement about to leave its range stops at 0.08 uv, either way.
  Allocate(w, h);
  const GLuint flat = MakeTexture(w, h, std::vector<RGBA>(w * h, RGBA{1, 1, 1, 0.5f}));
  std::vector<RGBA> phys(w * h, RGBA{0, 0, 0.079f, -0.079f}), springState(w * h, RGBA{3, -3, 1, 0.5f});
  PlaceState(phys, springState);
  Step(flat, kStep60, 1.0f);
  const RGBA p = Physics()[8 * w + 16], s = Spring()[8 * w + 16];
  const float d0 = ToHalf(0.079f), v0 = 3.0f;
  const float expectedSpring = v0 + (-kStiffness * d0 - kDamping * v0) * kStep60;  // 2.51: would pass 0.12
  ASSERT_GT(d0 + expectedSpring * kStep60, 0.1f);
  EXPECT_NEAR(s[0], expectedSpring, 2e-3f);
  EXPECT_NEAR(s[1], -expectedSpring, 2e-3f);
  EXPECT_NEAR(p[2], 0.08f, 1e-4f);
  EXPECT_NEAR(p[3], -0.08f, 1e-4f);
}

// A body that teleports back and forth at the shortest and longest time steps:
// every frame stays inside the limits.
TEST_F(PhysicsField, LimitsHoldWhileTheBodyTeleports) {
  struct Case {
    float dt;
    bool reachesDisplacementLimit;  // in the frames this runs (about 0.07 s at the short step)
  };
  for (const Case& run : {Case{1.0f / 240.0f, false}, Case{1.0f / 15.0f, true}}) {
    const float dt = run.dt;
    SCOPED_TRACE(dt);
    Allocate(kDiscW, kDiscH);
    std::vector<RGBA> prevPhys = Physics(), prevSpring = Spring();
    float largestDisplacement = 0, largestAcceleration = 0, largestVelocity = 0;
    for (int frame = 0; frame < 16; ++frame) {
      // Alternating jumps of 12 texels (0.025 uv), drifting right.
      const float cx = 200.0f + (frame % 2 ? 6.0f : -6.0f) + 1.5f * frame;
      Step(DiscField(cx, 32.0f), dt, 2.0f);
      const std::vector<RGBA> phys = Physics(), springState = Spring();
      for (size_t i = 0; i < phys.size(); ++i)
        for (int c = 0; c < 2; ++c) {
          ASSERT_LE(std::fabs(phys[i][c]), 4.0f);
          ASSERT_LE(std::fabs(phys[i][2 + c]), 0.08f + 1e-4f);
          // The acceleration the spring saw, from the stored states (half
          // floats: allow their rounding over one step).
          const float drive = (springState[i][c] - prevSpring[i][c] -
                               (-kStiffness * prevPhys[i][2 + c] - kDamping * prevSpring[i][c]) * dt) /
                              (-3 * 2.0f * dt);
          ASSERT_LE(std::fabs(drive), 6.0f + 1e-3f * std::fabs(springState[i][c]) / (6 * dt) + 0.05f)
              << "texel " << i;
          largestAcceleration = std::max(largestAcceleration, std::fabs(drive));
          largestDisplacement = std::max(largestDisplacement, std::fabs(phys[i][2 + c]));
          largestVelocity = std::max(largestVelocity, std::fabs(phys[i][c]));
        }
      prevPhys = phys;
      prevSpring = springState;
    }
    // The jumps are violent enough to reach the acceleration and the
    // displacement limits, and the velocity goes well past ordinary speeds.
    EXPECT_GT(largestAcceleration, 5.9f);
    if (run.reachesDisplacementLimit) {
      EXPECT_NEAR(largestDisplacement, 0.08f, 1e-4f);
    }
    EXPECT_GT(largestVelocity, 1.0f);
  }
}

}  // namespace
