// The GL toolkit on a real context: programs, uniform cache, textures, instance buffers,
// the full-screen triangle, the frame state guard and the error drain.
#include "framework/framework.h"
#include "testing/gl_test_bed.h"

#include <stdexcept>
#include <string>

namespace {

using gltest::GlFixture;
using gltest::Rgba8;
using gltest::ScopedEntryPoint;

class GlToolkitTest : public GlFixture {};

// The smallest pair of stages that compiles and links. The failure cases swap in one broken stage
// and keep the other.
constexpr const char* kVs = FX_GLSL_VERSION_LINE "void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
constexpr const char* kFs = FX_GLSL_VERSION_LINE "out vec4 oCol;\nvoid main() { oCol = vec4(1.0); }\n";

// Counters behind the test doubles of the entry points; reset by each test that uses them.
int g_calls = 0;
// A second counter, so that one test can tell glBufferSubData calls from glBufferData calls.
int g_calls2 = 0;
// The doubles forward through these pointers, so a test has to fill them in before the first GL
// call that reaches a double.
fx::glCreateShaderFn g_realCreateShader = nullptr;
fx::glGetUniformLocationFn g_realGetUniformLocation = nullptr;
fx::glTexImage2DFn g_realTexImage2D = nullptr;
fx::GLenum g_lastFormat = 0, g_lastType = 0;
int g_errorsLeft = 0;

// Counts and forwards, so builds still get real shader objects while the test sees how many were
// asked for.
fx::GLuint FX_GLAPI countingCreateShader(fx::GLenum type) {
    ++g_calls;
    return g_realCreateShader(type);
}
fx::GLint FX_GLAPI countingGetUniformLocation(fx::GLuint program, const fx::GLchar* name) {
    ++g_calls;
    return g_realGetUniformLocation(program, name);
}
// Keeps only the format and type of the latest call, then passes everything on so that a real
// texture results.
void FX_GLAPI recordingTexImage2D(fx::GLenum target, fx::GLint level, fx::GLint internal, fx::GLsizei w,
                                  fx::GLsizei h, fx::GLint border, fx::GLenum format, fx::GLenum type,
                                  const void* data) {
    g_lastFormat = format;
    g_lastType = type;
    g_realTexImage2D(target, level, internal, w, h, border, format, type, data);
}
// The two buffer doubles count without forwarding: the buffer's real contents stay as they were
// while they are installed.
void FX_GLAPI countingBufferData(fx::GLenum, fx::GLsizeiptr, const void*, fx::GLenum) { ++g_calls; }
void FX_GLAPI countingBufferSubData(fx::GLenum, fx::GLintptr, fx::GLsizeiptr, const void*) { ++g_calls2; }
// Never reports a clean state, so a drain without a limit would loop forever here.
fx::GLenum FX_GLAPI endlessErrors() {
    ++g_calls;
    return fx::GL_INVALID_ENUM;
}
// The count is tested before it is lowered: with 3 left, three calls return an error and the
// fourth returns GL_NO_ERROR, as does each call after that.
fx::GLenum FX_GLAPI fewErrors() {
    ++g_calls;
    return g_errorsLeft-- > 0 ? fx::GL_INVALID_ENUM : fx::GL_NO_ERROR;
}

TEST_F(GlToolkitTest, FailedBuildLogsTheFirstFailingStepWithTheDriverText) {
    struct Case {
        const char* what;
        const char* vs;
        const char* fs;
        const char* tag;
        int shadersCreated;  // a failed vertex stage stops before the fragment stage
    };
    // The link case compiles because a GLSL function may be declared without a body. Only linking
    // finds that the called function is defined nowhere.
    const Case cases[] = {
        {"vertex compile", FX_GLSL_VERSION_LINE "void main() { gl_Position = nope; }\n", kFs, "[vs] ", 1},
        {"fragment compile", kVs, FX_GLSL_VERSION_LINE "out vec4 oCol;\nvoid main() { oCol = nope; }\n", "[fs] ", 2},
        {"link", kVs,
         FX_GLSL_VERSION_LINE "vec4 declaredOnly();\nout vec4 oCol;\nvoid main() { oCol = declaredOnly(); }\n",
         "[link] ", 2},
    };
    ScopedEntryPoint<fx::glCreateShaderFn> swap(fx::glCreateShader, countingCreateShader);
    g_realCreateShader = swap.original();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_calls = 0;
        fx::GlProgram program;
        // A working program is built first, so the failing build has something to drop: the name
        // must be 0 afterwards, not the old program. This build also accounts for the first 2
        // shaders in the count below.
        ASSERT_TRUE(program.build(kVs, kFs));
        std::string log = "earlier;";
        EXPECT_FALSE(program.build(c.vs, c.fs, &log));
        EXPECT_EQ(program.program, 0u);
        // The vertex case makes 2 + 1 = 3 shaders, the other two cases 2 + 2 = 4.
        EXPECT_EQ(g_calls, 2 + c.shadersCreated);
        const std::string tag = c.tag;
        // "earlier;" is 8 characters, so the new entry starts at offset 8 and its text after the
        // tag. The strict comparison asks for at least one character behind the tag, which is
        // where the driver's message goes.
        ASSERT_GT(log.size(), 8 + tag.size());
        EXPECT_EQ(log.compare(0, 8, "earlier;"), 0) << log;
        EXPECT_EQ(log.compare(8, tag.size(), tag), 0) << log;
        EXPECT_EQ(log.find('[', 8 + tag.size()), std::string::npos) << "one entry only: " << log;
    }
    EXPECT_EQ(gltest::glErrorNow(), 0u);
}

