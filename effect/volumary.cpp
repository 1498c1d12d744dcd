// Volumary's GL set-up and render pass: every unit's box in one instanced draw of the
// extrusion program, over a frame cleared to transparent black.
#include "effect/volumary.h"
#include "effect/params.h"
#include "effect/shaders.h"
#include "framework/framework.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace effect {

namespace {

constexpr float kShineBandWidth = 0.12f;
// The light's z never falls below sqrt(0.15), so a light far to the side still lights the front.
constexpr float kFlattestLightZSquared = 0.15f;
constexpr float kFlattestLightZ = 0.38729835f;
constexpr float kNarrowestFov = 8.0f;  // degrees at "Perspective" 0
constexpr float kFovRange = 92.0f;     // degrees added at "Perspective" 1
constexpr int kUnitTexUnit = 1;       // fx::FxPlugin::kInputUnit (0) carries the input picture
constexpr int kMapTexUnit = 2;
constexpr int kMapBoundsTexUnit = 3;
constexpr int kSliceMaskTexUnit = 4;

int qualityIndex(float quality) { return std::clamp(fx::wholeNumber(quality), 0, 2); }

}  // namespace

Volumary::Volumary(const fx::FxPluginConfig& config, ExtrusionConfig extrusionConfig)
    : fx::FxPlugin(config), extrusion(std::move(extrusionConfig)) {}
Volumary::~Volumary() = default;

bool Volumary::initGL() {
    const UnitBoxesStatus geometry = unitBoxes.initGl();
    if (geometry != UnitBoxesStatus::Ready) {
        logSetUpFailure(std::string("cannot start: ") + unitBoxesStatusText(geometry));
        return false;
    }
    // Without its map the march reads every sample: slower, but the same picture.
    coverageMap.initGl(programBuilder(), fullscreenVao);
    const std::string vertex = extrusion.vertexShader ? extrusion.vertexShader() : extrusionVertexShader();
    // Built with the other, not on the first frame at "High": changing "Quality" never stalls.
    const struct {
        RaysPerPixel rays;
        const char* name;
    } builds[] = {{RaysPerPixel::One, "extrusion"}, {RaysPerPixel::MoreAtEdges, "extrusion, edge rays"}};
    for (const auto& build : builds) {
        const std::string body =
            extrusion.fragmentBody ? extrusion.fragmentBody(build.rays) : extrusionFragmentBody(kExtrusionFsInterface, kExtrusionFs, build.rays);
        if (!programBuilder().build(extrusionPrograms[static_cast<int>(build.rays)], build.name,
                                    fx::kFragPrelude + body, vertex))
            return false;
    }
    return true;
}

fx::GlProgram& Volumary::extrusionProgram() {
    return extrusionPrograms[static_cast<int>(kMarchQualities[qualityIndex(value(kRowQuality))].rays)];
}

void Volumary::deinitGL() {
    unitBoxes.releaseGl();
    coverageMap.releaseGl();
    for (fx::GlProgram& program : extrusionPrograms) program.release();
}

void Volumary::render(const fx::FrameContext& frame) {
    fx::glDisable(fx::GL_BLEND);
    clearFrame(0.0f, 0.0f, 0.0f, 0.0f);
    if (!frame.inputTexture) return;

    const UnitLayoutBuilder::FrameUnits units = layoutBuilder.build(*this, frame);
    unitBoxes.update(units.layout, units.slices);

    advancePhases(frame);
    advanceIntro(frame);
    const float maxScale = poseUnits(unitBoxes.unitCount());
    unitBoxes.setUnitPoses(poseValues);

    const float fov = (kFovRange * value(kRowPerspective) + kNarrowestFov) * kRadiansPerDegree;
    const float cameraFactor = 0.5f / std::tan(fov / 2.0f);

    // At "Depth" 0 the slab is half a pixel thick: the march takes a step or two, no map needed.
    // Its bounds would also cut the quads there, but a picture without a transparent frame would
    // pay for the map and gain nothing.
    const bool skipEmpty = value(kRowDepth) > 0.0f;
    if (skipEmpty) {
        coverageMap.build(frame, fx::wholeNumber(value(kRowKeying)), value(kRowKeyThreshold));
        fx::glBindFramebuffer(fx::GL_FRAMEBUFFER, frame.hostFbo);
        fx::glViewport(frame.viewport.x, frame.viewport.y, frame.viewport.width, frame.viewport.height);
    }

    fx::glEnable(fx::GL_BLEND);
    fx::glBlendEquation(fx::GL_FUNC_ADD);
    fx::glBlendFuncSeparate(fx::GL_ONE, fx::GL_ONE_MINUS_SRC_ALPHA, fx::GL_ONE, fx::GL_ONE_MINUS_SRC_ALPHA);
    fx::GlProgram& program = extrusionProgram();
    fx::glUseProgram(program.program);
    fx::bindHostTexture(kInputUnit, frame.inputTexture);
    setUniforms(program, frame, cameraFactor);
    coverageMap.use(program, skipEmpty, kMapTexUnit, kMapBoundsTexUnit);
    if (extrusion.beforeBoxes) extrusion.beforeBoxes(frame, cameraFactor, maxScale);
    unitBoxes.drawBoxes(program, kUnitTexUnit, kSliceMaskTexUnit);
    fx::glDisable(fx::GL_BLEND);
}

