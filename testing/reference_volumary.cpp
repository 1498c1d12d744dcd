/*
 * Puts slower or older variants behind the effect's extrusion pass by handing its base class three
 * callbacks. Two of them choose shader text from the flags, so those flags must be set before the
 * programs are built. The third runs with each frame's camera and scale and overrides uniforms for
 * straightMarch and sharedMargin. The shared margin it uploads comes from reach(), which takes the
 * worst case over the unit boxes.
 */
#include "testing/reference_volumary.h"
#include "testing/previous_extrusion.h"

#include "effect/params.h"
#include "effect/shaders.h"
#include "framework/framework.h"
#include "testing/volumary_probe.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gltest {

const char* const kSharedGrowInterface = "uniform float uGrow;\n";

// Needs no pose, so unit goes unread: a half size of (10, 5) with uGrow 3 gives (-13, -8, 13, 8).
const char* const kSharedGrowBounds = R"glsl(
vec4 fxQuadBounds(vec2 halfSize, float unit) { return vec4(-halfSize - uGrow, halfSize + uGrow); }
)glsl";

std::string sharedGrowVertexShader() {
    // The extrusion program's fragment stage takes the unit's pose from passSlab().
    const char* const posedGrowBounds = R"glsl(
vec4 fxQuadBounds(vec2 halfSize, float unit) {
    passSlab(halfSize, unit);
    return vec4(-halfSize - uGrow, halfSize + uGrow);
}
)glsl";
    // GLSL needs names declared before use, so uGrow goes in the interface and the bounds follow
    // the prelude.
    return effect::boxVertexShader(effect::slabVertexInterface() + kSharedGrowInterface,
                                   effect::slabVertexPrelude() + posedGrowBounds);
}

// The callbacks capture this while the flags are still uninitialised, so they may only be called
// once construction is over.
ReferenceVolumary::ReferenceVolumary(const fx::FxPluginConfig& config)
    : effect::Volumary(config, effect::ExtrusionConfig{[this] { return vertexShader(); },
                                                       [this](effect::RaysPerPixel rays) { return fragmentBody(rays); },
                                       [this](const fx::FrameContext& frame, float cameraFactor, float maxScale) {
                                           beforeBoxes(frame, cameraFactor, maxScale);
                                       }}) {}

std::string ReferenceVolumary::vertexShader() const {
    if (previousProgram) return previousExtrusionVertexShader();
    return sharedMargin ? sharedGrowVertexShader() : effect::extrusionVertexShader();
}

// The previous program ignores both rays and maskEverySample.
std::string ReferenceVolumary::fragmentBody(effect::RaysPerPixel rays) const {
    if (previousProgram) return previousExtrusionFragmentBody();
    // The define leads the text because a preprocessor test only sees macros defined above it.
    return (maskEverySample ? "#define SLICE_MASK_EVERY_SAMPLE\n" : "") +
           effect::extrusionFragmentBody(effect::kExtrusionFsInterface, effect::kExtrusionFs, rays);
}

void ReferenceVolumary::beforeBoxes(const fx::FrameContext& frame, float cameraFactor, float maxScale) {
    // glUniform calls write to the bound program, so the extrusion program must be in use here.
    if (straightMarch) fx::glUniform1i(VolumaryProbe::extrusionProgram(*this).uniform("uMapOn"), 0);
    if (!sharedMargin) return;
    const float viewSpan = static_cast<float>(frame.viewport.width + frame.viewport.height);
    // The cap turns an infinite reach into a finite margin: a 1920 x 1080 viewport limits it to
    // 3000 pixels, before kQuadMargin.
    const float grow = std::min(reach(cameraFactor, maxScale), viewSpan) + effect::kQuadMargin;
    fx::glUniform1f(VolumaryProbe::extrusionProgram(*this).uniform("uGrow"), grow);
}

float ReferenceVolumary::reach(float cameraFactor, float maxScale) const {
    const float depth = value(effect::kRowDepth);
    const float moveX = 2.0f * std::fabs(value(effect::kRowPositionX));
    const float moveY = 2.0f * std::fabs(value(effect::kRowPositionY));
    float most = 0.0f;
    for (const geometry::UnitBox& box : VolumaryProbe::unitBoxes(*this).boxes()) {
        const float hx = box.halfWidth, hy = box.halfHeight;
        const float hmin = std::min(hx, hy), hmax = std::max(hx, hy);
        const float camZ = 2.0f * cameraFactor * hmax;
        // The shader never makes a box thinner than half a pixel.
        const float halfDepth = depth * hmin;
        const float halfDepthSquared = halfDepth >= 0.5f ? halfDepth * halfDepth : 0.25f;
        // Half the box's diagonal, scaled: a sphere that holds the box however it is turned.
        const float radius = std::sqrt(hx * hx + hy * hy + halfDepthSquared) * maxScale;
        // A slab that can reach the camera can cover any pixel: the cap then.
        if (!(radius < camZ)) return std::numeric_limits<float>::infinity();
        // Perspective enlargement at the sphere's nearest point; the check above keeps the divisor
        // positive. With camZ 160 and radius 50 it is 160 / 110, about 1.45.
        const float gain = camZ / (camZ - radius);
        // Subtracting the shorter half side makes one margin enough for both axes. Unmoved, a 30
        // by 40 half size with that gain reaches about 72.7 - 30 = 42.7 pixels.
        const float boxReach = (moveX * hx + moveY * hy) * gain + radius * gain - hmin;
        // Starting from 0, no boxes or only negative reaches give 0.
        most = std::fmax(most, boxReach);
    }
    return most;
}

}  // namespace gltest
