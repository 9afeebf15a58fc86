#pragma once
// What one frame runs and at which sizes, decided before any GL call by a
// pure function of the parameters (each read once), the effect's traits, the
// frame's sizes and the clock. Every stage's decision lives here; the stages
// carry it out.
#include <optional>

#include "fields/MaskStage.h"
#include "fields/MotionStage.h"
#include "fields/PhysicsStage.h"
#include "fields/StabilisationStage.h"
#include "framework/QuietTiles.h"
#include "gpu/RenderScale.h"

namespace ffglex {
class UniformValues;
}

namespace frame_plan {

// Every parameter the frame's decisions read, with the value an effect that
// lacks it gets.
struct Settings {
  float scope = 1.0f;
  float maskSource = 0.0f;
  float lumaKey = 0.12f;
  float edgeSmooth = 0.8f;
  float motionMode = 0.0f;
  float motion = 1.0f;
  float motionSens = 0.6f;
  float motionDecay = 0.92f;
  float debris = 0.0f;
  float material = 0.0f;
  float inertia = 1.0f;
  float collide = 1.0f;
  float ground = 1.0f;
  float studio3D = 0.0f;             // "Studio_3D", when the effect has the 2D-to-3D conversion
  std::optional<float> renderScale;  // "Render_Scale"; absent: Auto
  std::optional<float> delay;        // "Delay" (history), when the effect has one
};

// Settings from the frame's parameter values (read once per frame, the same
// values the programs get as uniforms: a value set from another thread during
// the frame reaches the next frame whole).
Settings ReadSettings(const ffglex::UniformValues& parameterValues);

// What the effect is, fixed at setup and GL initialisation.
struct EffectTraits {
  bool ownsMotion = false;
  bool genericInertia = false;
  bool programsReadMotion = false;  // the main, pre or state program reads motionField
  int autoMaterial = 0;
  bool validOutput = true;  // the main program hands on valid premultiplied colour
};

struct FrameSizes {
  int hostWidth = 0, hostHeight = 0;  // the viewport the host gave at GL initialisation
  int liveWidth = 0, liveHeight = 0;  // the viewport bound now
  int inputHardwareWidth = 0, inputHardwareHeight = 0;
};

struct Plan {
  render_scale::Size field;  // every analysis field
  bool drawable = false;     // the live viewport has pixels
  double renderScale = 1.0;
  render_scale::Size scaled;  // the main pass's size at the render scale
  int scaledHeightUnclamped = 0;
  bool scaledOutput = false;  // below full scale: the main pass draws into the scaled target, a blit enlarges it

  fields::StabilisationPlan stabilisation;
  bool reveal = false;  // the motion reveal is on (the main pass reads it)
  bool person = false;  // the person mask runs (Mask_Source Person under Scope Person)
  fields::MaskPlan mask;
  fields::MotionPlan motion;
  fields::PhysicsPlan physics;  // dt comes from the clock once the fields exist

  int debrisRow = -1;  // the material's row this frame; -1: no debris
  float debrisAmount = 0.0f, collide = 1.0f, ground = 1.0f;
  std::optional<float> historyDelay;
  QuietTilesRule quietTiles;  // for effects that leave quiet tiles to a clear
};

// `physicsStep` is the clock's step of the previous frame (the temporal
// filters' rates follow it).
Plan PlanFrame(const Settings& settings, const EffectTraits& traits, const FrameSizes& sizes, float physicsStep);

}  // namespace frame_plan
