// The unit box program's shader texts compile and link on a real driver, with every uniform
// the render pass and the box drawing set still in use.
#include "effect/shaders.h"
#include "framework/framework.h"
#include "effect/unit_boxes.h"
#include "testing/gl_test_bed.h"
#include "testing/march_probes.h"
#include "testing/reference_volumary.h"

#include <string>

namespace {

class UnitShadersTest : public gltest::GlFixture {};

TEST_F(UnitShadersTest, ExtrusionProgramBuildsWithAllUniforms) {
    const std::string fragment = std::string(FX_GLSL_VERSION_LINE) + fx::kFragPrelude + effect::extrusionFragmentBody();
    const std::string sharedGrowVs = gltest::sharedGrowVertexShader();
    for (bool sharedGrow : {false, true}) {
        SCOPED_TRACE(sharedGrow ? "shared grow" : "per-box bounds");
        fx::GlProgram program;
        std::string log;
        ASSERT_TRUE(program.build((sharedGrow ? sharedGrowVs : effect::extrusionVertexShader()).c_str(), fragment.c_str(), &log))
            << log;
        for (const char* name : {"uSrc", "uView", "uPictureMaxUv", "uKeyMode", "uKeyThreshold", "uKeySoftness",
                                 "uBackFace", "uMarchStride", "uMarchSteps", "uDepth", "uCameraFactor", "uPosition",
                                 "uSideDarkness", "uSideTint", "uDepthShade", "uSideColour", "uLightAmount",
                                 "uLightDir", "uShineAmount", "uShineBand", "uFxOpacity", "uUnitTex", "uMapSkips",
                                 "uMapOn"})
            EXPECT_GE(program.uniform(name), 0) << name;
        EXPECT_EQ(program.uniform("uGrow") >= 0, sharedGrow);
        program.release();
    }

    fx::GlProgram viaPlugin;
    EXPECT_TRUE(fx::ProgramBuilder{}.build(viaPlugin, "extrusion", fx::kFragPrelude + effect::extrusionFragmentBody(),
                                           effect::extrusionVertexShader()));
    viaPlugin.release();
}

// The shipped text carries no probes; the measuring build finds every place its probes go in it
// and still builds.
TEST_F(UnitShadersTest, ProbesAreOnlyInTheMeasuringBuild) {
    for (const char* probe : {"noteInputRead", "noteMapRead", "notePath", "kPath"})
        EXPECT_EQ(effect::extrusionFragmentBody().find(probe), std::string::npos) << probe;
    const std::string probed = probedExtrusionFragmentBody(kMarchProbesOff);
    ASSERT_FALSE(probed.empty()) << "a probe's place is gone from the shipped text";
    fx::GlProgram program;
    std::string log;
    EXPECT_TRUE(program.build(effect::extrusionVertexShader().c_str(),
                              (std::string(FX_GLSL_VERSION_LINE) + fx::kFragPrelude + probed).c_str(), &log))
        << log;
    program.release();
}

}  // namespace
