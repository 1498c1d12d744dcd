// Volumary: the effect. It renders each unit of the chosen layout as a lit, extruded slab,
// turned by the motion presets and the intro.
#pragma once

#include "effect/coverage_map.h"
#include "effect/motion.h"
#include "effect/shaders.h"
#include "effect/unit_layout_builder.h"
#include "framework/fx_plugin.h"
#include "effect/unit_boxes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Tests' and benchmarks' way in; only their code defines it.
struct VolumaryProbe;

namespace effect {

// The extrusion program's texts, read by each GL set-up for each of its builds, and a step run
// just before its boxes are drawn, with the program current and its uniforms set (the frame's camera factor and
// largest unit scale). The plug-in leaves them empty: the shipped texts, no step. Tests and
// benchmarks give others to compare the shipped paths with slower ones.
struct ExtrusionConfig {
    std::function<std::string()> vertexShader;
    std::function<std::string(RaysPerPixel rays)> fragmentBody;
    std::function<void(const fx::FrameContext& frame, float cameraFactor, float maxScale)> beforeBoxes;
};

class Volumary : public fx::FxPlugin {
public:
    explicit Volumary(const fx::FxPluginConfig& config, ExtrusionConfig extrusion = {});
    ~Volumary() override;

    // Once per frame, before any unit is posed: the motion and shine clocks.
    void advancePhases(const fx::FrameContext& frame);
    // Once per frame, after advancePhases: the intro clock, restarted by a clip start or a press.
    void advanceIntro(const fx::FrameContext& frame);

protected:
    bool initGL() override;
    void deinitGL() override;
    void render(const fx::FrameContext& frame) override;

private:
    // Tests and benchmarks reach the frame state through it; only their code defines it.
    friend struct ::VolumaryProbe;

    // Once per frame, after the clocks: fills poseValues for every unit; returns the largest
    // scale packed.
    float poseUnits(int unitCount);
    // The parameter values every unit's pose depends on.
    MotionInputs motionInputs() const;
    void setUniforms(fx::GlProgram& p, const fx::FrameContext& frame, float cameraFactor);
    // The build of the extrusion program the current "Quality" draws with.
    fx::GlProgram& extrusionProgram();

    UnitBoxes unitBoxes;
    fx::GlProgram extrusionPrograms[kRaysPerPixelBuilds];  // by RaysPerPixel
    CoverageMap coverageMap;
    std::vector<float> poseValues;  // one UnitPose texel per unit, kept from frame to frame
    float motionPhase = 0.0f;   // motion cycles, inside (-kPhaseWrap, kPhaseWrap)
    float shinePhase = 0.0f;    // shine cycles, inside (-kPhaseWrap, kPhaseWrap)
    float introTime = kIntroTimeLimit;  // seconds since the intro started
    UnitLayoutBuilder layoutBuilder;  // the frame's layout and slices, kept from frame to frame
    const ExtrusionConfig extrusion;
};

}  // namespace effect
