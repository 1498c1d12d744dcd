// The GL test bed: one headless OpenGL 4.1 core context per test process (EGL, surfaceless
// Mesa, llvmpipe), a frame buffer standing for the host's, input textures made from pixel
// arrays, read-back, and a snapshot of the GL state a host cares about.
// This header includes no system GL header, so tests can use the framework's GL names.
#pragma once

#include "ffgl/ffgl.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace gltest {

struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba8& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Rgba8& o) const { return !(*this == o); }
};
std::ostream& operator<<(std::ostream& os, const Rgba8& c);
// A straight colour with alpha `a`, premultiplied as a host's texture holds it.
inline Rgba8 premultiplied(int r, int g, int b, int a) {
    auto p = [a](int c) { return static_cast<uint8_t>((c * a + 127) / 255); };
    return Rgba8{p(r), p(g), p(b), static_cast<uint8_t>(a)};
}

// Creates the context on first use and keeps it current; false (with a reason) when none.
bool contextCurrent(std::string* why = nullptr);

// No context is current on this thread until the scope ends, as for a host that calls too early.
class NoContextCurrent {
public:
    NoContextCurrent();
    ~NoContextCurrent();
    NoContextCurrent(const NoContextCurrent&) = delete;
    NoContextCurrent& operator=(const NoContextCurrent&) = delete;
};

// A second context on the test bed's display, of the same version and sharing nothing with the
// first, as a host's second window. The first is current again when it goes.
class OtherContext {
public:
    OtherContext();
    ~OtherContext();
    OtherContext(const OtherContext&) = delete;
    OtherContext& operator=(const OtherContext&) = delete;
    bool valid() const { return context != nullptr; }
    void makeCurrent();
    static void mainCurrent();

private:
    void* context = nullptr;
};

// An RGBA8 texture attached to a frame buffer, as a host would render into.
struct HostTarget {
    unsigned fbo = 0;
    unsigned texture = 0;
    int width = 0;
    int height = 0;
};
HostTarget createHostTarget(int width, int height);  // leaves it bound, viewport covering it
void releaseHostTarget(HostTarget& target);
// Clears the whole target to one colour, leaving the clear state as it was.
void fillTarget(const HostTarget& target, Rgba8 colour);

// An RGBA8 texture of `width` x `height` from `pixels` (row 0 at the bottom, as GL has it).
unsigned createTexture(int width, int height, const std::vector<Rgba8>& pixels);
void deleteTexture(unsigned name);
// Binds a 2D texture on unit 0, as a host may leave it before a frame.
void bindOnUnit0(unsigned name);
// A 1 x 1 x 1 GL_TEXTURE_3D: a real texture name of the wrong kind for an input.
unsigned create3dTexture();

// Read-back of a frame buffer: row 0 is the bottom row.
std::vector<Rgba8> readPixels(unsigned fbo, int width, int height);
Rgba8 readPixel(unsigned fbo, int x, int y);

// The GL state a host expects a plug-in to put back.
struct GlState {
    int program = 0, vertexArray = 0, arrayBuffer = 0, activeTexture = 0;
    std::array<int, 8> textures{};  // GL_TEXTURE_2D binding on units 0..7
    int drawFbo = 0, readFbo = 0;
    std::array<int, 4> viewport{};
    bool blend = false, scissor = false, depth = false, cull = false;
    int blendEquationRgb = 0, blendEquationAlpha = 0;
    int blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0;
    std::array<bool, 4> colorMask{};
    int unpackAlignment = 0;
    bool operator==(const GlState& o) const;
};
std::ostream& operator<<(std::ostream& os, const GlState& s);
GlState readState();
// What the frame guard leaves behind, for a host frame buffer and viewport.
GlState guardedState(unsigned hostFbo, std::array<int, 4> viewport);
// Sets every guarded piece of state to something a plug-in might leave behind, and returns
// the objects it made so they can be deleted.
struct DirtyObjects {
    unsigned program = 0, vertexArray = 0, buffer = 0, fbo = 0, sampler = 0;
    std::array<unsigned, 8> textures{};
};
DirtyObjects dirtyState();
void releaseDirty(DirtyObjects& objects);

// The host's own set-up of its input texture; the picture must not depend on it.
enum class HostSampling { Linear, Nearest, MipmapsWithBias, BaseLevel1, Anisotropy16, Repeat };
// False when the driver lacks what the case needs (anisotropy).
bool setHostSampling(unsigned texture, HostSampling sampling);
int baseLevel(unsigned texture);
// dirtyState(), then the frame buffer and viewport of `target` bound as a host calls a frame,
// with a scissor box in a corner, every face culled, a host sampler of nearest filtering on
// every unit, and depth and stencil tests that pass nothing.
DirtyObjects dirtyHostFrame(const HostTarget& target);

unsigned glErrorNow();  // glGetError through the system library
bool isProgram(unsigned name);
void setViewport(int x, int y, int width, int height);
std::array<int, 2> maxViewportSize();  // GL_MAX_VIEWPORT_DIMS
bool isTexture(unsigned name);
// The whole level 0 of an RGBA8 texture, row 0 at the bottom.
std::vector<Rgba8> readTexture(unsigned name, int width, int height);
// The first `count` floats of a buffer object's store.
std::vector<float> readBuffer(unsigned buffer, int count);
// How vertex attribute `index` of vertex array `vao` is set up.
struct VertexAttrib {
    bool enabled = false;
    int size = 0, type = 0, stride = 0, divisor = 0, buffer = 0;
    size_t offset = 0;
};
VertexAttrib readAttrib(unsigned vao, unsigned index);

// A shader object's stage as glslangValidator names it: "vert", "frag" or "other".
std::string shaderStage(unsigned shader);

// Heap allocations (operator new) on the calling thread while counting; switching it on
// resets the count. Steady frames must make none.
void countAllocations(bool on);
long allocationsCounted();

// Swaps a resolved GL entry point for a test double and puts it back at scope end.
template <typename Fn>
class ScopedEntryPoint {
public:
    ScopedEntryPoint(Fn& slot, Fn replacement) : slot_(slot), saved_(slot) { slot_ = replacement; }
    ~ScopedEntryPoint() { slot_ = saved_; }
    ScopedEntryPoint(const ScopedEntryPoint&) = delete;
    ScopedEntryPoint& operator=(const ScopedEntryPoint&) = delete;
    Fn original() const { return saved_; }

private:
    Fn& slot_;
    Fn saved_;
};

// The host's side of one frame call: input 0 and the record plugMain's code 17 carries.
struct HostFrame {
    FFGLTextureStruct input{};
    FFGLTextureStruct* inputs[1] = {&input};
    ProcessOpenGLStruct record{};

    HostFrame(unsigned texture, unsigned width, unsigned height, unsigned hostFbo) {
        input = FFGLTextureStruct{width, height, width, height, texture};
        record = ProcessOpenGLStruct{1, inputs, hostFbo};
    }
};

// Base of every GL test: a current context, the toolkit loaded, a host target bound.
class GlFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 32;

    void SetUp() override;
    void TearDown() override;

    // An input texture released at the end of the test.
    unsigned input(int width, int height, const std::vector<Rgba8>& pixels);
    // An input of the target's size: left half `left`, right half `right`.
    unsigned splitInput(Rgba8 left, Rgba8 right);
    std::vector<Rgba8> output() const { return readPixels(host.fbo, host.width, host.height); }
    // A new host target of this size in place of the current one.
    void resize(int width, int height);

    HostTarget host;
    std::vector<unsigned> inputs;
};

}  // namespace gltest