// Each output channel is a verdict computed in the shader: red for the hash range, green for
// neighbouring pixels having different hashes, alpha for vUV lying within 0 to 1. A pixel that
// passes them all reads 255, 255, 0, 255.
TEST_F(GlToolkitTest, ProgramWithPreludeDrawsTheFullscreenTriangle) {
    const char* body = R"(
in vec2 vUV;
out vec4 oCol;
void main() {
    // The prelude's hash lies in [0, 1) and differs between neighbouring pixels.
    float h = h21(gl_FragCoord.xy);
    oCol = vec4(h >= 0.0 && h < 1.0 ? 1.0 : 0.0, h != h21(gl_FragCoord.xy + vec2(1.0, 0.0)) ? 1.0 : 0.0, 0.0,
                vUV.x >= 0.0 && vUV.x <= 1.0 && vUV.y >= 0.0 && vUV.y <= 1.0 ? 1.0 : 0.0);
}
)";
    fx::GlProgram program;
    // The prelude goes in front of the body because the body calls h21, which it does not define
    // itself.
    ASSERT_TRUE(fx::ProgramBuilder{}.build(program, "test", fx::kFragPrelude + std::string(body)));
    fx::GLuint vao = 0;
    fx::ensureVertexArray(vao);
    fx::glUseProgram(program.program);
    fx::drawFullscreen(vao);
    fx::glUseProgram(0);
    for (const Rgba8& p : output()) ASSERT_EQ(p, (Rgba8{255, 255, 0, 255}));
    // The draw must not leave its vertex array bound for whoever uses the context next.
    EXPECT_EQ(gltest::readState().vertexArray, 0);
    fx::releaseVertexArray(vao);
    program.release();
}

// The handle itself is the state: a non-zero one makes ensureVertexArray keep it, and releasing
// sets it to 0. The second release therefore meets a 0 handle and must raise no GL error.
TEST_F(GlToolkitTest, VertexArrayHelpersCreateOnceAndReleaseToZero) {
    fx::GLuint vao = 0;
    fx::ensureVertexArray(vao);
    const fx::GLuint first = vao;
    EXPECT_NE(first, 0u);
    fx::ensureVertexArray(vao);
    EXPECT_EQ(vao, first);
    fx::releaseVertexArray(vao);
    EXPECT_EQ(vao, 0u);
    fx::releaseVertexArray(vao);
    EXPECT_EQ(gltest::glErrorNow(), 0u);
}

