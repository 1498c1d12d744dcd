// Every program the effect builds, for every option and switch it offers, checked by
// glslangValidator against the GLSL version its first line names: some drivers' compilers
// (macOS's among them) refuse what Mesa lets through. The texts are caught on their way to the
// driver, so whatever the code builds is what is checked.
#include "tests/gl/effect_harness.h"

#include "framework/gl_version.h"
#include "slices/slice_loader.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using gltest::HostFrame;
using gltest::TestVolumary;

struct ShaderText {
    std::string stage;  // as glslangValidator names it
    std::string text;
};

// Every text handed to the driver, with the setting it was first seen with.
std::map<std::pair<std::string, std::string>, std::string>* g_compiled = nullptr;
std::string g_setting;
fx::glShaderSourceFn g_realShaderSource = nullptr;

void recordingShaderSource(fx::GLuint shader, fx::GLsizei count, const fx::GLchar* const* parts,
                           const fx::GLint* lengths) {
    std::string text;
    for (fx::GLsizei i = 0; i < count; ++i)
        text += lengths && lengths[i] >= 0 ? std::string(parts[i], static_cast<size_t>(lengths[i])) : parts[i];
    g_compiled->emplace(std::make_pair(gltest::shaderStage(shader), text), g_setting);
    g_realShaderSource(shader, count, parts, lengths);
}

// glslangValidator's verdict on one shader, compiled and linked as its stage alone: empty when
// valid.
std::string validate(const ShaderText& shader, const std::string& folder, int number) {
    const std::string path = folder + "/" + std::to_string(number) + "." + shader.stage;
    std::ofstream(path) << shader.text;
    const std::string command = "glslangValidator -l " + path + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "cannot run glslangValidator";
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::string();
    return output.empty() ? "glslangValidator failed without a word" : output;
}

class ShippedShaders : public gltest::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        char pattern[] = "/tmp/volumary-shaders.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::system(("rm -rf '" + folder + "'").c_str());
        slices::SliceLoader::instance().shutdown();
        GlFixture::TearDown();
    }
    std::string folder;
};

// The validator's own strictness first: what GLSL 4.10 lacks and a newer driver takes must fail,
// or a pass would say nothing.
TEST_F(ShippedShaders, ValidatorRefusesWhatGlsl410Lacks) {
    const std::string header = FX_GLSL_VERSION_LINE "out vec4 c;\n";
    const struct {
        const char* body;
        bool valid;
    } cases[] = {
        {"uniform sampler2D t;\nvoid main() { c = texture(t, vec2(0.5)); }\n", true},
        {"layout(binding = 0) uniform sampler2D t;\nvoid main() { c = texture(t, vec2(0.5)); }\n", false},  // 4.20
        {"uniform sampler2D t;\nvoid main() { c = vec4(float(textureQueryLevels(t))); }\n", false},       // 4.30
        {"void main() { int i = 1.0; c = vec4(i); }\n", false},
    };
    int number = 0;
    for (const auto& c : cases)
        EXPECT_EQ(validate({"frag", header + c.body}, folder, number++).empty(), c.valid) << c.body;
}

TEST_F(ShippedShaders, EveryShaderOfEveryOptionValidates) {
    std::map<std::pair<std::string, std::string>, std::string> compiled;
    g_compiled = &compiled;
    gltest::ScopedEntryPoint<fx::glShaderSourceFn> swap(fx::glShaderSource, recordingShaderSource);
    g_realShaderSource = swap.original();

    std::vector<std::pair<int, int>> choices;  // row, value
    for (int row = 0; row < effect::kParamCount; ++row) {
        const ParamSpec& p = effect::kParams[row];
        if (p.kind == ParamKind::Option)
            for (int value = 0; value < fx::optionCount(p.text); ++value) choices.emplace_back(row, value);
        else if (p.kind == ParamKind::Toggle)
            for (int value = 0; value <= 1; ++value) choices.emplace_back(row, value);
    }
    const unsigned texture = splitInput(gltest::Rgba8{200, 60, 20, 255}, gltest::Rgba8{20, 60, 200, 255});
    for (const auto& [row, value] : choices) {
        for (int target = 0; target <= 1; ++target) {  // whole frame, each slice of a grid
            g_setting = std::string(effect::kParams[row].name) + " " + std::to_string(value) + (target ? ", each slice" : "");
            TestVolumary effect;
            effect.set(effect::kRowTarget, static_cast<float>(target));
            effect.set(effect::kRowSlices, 1);
            effect.set(row, static_cast<float>(value));
            const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
            ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS) << g_setting;
            HostFrame frame(texture, kWidth, kHeight, host.fbo);
            for (int i = 0; i < 2; ++i) EXPECT_EQ(effect.frame(frame), FF_SUCCESS) << g_setting;
            effect.DeInitGL();
        }
    }
    g_compiled = nullptr;

    std::set<std::string> stages;
    int number = 0;
    for (const auto& [shader, setting] : compiled) {
        const auto& [stage, text] = shader;
        stages.insert(stage);
        EXPECT_EQ(text.rfind(FX_GLSL_VERSION_LINE, 0), 0u)
            << "a " << stage << " text first seen with " << setting << " does not start with " << FX_GLSL_VERSION_LINE;
        EXPECT_EQ(validate({stage, text}, folder, number++), "") << "the " << stage << " text first seen with " << setting;
    }
    EXPECT_EQ(stages, (std::set<std::string>{"frag", "vert"})) << "no shader text was caught on its way to the driver";
}

}  // namespace
