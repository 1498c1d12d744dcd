// Volumary: the effect. It renders each unit of the chosen layout as a lit, extruded slab,
// turned by the motion presets and the intro.
#pragma once

#include "effect/coverage_map.h"
#include "effect/motion.h"
#include "effect/unit_layout_builder.h"
#include "framework/fx_plugin.h"
#include "geometry/slice_geom.h"

#include <memory>
#include <vector>

class Volumary : public fx::FxPlugin {
public:
    explicit Volumary(const FxPluginConfig& config);
    ~Volumary() override;

    // Once per frame, before any unit is posed: the motion and shine clocks.
    void advancePhases(const fx::FrameContext& frame);
    // Once per frame, after advancePhases: the intro clock, restarted by a clip start or a press.
    void advanceIntro(const fx::FrameContext& frame);
    // Intro progress in [0, 1] of unit `index` out of `unitCount`.
    float introProgress(int index, int unitCount) const;
    // Pose of a unit at `phase` with intro progress `progress`, from the current parameters.
    UnitMotion unitMotion(float phase, float progress) const;

protected:
    bool initGL() override;
    void deinitGL() override;
    void render(const fx::FrameContext& frame) override;

    // Every box's quad grows by one margin, the largest any box can reach (set before InitGL).
    // Slower: kept only to show that the per-box quads draw the same picture.
    bool sharedMargin = false;

    fx::SliceGeom sliceGeom;
    fx::GlProgram extrusionProgram;
    CoverageMap coverageMap;
    bool straightMarch = false;  // the march reads every sample; only tests set it
    std::vector<float> poseValues;  // one UnitPose texel per unit, kept from frame to frame
    float motionPhase = 0.0f;   // motion cycles, inside (-kPhaseWrap, kPhaseWrap)
    float shinePhase = 0.0f;    // shine cycles, inside (-kPhaseWrap, kPhaseWrap)
    float introTime = 1000.0f;  // seconds since the intro started; 1000 = finished
    UnitLayoutBuilder layoutBuilder;  // "Each Slice" layout and slices, kept from frame to frame

private:
    // The parameter values every unit's pose depends on.
    MotionInputs motionInputs() const;
    // Fills poseValues for every unit; returns the largest scale packed.
    float poseUnits(int unitCount);
    // Pixels by which a moved, scaled and perspective-enlarged box can leave its rectangle.
    float reach(float cameraFactor, float maxScale) const;
    void setSharedGrow(const fx::FrameContext& frame, float cameraFactor, float maxScale);
    void setUniforms(const fx::FrameContext& frame, float cameraFactor);
};