TEST_F(GlToolkitTest, UniformLocationsAreAskedOncePerName) {
    const char* body = "uniform vec4 uTint;\nout vec4 oCol;\nvoid main() { oCol = uTint; }\n";
    fx::GlProgram program;
    ASSERT_TRUE(fx::ProgramBuilder{}.build(program, "test", body));
    // Installed after the build, so only the lookups made below are counted.
    ScopedEntryPoint<fx::glGetUniformLocationFn> swap(fx::glGetUniformLocation, countingGetUniformLocation);
    g_realGetUniformLocation = swap.original();
    g_calls = 0;
    fx::GLint tint = program.uniform("uTint");
    EXPECT_GE(tint, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(program.uniform("uTint"), tint);
        EXPECT_EQ(program.uniform("uAbsent"), -1);
    }
    EXPECT_EQ(program.uniform("uTin"), -1) << "a prefix is another name";
    // Eight lookups use three names, uTint, uAbsent and uTin, and each name reaches GL once. The
    // count is 3 only if the -1 of an absent uniform is cached as well.
    EXPECT_EQ(g_calls, 3);
    program.release();
    EXPECT_EQ(program.program, 0u);
    // Locations belong to one linked program, so the cached ones must not outlive it.
    EXPECT_TRUE(program.uniformCache.empty());
}

// Without data the caller's format and type describe nothing, so they are replaced by a pair that
// suits the internal format: GL_R32F passed with GL_RGBA and GL_UNSIGNED_BYTE reaches GL as GL_RED
// and GL_FLOAT. With data they describe the caller's bytes and have to pass through unchanged, as
// the second case checks.
TEST_F(GlToolkitTest, TextureCreatedWithoutDataTakesFormatAndTypeFromItsInternalFormat) {
    struct Case {
        fx::GLenum internal;
        bool withData;
        fx::GLenum format, type;                  // as the caller passes them
        fx::GLenum expectedFormat, expectedType;  // as GL receives them
    };
    using namespace fx;
    const Case cases[] = {
        {GL_RGBA32F, false, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_FLOAT},
        {GL_RGBA32F, true, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_RGBA16F, false, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_FLOAT},
        {GL_R32F, false, GL_RGBA, GL_UNSIGNED_BYTE, GL_RED, GL_FLOAT},
        {GL_R8, false, GL_RGBA, GL_UNSIGNED_BYTE, GL_RED, GL_UNSIGNED_BYTE},
        {GL_RG16F, false, GL_RGBA, GL_UNSIGNED_BYTE, GL_RG, GL_FLOAT},
        {GL_RG8, false, GL_RGBA, GL_UNSIGNED_BYTE, GL_RG, GL_UNSIGNED_BYTE},
        {GL_RGBA8, false, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE},
    };
    ScopedEntryPoint<fx::glTexImage2DFn> swap(fx::glTexImage2D, recordingTexImage2D);
    g_realTexImage2D = swap.original();
    // Room for 3 x 2 texels of four 4-byte components, 96 bytes. The case with data passes bytes
    // as RGBA and reads only 24 of them.
    const unsigned char data[4 * 3 * 2 * 4] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "internal format 0x" << std::hex << c.internal);
        fx::GlTexture texture;
        ASSERT_TRUE(texture.create(3, 2, c.internal, GL_NEAREST, GL_CLAMP_TO_EDGE, c.withData ? data : nullptr,
                                   c.format, c.type));
        EXPECT_EQ(g_lastFormat, c.expectedFormat);
        EXPECT_EQ(g_lastType, c.expectedType);
        EXPECT_NE(texture.name, 0u);
        EXPECT_EQ(texture.width, 3);
        EXPECT_EQ(texture.height, 2);
        EXPECT_EQ(texture.internalFormat, c.internal);
        const gltest::GlState state = gltest::readState();
        EXPECT_EQ(state.textures[0], 0) << "texture unbound again";
        // 4 is GL's default row alignment, so creation must not leave a changed value behind.
        EXPECT_EQ(state.unpackAlignment, 4);
        texture.release();
        EXPECT_EQ(texture.name, 0u);
    }
}

TEST_F(GlToolkitTest, TextureCreateFailureDeletesTheOldTextureAndEmptiesTheRecord) {
    struct Case {
        const char* what;
        int width, height;
        fx::GLenum internal;
    };
    const Case cases[] = {
        {"zero width", 0, 4, fx::GL_RGBA8},
        {"negative height", 4, -1, fx::GL_RGBA8},
        {"GL rejects the format", 4, 4, 0x1234},
    };
    // Each case starts from a live 4 x 4 texture, so a failed create has an old object to delete
    // and a filled record to clear.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::GlTexture texture;
        ASSERT_TRUE(texture.create(4, 4, fx::GL_RGBA8, fx::GL_LINEAR, fx::GL_REPEAT, nullptr, fx::GL_RGBA,
                                   fx::GL_UNSIGNED_BYTE));
        // The name is kept aside because the failed call sets the record's own name to 0.
        const unsigned old = texture.name;
        EXPECT_FALSE(texture.create(c.width, c.height, c.internal, fx::GL_LINEAR, fx::GL_REPEAT, nullptr, fx::GL_RGBA,
                                    fx::GL_UNSIGNED_BYTE));
        EXPECT_FALSE(gltest::isTexture(old));
        EXPECT_EQ(texture.name, 0u);
        EXPECT_EQ(texture.width, 0);
        EXPECT_EQ(texture.height, 0);
        EXPECT_EQ(texture.internalFormat, 0u);
        texture.upload(nullptr, fx::GL_RGBA, fx::GL_UNSIGNED_BYTE);  // an empty record ignores uploads
        texture.release();
        // The rejected format raises a GL error inside create. None may be left over for later
        // code to find.
        EXPECT_EQ(gltest::glErrorNow(), 0u);
    }
}

