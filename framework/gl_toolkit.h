// Plain records over GL objects shared by the framework, the effect and the slice geometry.
// Every record holds GL names only (0 = none); create and release are explicit and run with the
// context that made them current. No operation throws: a failed one leaves its record empty.
#pragma once

#include "framework/gl.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace fx {

// Calls glGetError until it reports no error, at most this many times.
constexpr int kMaxDrainedErrors = 8;
void drainGlErrors();

struct GlProgram {
    GLuint program = 0;
    std::vector<std::pair<std::string, GLint>> uniformCache;  // in order of first lookup
    bool shared = false;  // the name belongs to its context's shared programs, which delete it

    // Compiles and links; on failure appends "[vs] ", "[fs] " or "[link] " and the driver's text
    // to `log` (when given) and leaves the program empty.
    bool build(const char* vertexSource, const char* fragmentSource, std::string* log = nullptr);
    void release();
    // Location of `name`; asks GL only the first time per name (-1 is cached too).
    GLint uniform(const char* name);
};

struct GlTexture {
    GLuint name = 0;
    int32_t width = 0;
    int32_t height = 0;
    GLenum internalFormat = 0;

    // `data` may be null; the format and type GL is given then follow from `internalFormat`.
    bool create(int32_t w, int32_t h, GLenum internal, GLenum filter, GLenum wrap, const void* data,
                GLenum format, GLenum type);
    // Replaces the whole image.
    void upload(const void* data, GLenum format, GLenum type);
    // Replaces `count` whole rows from row `first` on; `rows` points at row `first`.
    void uploadRows(int32_t first, int32_t count, const void* rows, GLenum format, GLenum type);
    void release();
};

// A frame buffer that draws into one texture of its own. Create leaves frame buffer 0 bound.
struct GlRenderTarget {
    GlTexture texture;
    GLuint fbo = 0;

    // Nearest-filtered, clamped; false, with nothing kept, when GL cannot make or complete it.
    bool create(int32_t w, int32_t h, GLenum internal);
    void release();
};

// A vertex array with one buffer of per-instance float attributes; attribute i is location i.
struct GlInstanceBuffer {
    GLuint vao = 0;
    GLuint vbo = 0;
    int32_t count = 0;
    int32_t floatsPerInstance = 0;
    int64_t capacityBytes = 0;  // only grows

    void create(std::initializer_list<int> componentCounts, GLuint divisor);
    // The same from an array of `attributes` component counts.
    void create(const int* componentCounts, size_t attributes, GLuint divisor);
    // `data` holds `instances` x floatsPerInstance floats.
    void upload(const float* data, int32_t instances);
    void release();
};

// The sampler every read of the host's input goes through: linear, clamped to the edge, no
// mipmaps, no bias, no anisotropy, whatever the host set on its texture.
struct GlSampler {
    GLuint name = 0;

    bool create();
    void release();
};

// Generates one vertex array into `vao` when it is 0.
void ensureVertexArray(GLuint& vao);
// Deletes `vao` when it is not 0 and sets it to 0.
void releaseVertexArray(GLuint& vao);
// One triangle covering the viewport, for programs built on kFullscreenVs.
void drawFullscreen(GLuint vao);
void bindTexture(int unit, GLuint name);
// For a host's texture name: one that is not a 2D texture fails to bind, and the unit then
// holds no texture rather than whatever the host left bound there.
void bindHostTexture(int unit, GLuint name);

// The fixed draw state (see framework.h): blending off (add, one/zero), scissor, depth,
// stencil and culling off, every colour channel written, unpack alignment 4, no sampler on
// units 0..kTextureUnits - 1.
constexpr int kTextureUnits = 8;
void setFixedDrawState();

// The host's input texture read from its level 0 for the frame: a base level the host set is
// put back when the scope ends. Leaves `name` bound on `unit`.
class InputBaseLevel {
public:
    InputBaseLevel(int unit, GLuint name);
    ~InputBaseLevel();
    InputBaseLevel(const InputBaseLevel&) = delete;
    InputBaseLevel& operator=(const InputBaseLevel&) = delete;

private:
    int unit;
    GLuint name;
    GLint hostLevel = 0;
};

// Puts the fixed draw state back when the frame ends, on every way out, with nothing bound and
// the host's frame buffer and viewport. It does not read the previous state: it sets the fixed
// state a host expects after a plug-in frame.
class GlStateGuard {
public:
    static constexpr int kTextureUnits = fx::kTextureUnits;

    explicit GlStateGuard(GLuint hostFbo);
    ~GlStateGuard() { restore(); }
    GlStateGuard(const GlStateGuard&) = delete;
    GlStateGuard& operator=(const GlStateGuard&) = delete;

    void restore();

    GLuint hostFbo;
    GLint viewport[4] = {0, 0, 0, 0};  // x, y, width, height when the guard was made
};

}  // namespace fx