float Volumary::poseUnits(int unitCount) {
    // assign keeps the capacity: steady frames allocate nothing.
    poseValues.assign(static_cast<size_t>(4 * std::max(unitCount, 1)), 0.0f);
    // Read once: per unit, only the phase and the intro progress differ.
    const MotionInputs inputs = motionInputs();
    const float stagger = staggerFor(value(kRowStagger), unitCount);
    const float introSeconds = value(kRowIntroTime);
    float maxScale = 0.0f;
    for (int i = 0; i < unitCount; ++i) {
        const float progress = introProgress(inputs.intro, introTime, introSeconds, stagger, i);
        const UnitMotion m = poseUnit(inputs, unitPhase(motionPhase, stagger, i), progress);
        maxScale = std::max(maxScale, geometry::unitScale(m.scale));
        float* texel = &poseValues[static_cast<size_t>(4 * i)];
        texel[0] = m.yaw * kRadiansPerDegree;
        texel[1] = m.pitch * kRadiansPerDegree;
        texel[2] = m.roll * kRadiansPerDegree;
        texel[3] = geometry::packOpacityScale(m.opacity, m.scale);
    }
    return maxScale;
}

void Volumary::setUniforms(fx::GlProgram& p, const fx::FrameContext& frame, float cameraFactor) {
    const MarchQuality& march = kMarchQualities[qualityIndex(value(kRowQuality))];
    const fx::Rgba side = colorRgba(kRowSideColor);
    const float lightX = value(kRowLightX), lightY = value(kRowLightY);
    const float lightZSquared = 1.0f - lightX * lightX - lightY * lightY;
    const bool lightInFront = lightX * lightX + lightY * lightY < 1.0f && lightZSquared > kFlattestLightZSquared;
    const float lightZ = lightInFront ? std::sqrt(lightZSquared) : kFlattestLightZ;
    const float shinePosition = 3.0f * std::fmod(shinePhase, 1.0f) - 0.8f;

    fx::glUniform1i(p.uniform("uSrc"), kInputUnit);
    fx::glUniform2f(p.uniform("uView"), static_cast<float>(frame.viewport.width),
                    static_cast<float>(frame.viewport.height));
    fx::glUniform2f(p.uniform("uPictureMaxUv"), frame.maxUV.u, frame.maxUV.v);
    fx::glUniform1i(p.uniform("uKeyMode"), fx::wholeNumber(value(kRowKeying)));
    fx::glUniform1f(p.uniform("uKeyThreshold"), value(kRowKeyThreshold));
    fx::glUniform1f(p.uniform("uKeySoftness"), value(kRowKeySoftness));
    fx::glUniform1i(p.uniform("uBackFace"), fx::wholeNumber(value(kRowBackFace)));
    fx::glUniform1f(p.uniform("uMarchStride"), march.stride);
    fx::glUniform1f(p.uniform("uMarchSteps"), march.steps);
    fx::glUniform1f(p.uniform("uDepth"), value(kRowDepth));
    fx::glUniform1f(p.uniform("uCameraFactor"), cameraFactor);
    fx::glUniform2f(p.uniform("uPosition"), value(kRowPositionX), value(kRowPositionY));
    fx::glUniform1f(p.uniform("uSideDarkness"), value(kRowSideDarkness));
    fx::glUniform1f(p.uniform("uSideTint"), value(kRowSideTint));
    fx::glUniform1f(p.uniform("uDepthShade"), value(kRowDepthShade));
    fx::glUniform3f(p.uniform("uSideColour"), side.r, side.g, side.b);
    fx::glUniform1f(p.uniform("uLightAmount"), value(kRowLight));
    fx::glUniform3f(p.uniform("uLightDir"), lightX, lightY, lightZ);
    fx::glUniform1f(p.uniform("uShineAmount"), value(kRowShine));
    fx::glUniform2f(p.uniform("uShineBand"), shinePosition, kShineBandWidth);
    fx::glUniform1f(p.uniform("uFxOpacity"), value(kRowFxOpacity));
}

}  // namespace effect