TEST_F(GlToolkitTest, TextureUploadReplacesTheWholeImageFromTightRows) {
    // Three RGB texels per row: 9 bytes, which GL's default 4-byte row alignment would misread.
    const unsigned char first[2 * 3 * 3] = {};
    // With 4-byte alignment the second row would be read from byte 12 instead of byte 9, and its
    // first texel would start with 45 instead of 15. Every value is different, so such a shift
    // shows up in the comparison.
    const unsigned char second[2 * 3 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90,
                                            15, 25, 35, 45, 55, 65, 75, 85, 95};
    fx::GlTexture texture;
    ASSERT_TRUE(texture.create(3, 2, fx::GL_RGBA8, fx::GL_NEAREST, fx::GL_CLAMP_TO_EDGE, first, 0x1907 /* RGB */,
                               fx::GL_UNSIGNED_BYTE));
    texture.upload(second, 0x1907, fx::GL_UNSIGNED_BYTE);
    const std::vector<Rgba8> pixels = gltest::readTexture(texture.name, 3, 2);
    // The source has no alpha, and GL fills the missing component with 1.0, read back as 255.
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(pixels[i], (Rgba8{second[i * 3], second[i * 3 + 1], second[i * 3 + 2], 255})) << "texel " << i;
    EXPECT_EQ(gltest::readState().unpackAlignment, 4);
    texture.release();
}

TEST_F(GlToolkitTest, InstanceBufferLaysOutAttributesAndReusesItsStore) {
    fx::GlInstanceBuffer buffer;
    // The list gives the number of floats of each attribute and the last argument the divisor, so
    // every attribute advances once per instance.
    buffer.create({2, 3, 1}, 1);
    ASSERT_NE(buffer.vao, 0u);
    ASSERT_NE(buffer.vbo, 0u);
    EXPECT_EQ(buffer.floatsPerInstance, 6);
    const int sizes[] = {2, 3, 1};
    // Offsets are in bytes: the second attribute follows 2 floats (8), the third 2 + 3 floats
    // (20). All 6 floats make the stride of 24.
    const size_t offsets[] = {0, 8, 20};
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const gltest::VertexAttrib a = gltest::readAttrib(buffer.vao, i);
        EXPECT_TRUE(a.enabled);
        EXPECT_EQ(a.size, sizes[i]);
        EXPECT_EQ(a.type, static_cast<int>(fx::GL_FLOAT));
        EXPECT_EQ(a.stride, 24);
        EXPECT_EQ(a.offset, offsets[i]);
        EXPECT_EQ(a.divisor, 1);
        EXPECT_EQ(a.buffer, static_cast<int>(buffer.vbo));
    }
    EXPECT_FALSE(gltest::readAttrib(buffer.vao, 3).enabled);

    // Room for 12 instances. Each float holds its own index, so a value read back from the buffer
    // tells where it came from.
    std::vector<float> data(12 * 6);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i);
    buffer.upload(data.data(), 10);
    EXPECT_EQ(buffer.count, 10);
    // 10 instances of 24 bytes make 240.
    EXPECT_EQ(buffer.capacityBytes, 240);
    std::vector<float> fewer(4 * 6, -1.0f);
    buffer.upload(fewer.data(), 4);
    EXPECT_EQ(buffer.count, 4);
    EXPECT_EQ(buffer.capacityBytes, 240) << "the store never shrinks";
    // Reads 30 floats: the 24 just overwritten by 4 instances and 6 beyond them, which must still
    // come from the first upload.
    const std::vector<float> stored = gltest::readBuffer(buffer.vbo, 30);
    for (size_t i = 0; i < 24; ++i) EXPECT_EQ(stored[i], -1.0f) << i;
    EXPECT_EQ(stored[24], 24.0f) << "the rest of the old data stays";
    EXPECT_EQ(gltest::readState().arrayBuffer, 0);

    {
        // Only the choice of call matters in this block. 4 instances fit into the 240 bytes
        // already there, so the data must go through glBufferSubData without a new allocation.
        ScopedEntryPoint<fx::glBufferDataFn> data1(fx::glBufferData, countingBufferData);
        ScopedEntryPoint<fx::glBufferSubDataFn> data2(fx::glBufferSubData, countingBufferSubData);
        g_calls = g_calls2 = 0;
        buffer.upload(fewer.data(), 4);
        EXPECT_EQ(g_calls, 0);
        EXPECT_EQ(g_calls2, 1);
        buffer.upload(nullptr, 0);
        // The sum is still the 1 from the upload before: the counters are not reset in between.
        EXPECT_EQ(g_calls + g_calls2, 1) << "no data call for 0 instances";
        EXPECT_EQ(buffer.count, 0);
    }
    // 12 instances need 288 bytes, more than the 240 held, so the store has to grow. The last of
    // the 72 floats, 71, shows that the data went in completely.
    buffer.upload(data.data(), 12);
    EXPECT_EQ(buffer.capacityBytes, 288);
    EXPECT_EQ(gltest::readBuffer(buffer.vbo, 72)[71], 71.0f);

    buffer.release();
    EXPECT_EQ(buffer.vao, 0u);
    EXPECT_EQ(buffer.vbo, 0u);
    EXPECT_EQ(buffer.count, 0);
    EXPECT_EQ(buffer.capacityBytes, 0);
    buffer.upload(data.data(), 3);
    EXPECT_EQ(buffer.count, 0) << "an empty record ignores uploads";
    EXPECT_EQ(gltest::glErrorNow(), 0u);
}

