// Ways into the effect's frame state that only tests and benchmarks have: its clocks, set to
// pose a scene, its poses, and its GPU parts, read or swapped for measuring ones.
#pragma once

#include "effect/volumary.h"

#include <vector>

struct VolumaryProbe {
    static float& motionPhase(effect::Volumary& effect) { return effect.motionPhase; }
    static float& shinePhase(effect::Volumary& effect) { return effect.shinePhase; }
    static float& introTime(effect::Volumary& effect) { return effect.introTime; }
    // Poses `unitCount` units as the render pass does, and answers their packed texels.
    static const std::vector<float>& poseUnits(effect::Volumary& effect, int unitCount) {
        effect.poseUnits(unitCount);
        return effect.poseValues;
    }
    // The texels the last frame packed.
    static const std::vector<float>& poseValues(const effect::Volumary& effect) { return effect.poseValues; }
    static const effect::UnitBoxes& unitBoxes(const effect::Volumary& effect) { return effect.unitBoxes; }
    // The build of the extrusion program the effect's "Quality" draws with.
    static fx::GlProgram& extrusionProgram(effect::Volumary& effect) { return effect.extrusionProgram(); }
    static effect::CoverageMap& coverageMap(effect::Volumary& effect) { return effect.coverageMap; }
    static effect::UnitLayoutBuilder& layoutBuilder(effect::Volumary& effect) { return effect.layoutBuilder; }
};
