// The debris simulation on llvmpipe, driven with fields written by hand: a
// round body whose wide blur crosses one half on its outline, a body velocity
// and a motion history. The 96 x 1 states are read back and checked against
// what the algorithm must give.
#include <cmath>
#include <vector>

#include "FieldTestSupport.h"
#include "GLTestSupport.h"
#include "debris/DebrisMaterials.h"
#include "debris/DebrisSimulation.h"
#include "gpu/ProgramCache.h"

namespace shaders {
extern const char kQuadVS[];
extern const char kDebrisSimFS[];
}  // namespace shaders

namespace {

using field_test::ReadTarget;
using field_test::UploadTarget;
using namespace debris;

constexpr int kFieldW = 64, kFieldH = 64;
constexpr float kRadius = 0.25f;  // body radius in field uv (square field, aspect 1)
constexpr float kRamp = 0.08f;    // the wide blur falls from 1 to 0 over this distance

constexpr int kLeafPaper = 2, kSolid = 1, kLight = 6, kSandDust = 8;

class DebrisSimulation : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_TRUE(program_cache::Build(program, shaders::kQuadVS, "", shaders::kDebrisSimFS));
    ASSERT_TRUE(quad.Initialise());
    ASSERT_TRUE(states.Create());
  }
  void TearDown() override {
    program_cache::Release(program);
    quad.Release();
    states.Release();
    GLTest::TearDown();
  }

  // The body at the field's centre, moving at `velocity` (field uv / s), with
  // the motion history `motion` everywhere; the effect drew solid colour
  // wherever the wide blur is above 0.1.
  DebrisSimInputs Body(float vx, float vy, float motion) {
    std::vector<RGBA> field(kFieldW * kFieldH), phys(kFieldW * kFieldH), moving(kFieldW * kFieldH), fx(kFieldW * kFieldH);
    for (int y = 0; y < kFieldH; ++y)
      for (int x = 0; x < kFieldW; ++x) {
        const float d = std::hypot((x + 0.5f) / kFieldW - 0.5f, (y + 0.5f) / kFieldH - 0.5f);
        const float mask = d < kRadius ? 1.0f : 0.0f;
        const float wide = std::fmin(std::fmax(0.5f + (kRadius - d) / kRamp, 0.0f), 1.0f);
        const size_t i = static_cast<size_t>(y) * kFieldW + x;
        field[i] = {mask, mask, wide, 0.5f};
        phys[i] = {vx, vy, 0.0f, 0.0f};
        moving[i] = {motion, 0.0f, 0.0f, 1.0f};
        fx[i] = {0.5f, 0.3f, 0.2f, wide > 0.1f ? 1.0f : 0.0f};
      }
    return {MakeTexture(kFieldW, kFieldH, fx), MakeTexture(kFieldW, kFieldH, field),
            MakeTexture(kFieldW, kFieldH, phys), MakeTexture(kFieldW, kFieldH, moving)};
  }

  // One debris frame: the four stages, then the flip.
  void Step(const DebrisSimInputs& inputs, int row, float seed, float amount = 1.0f, float collide = 1.0f,
            float ground = 1.0f) {
    DebrisFrameValues values;
    values.dt = 1.0f / 60.0f;
    values.amount = amount;
    values.inertia = 1.0f;
    values.seed = seed;
    values.aspect = 1.0f;
    values.collide = collide * kDebrisMaterials[row].mCollide;
    values.floor = ground;
    RunDebrisSimulation(program, states, inputs, kDebrisMaterials[row], values, quad);
    states.Flip();
  }

  std::vector<RGBA> State(int s) { return ReadTarget(states.Current(s)); }
  void Place(int s, const std::vector<RGBA>& texels) { UploadTarget(states.Current(s), texels); }

  ffglex::FFGLShader program;
  ffglex::FFGLScreenQuad quad;
  DebrisStates states;
};

int Alive(const std::vector<RGBA>& s1) {
  int alive = 0;
  for (const RGBA& p : s1) alive += p[0] > 0.0f;
  return alive;
}

TEST_F(DebrisSimulation, AStillBodyThrowsNothing) {
  // No body velocity: no edge moves at 0.15 frame heights per second. With
  // the motion history too, or without it.
  for (const float motion : {1.0f, 0.0f}) {
    const DebrisSimInputs body = Body(0.0f, 0.0f, motion);
    for (int frame = 1; frame <= 10; ++frame) Step(body, kSandDust, frame * 0.61803f + 1.0f);
    EXPECT_EQ(Alive(State(1)), 0) << "motion " << motion;
  }
}

