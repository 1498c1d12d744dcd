// The unit box program's shader texts compile and link on a real driver, with every uniform
// the render pass and the box drawing set still in use.
#include "effect/shaders.h"
#include "framework/framework.h"
#include "geometry/slice_geom.h"
#include "tests/gl/gl_test_bed.h"

#include <string>

namespace {

class UnitShadersTest : public gltest::GlFixture {};

TEST_F(UnitShadersTest, ExtrusionProgramBuildsWithAllUniforms) {
    const std::string fragment =
        std::string(FX_GLSL_VERSION_LINE) + fx::kFragPrelude + extrusionFragmentBody();
    fx::GlProgram program;
    std::string log;
    ASSERT_TRUE(program.build(fx::kBoxVs, fragment.c_str(), &log)) << log;
    for (const char* name : {"uSrc", "uView", "uSrcP", "uKey", "uObj", "uSide", "uSideCol", "uLight", "uShine",
                             "uGrow", "uUnitTex", "uMapSkips", "uMapOn"})
        EXPECT_GE(program.uniform(name), 0) << name;
    program.release();

    fx::GlProgram viaPlugin;
    EXPECT_TRUE(fx::FxPlugin::buildProgram(viaPlugin, extrusionFragmentBody().c_str(), fx::kBoxVs));
    viaPlugin.release();
}

}  // namespace