TEST_F(GlToolkitTest, GuardPutsTheFixedHostStateBackOnEveryExit) {
    // One expected state serves both exits, so leaving by an exception has to give the same result
    // as leaving normally.
    const gltest::GlState expected = gltest::guardedState(host.fbo, {0, 0, kWidth, kHeight});
    gltest::DirtyObjects dirty;
    {
        fx::GlStateGuard guard(host.fbo);
        EXPECT_EQ(guard.viewport[2], kWidth);
        EXPECT_EQ(guard.viewport[3], kHeight);
        // Changes state while the guard is alive. The comparison after the brace then sees what
        // the guard's destructor put back.
        dirty = gltest::dirtyState();
    }
    EXPECT_EQ(gltest::readState(), expected);
    // Released only after the comparison: deleting a bound object also unbinds it in GL, which
    // could hide a binding the guard had left.
    gltest::releaseDirty(dirty);

    try {
        // The throw leaves the scope through stack unwinding, so the guard's destructor is the
        // only thing that can restore the state on this path.
        fx::GlStateGuard guard(host.fbo);
        dirty = gltest::dirtyState();
        throw std::runtime_error("effect failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(gltest::readState(), expected);
    gltest::releaseDirty(dirty);
    EXPECT_EQ(gltest::glErrorNow(), 0u);
}

// The limit matters because glGetError may keep returning errors, for instance after a lost
// context, and an endless drain would hang the host.
TEST_F(GlToolkitTest, ErrorDrainStopsAtNoErrorOrAfterEightCalls) {
    {
        ScopedEntryPoint<fx::glGetErrorFn> swap(fx::glGetError, endlessErrors);
        g_calls = 0;
        fx::drainGlErrors();
        EXPECT_EQ(g_calls, 8);
        g_calls = 0;
        { fx::GlStateGuard guard(host.fbo); }
        EXPECT_EQ(g_calls, 8) << "the guard's drain is bounded too";
    }
    ScopedEntryPoint<fx::glGetErrorFn> swap(fx::glGetError, fewErrors);
    g_calls = 0;
    // Three errors and the GL_NO_ERROR that ends the loop make 4 calls, well below the limit.
    g_errorsLeft = 3;
    fx::drainGlErrors();
    EXPECT_EQ(g_calls, 4);
}

}  // namespace