TEST_F(DebrisSimulation, AMovingEdgeThrowsPiecesOnTheEdgeWithTheBodysVelocity) {
  const DebrisSimInputs body = Body(0.5f, 0.0f, 1.0f);
  Step(body, kSandDust, 1.61803f);
  const std::vector<RGBA> s0 = State(0), s1 = State(1), s2 = State(2), s3 = State(3);
  int born = 0;
  float meanVx = 0.0f;
  for (int i = 0; i < kPieces; ++i) {
    if (s2[i][2] != 1.0f) continue;  // spawned this frame
    ++born;
    // The four stages agree on the new piece.
    EXPECT_EQ(s1[i][0], 1.0f) << i;
    EXPECT_GT(s2[i][0], 0.0f) << i;
    EXPECT_GE(s2[i][3], 0.6f) << i;
    EXPECT_LE(s2[i][3], 1.4f) << i;
    EXPECT_EQ(s3[i][0], 0.0f) << i;
    // Born where the wide blur lies between 0.175 and 0.825 (edge >= 0.35)...
    const float d = std::hypot(s0[i][0] - 0.5f, s0[i][1] - 0.5f);
    EXPECT_NEAR(d, kRadius, 0.325f * kRamp + 1.5f / kFieldW) << i;
    // ... and thrown along with the body, plus kicks that average out.
    EXPECT_GT(s0[i][2], 0.0f) << i;
    EXPECT_LT(s0[i][2], 1.7f) << i;
    meanVx += s0[i][2];
  }
  EXPECT_GT(born, 40) << "with Debris 1, Sand Dust fills 95 % of the free slots where it can";
  EXPECT_EQ(born, Alive(s1));
  // 1.6 x 0.5 (the body velocity) x 1.1 (Sand Dust's inheritance).
  EXPECT_NEAR(meanVx / born, 0.88f, 0.25f);

  // The same inputs give the same states, bit for bit.
  std::vector<RGBA> first[kStates];
  for (int s = 0; s < kStates; ++s) first[s] = State(s);
  ASSERT_TRUE(states.Create());
  Step(body, kSandDust, 1.61803f);
  for (int s = 0; s < kStates; ++s) EXPECT_EQ(State(s), first[s]) << "state " << s;
}

TEST_F(DebrisSimulation, FloorWallsAndBodyCollideUnlessCollisionIsOff) {
  // One piece per case, falling onto the floor, moving out past the left
  // side, and lodged in the body, with Collide and Ground as given.
  const struct {
    const char* what;
    int row;
    float collide, ground;
    bool floor, wall, body;
  } cases[] = {
      {"Solid", kSolid, 1.0f, 1.0f, true, true, true},
      {"Solid, no ground", kSolid, 1.0f, 0.5f, false, true, true},
      {"Solid, Collide 0", kSolid, 0.0f, 1.0f, false, false, false},
      {"Light never collides", kLight, 1.0f, 1.0f, false, false, false},
  };
  const DebrisSimInputs body = Body(0.0f, 0.0f, 0.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(states.Create());
    std::vector<RGBA> s0(kPieces, RGBA{}), s1(kPieces, RGBA{}), s2(kPieces, RGBA{}), s3(kPieces, RGBA{});
    // Piece 0 just above the floor band, falling; piece 1 past the left side, moving left;
    // piece 2 inside the body on its right, moving left (into it), old enough to collide.
    s0[0] = {0.8f, 0.035f, 0.0f, -1.0f};
    s0[1] = {-0.01f, 0.8f, -0.5f, 0.0f};
    s0[2] = {0.5f + kRadius - 0.02f, 0.5f, -0.3f, 0.0f};
    for (int i = 0; i < 3; ++i) {
      s1[i] = {0.5f, 4.9f, 0.0f, 0.0f};  // half its life gone, falling gravity
      s2[i] = {0.01f, 10.0f, 0.0f, 1.0f};
    }
    Place(0, s0);
    Place(1, s1);
    Place(2, s2);
    Place(3, s3);
    Step(body, c.row, 1.61803f, 0.0f, c.collide, c.ground);  // Debris 0: no spawning
    const std::vector<RGBA> p = State(0);
    const float floorY = 0.03f + 0.01f * 0.5f;
    EXPECT_EQ(p[0][1] == floorY, c.floor) << "y " << p[0][1];
    if (c.floor) {
      EXPECT_NEAR(p[0][3], 0.45f * 1.0f, 0.05f) << "Solid keeps 0.45 of its speed into the floor";
    }
    EXPECT_EQ(p[1][0] == 0.0f && p[1][2] >= 0.0f, c.wall) << "x " << p[1][0] << " vx " << p[1][2];
    EXPECT_EQ(p[2][2] > 0.0f, c.body) << "vx " << p[2][2];  // bounced off the surface
    if (!c.body) {
      EXPECT_LT(p[2][0], s0[2][0]) << "it went on into the body";
    }
  }
}

}  // namespace
