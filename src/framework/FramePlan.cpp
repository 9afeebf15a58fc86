#include "framework/FramePlan.h"

#include <algorithm>
#include <cmath>

#include "debris/DebrisMaterials.h"
#include "fields/FieldGeometry.h"
#include "fields/MotionField.h"
#include "fields/Stabilisation.h"
#include "kit/ffglex/UniformValues.h"

namespace frame_plan {

Settings ReadSettings(const ffglex::UniformValues& values) {
  Settings settings;
  // The one table of what the frame reads, by name.
  const struct {
    const char* name;
    float* value;
  } table[] = {
      {"Scope", &settings.scope},           {"Mask_Source", &settings.maskSource},
      {"Luma_Key", &settings.lumaKey},      {"Edge_Smooth", &settings.edgeSmooth},
      {"Motion_Mode", &settings.motionMode}, {"Motion", &settings.motion},
      {"Motion_Sens", &settings.motionSens}, {"Motion_Decay", &settings.motionDecay},
      {"Debris", &settings.debris},         {"Material", &settings.material},
      {"Inertia", &settings.inertia},       {"Collide", &settings.collide},
      {"Ground", &settings.ground},         {"Studio_3D", &settings.studio3D},
  };
  for (const auto& entry : table)
    if (const std::optional<float> value = values.FindFloat(entry.name)) *entry.value = *value;
  settings.renderScale = values.FindFloat("Render_Scale");
  settings.delay = values.FindFloat("Delay");
  return settings;
}

namespace {

// Where the main program's mask is empty everywhere a tile's pixels look, the
// wrapper leaves them transparent black: the inertia only moves where the
// mask is read (by at most 0.02 x Inertia each way), the relief and the
// validity clamp keep transparent black, and the reveal mixes in the input,
// which is transparent there with the alpha key (the clamp makes its colour
// 0). Not so for the whole frame, the 2D-to-3D conversion (rim and shadow
// outside the body), or values the mask code cannot be held to.
QuietTilesRule QuietTilesFor(const Settings& s, const EffectTraits& traits, bool reveal) {
  QuietTilesRule rule;
  if (!std::isfinite(s.scope) || !std::isfinite(s.maskSource) || !std::isfinite(s.inertia) ||
      std::fabs(s.maskSource) > 1e6f)
    return rule;
  const int source = static_cast<int>(std::floor(s.maskSource + 0.5f));  // as the main program rounds it
  if (s.scope < 0.5f || s.studio3D > 0.001f) return rule;
  rule.lumaKeyed = source == 1;
  rule.personMasked = source == 2;
  // Half a level of 255 per channel of filtering's rounding, twice over.
  rule.lumaBelow = s.lumaKey - 0.04f - 0.004f;
  if (rule.lumaKeyed && !(rule.lumaBelow > 0.0f)) return rule;
  // The reveal mixes in the input, which is opaque under the luma key or the person mask.
  if (reveal && (rule.lumaKeyed || rule.personMasked || !traits.validOutput)) return rule;
  rule.reach = traits.genericInertia && s.inertia > 0.0f ? 0.02f * s.inertia * 1.001f + 1e-6f : 0.0f;
  rule.on = true;
  return rule;
}

}  // namespace

Plan PlanFrame(const Settings& s, const EffectTraits& traits, const FrameSizes& sizes, float physicsStep) {
  Plan plan;
  // Fields at 480 x a height that follows the host viewport's aspect.
  plan.field = fields::FieldSize(sizes.hostWidth, sizes.hostHeight);
  plan.drawable = sizes.liveWidth > 0 && sizes.liveHeight > 0;
  plan.renderScale = render_scale::Factor(s.renderScale.has_value(), s.renderScale.value_or(0.0f), sizes.liveWidth,
                                          sizes.liveHeight);
  plan.scaled = render_scale::ScaledOutput(sizes.liveWidth, sizes.liveHeight, plan.renderScale);
  plan.scaledHeightUnclamped = render_scale::ScaledSide(sizes.liveHeight, plan.renderScale);
  plan.scaledOutput = plan.renderScale < 0.999;

  // Stabilisation (with the previous frame's physics step) and the motion reveal.
  const float amin = fields::StabilisationAmin(s.edgeSmooth, physicsStep);
  const float motionDecay = fields::MotionDecay(s.motionDecay, physicsStep);
  plan.reveal = traits.ownsMotion && s.motionMode > 0.5f && s.motion > 0.001f;
  const bool smoothing = s.scope >= 0.5f && s.edgeSmooth > 0.001f;
  fields::StabilisationPlan& stab = plan.stabilisation;
  stab.on = smoothing || plan.reveal;
  stab.reveal = plan.reveal;
  stab.amin = amin;
  stab.revealThreshold = fields::RevealThreshold(s.motionSens);
  stab.revealDecay = motionDecay;
  const render_scale::Size input{std::max(1, sizes.inputHardwareWidth), std::max(1, sizes.inputHardwareHeight)};
  stab.size = input;
  if (plan.scaledOutput) {
    stab.size.width = std::min(stab.size.width, plan.scaled.width);
    stab.size.height = std::min(stab.size.height, plan.scaled.height);
  }
  stab.inputSameSize = stab.size == input;

  plan.mask = {fields::MaskMode(s.maskSource, s.scope), s.lumaKey, s.edgeSmooth > 0.001f ? amin : 1.0f};
  // The network runs only where its mask is read: not under the whole frame.
  plan.person = plan.mask.maskMode == fields::kPersonMask ||
                (std::fabs(s.maskSource) < 1e6f && s.scope >= 0.5f &&
                 static_cast<int>(std::floor(s.maskSource + 0.5f)) == 2);

  // A pass whose result nothing reads is not drawn: the motion field runs
  // when the main, pre or state program reads it or debris may run.
  const bool debrisWanted = debris::DebrisWanted(s.debris, s.material);
  plan.motion = {traits.ownsMotion && (traits.programsReadMotion || debrisWanted), s.motionSens, motionDecay};

  plan.physics.inertia = s.inertia;
  plan.physics.inertiaLowPass = render_scale::IsLargeOutput(traits.genericInertia, plan.scaled) && s.inertia > 0.0f;
  plan.physics.aspectYX = static_cast<float>(sizes.liveHeight) / static_cast<float>(std::max(1, sizes.liveWidth));

  plan.debrisRow = debrisWanted ? debris::MaterialRow(s.material, traits.autoMaterial) : -1;
  plan.debrisAmount = s.debris;
  plan.collide = s.collide;
  plan.ground = s.ground;
  plan.historyDelay = s.delay;
  plan.quietTiles = QuietTilesFor(s, traits, plan.reveal);
  return plan;
}

}  // namespace frame_plan
