// The motion engine and the intro animations as pure functions: phases, the fourteen motion
// presets, the six intros and the per-unit intro progress. Volumary feeds them its parameter
// values; the render pass calls them once per unit.
#pragma once

#include "framework/param_spec.h"

namespace effect {

// One unit's pose before packing. Angles in degrees.
struct UnitMotion {
    float yaw;
    float pitch;
    float roll;
    float scale;
    float opacity;
};

// The parameter values a unit's pose depends on, read once per frame.
struct MotionInputs {
    float rotateX = 0.0f;  // degrees
    float rotateY = 0.0f;
    float rotateZ = 0.0f;
    float scale = 1.0f;
    int motion = 0;        // preset index; outside the table means none
    float amount = 0.0f;
    int intro = 0;         // intro index; outside the table means none
};

constexpr float kTwoPi = 6.2831855f;
constexpr float kRadiansPerDegree = 0.01745329f;
// Phases wrap here so that a 32-bit float keeps enough fraction after hours of running. Every
// rate the presets use (1/2, 1.37, 0.37, 0.618 turns, half turns) completes a whole number of
// periods in this many cycles, so no pose jumps at the wrap; only "Shake"'s noise may.
constexpr float kPhaseWrap = 4000.0f;
constexpr int kMotionPresetCount = 14;
constexpr int kIntroCount = 7;

// Smooth value noise in [-1, 1], through a random value at every whole number.
float noise1(float x);

// Free-running phase: phase + cyclesPerSecond × dt, wrapped into (-kPhaseWrap, kPhaseWrap).
float freePhase(float phase, float cyclesPerSecond, float dt);
// Beat-locked phase for a "BPM Sync" index ≥ 1, wrapped into (-kPhaseWrap, kPhaseWrap).
float beatPhase(double beats, int bpmSync);

// The full pose: transform, then the motion preset at `phase`, then the intro at `progress`.
UnitMotion poseUnit(const MotionInputs& inputs, float phase, float progress);
// Adds the preset's angles and multiplies its scale factor into `m`.
void applyMotionPreset(UnitMotion& m, int motion, float amount, float phase);
// Sets the opacity and, while progress < 1, adds the intro's angles and multiplies its scale.
void applyIntro(UnitMotion& m, int intro, float progress);

// The stagger in effect: a single unit has nothing to trail behind.
float staggerFor(float stagger, int unitCount);
// Phase of unit `index`: each unit trails the one before by stagger / 4 cycles.
float unitPhase(float motionPhase, float stagger, int index);
// Intro progress of unit `index` in [0, 1] with the stagger in effect: each unit starts
// 0.35 × stagger seconds after the one before and runs max(introSeconds, 0.1) seconds.
// 1 when `intro` is none; a progress that is not a number counts as not started.
float introProgress(int intro, float introTime, float introSeconds, float stagger, int index);
// Where the intro clock stops growing: any intro is long over.
constexpr float kIntroTimeLimit = 1000.0f;

}  // namespace effect
