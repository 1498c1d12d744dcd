// The unit box program's shader texts compile and link on a real driver, with every uniform
// the render pass and the box drawing set still in use.
#include "effect/shaders.h"
#include "framework/framework.h"
#include "geometry/slice_geom.h"
#include "tests/gl/gl_test_bed.h"
#include "tests/gl/reference_volumary.h"

#include <string>

namespace {

class UnitShadersTest : public gltest::GlFixture {};

TEST_F(UnitShadersTest, ExtrusionProgramBuildsWithAllUniforms) {
    const std::string fragment = std::string(FX_GLSL_VERSION_LINE) + fx::kFragPrelude + extrusionFragmentBody();
    const std::string sharedGrowVs = gltest::sharedGrowVertexShader();
    for (bool sharedGrow : {false, true}) {
        SCOPED_TRACE(sharedGrow ? "shared grow" : "per-box bounds");
        fx::GlProgram program;
        std::string log;
        ASSERT_TRUE(program.build((sharedGrow ? sharedGrowVs : extrusionVertexShader()).c_str(), fragment.c_str(), &log))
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
    EXPECT_TRUE(
        fx::FxPlugin::buildProgram(viaPlugin, "extrusion", extrusionFragmentBody().c_str(), extrusionVertexShader().c_str()));
    viaPlugin.release();
}

}  // namespace
