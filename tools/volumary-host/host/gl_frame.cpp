/*
 * Wraps the OpenGL objects a host needs around a frame: pictures are flipped and uploaded to an
 * input texture, a frame buffer is bound and cleared for drawing, and its pixels are read back and
 * flipped again. A plain blit of the input can stand in for the drawing, and timer queries can
 * bracket it. Each create function first releases what its struct holds, so the struct must be
 * zeroed or own live names, and release zeroes it again.
 */
#include "tools/volumary-host/host/gl_frame.h"

#include "tools/volumary-host/os/os.h"

// Must come before the header, which declares the GL functions for direct calls only when this is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstring>

namespace vhost {
namespace {

void flipRows(const uint8_t* src, uint8_t* dst, int width, int height) {
    // Rows are packed without padding, and the two buffers must not overlap. At 2 x 3 pixels the
    // stride is 8: row 0 lands at byte 16, row 1 stays at 8 and row 2 goes to 0.
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + static_cast<size_t>(height - 1 - y) * stride, src + static_cast<size_t>(y) * stride, stride);
}

// Errors left by earlier calls would be blamed on the creation that follows. A lost context
// keeps reporting one, so the drain gives up after a few.
void clearErrors() {
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// One level of RGBA8, sampled linearly and clamped at its edges; 0 when GL refused it.
GLuint createRgbaTexture(int width, int height) {
    // The check at the end then answers for the calls in this function alone.
    clearErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Null reserves the storage without filling it; the texels are undefined until an upload or a
    // clear.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() == GL_NO_ERROR) return name;
    glDeleteTextures(1, &name);
    return 0;
}

}  // namespace

bool createFrameBuffer(HostFrameBuffer& fb, int width, int height) {
    releaseFrameBuffer(fb);
    fb.colour = createRgbaTexture(width, height);
    if (!fb.colour) return false;
    glGenFramebuffers(1, &fb.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fb.colour, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    fb.width = width;
    fb.height = height;
    // createRgbaTexture left the error state clean, so an error here comes from building the frame
    // buffer. Releasing frees the texture too, and the caller gets an empty struct.
    if (!complete || glGetError() != GL_NO_ERROR) {
        releaseFrameBuffer(fb);
        return false;
    }
    return true;
}

void releaseFrameBuffer(HostFrameBuffer& fb) {
    // Names of 0 are skipped, so releasing twice, or releasing a struct never filled, makes no GL
    // call.
    if (fb.fbo) glDeleteFramebuffers(1, &fb.fbo);
    if (fb.colour) glDeleteTextures(1, &fb.colour);
    fb = HostFrameBuffer{};
}

void beginHostFrame(const HostFrameBuffer& fb) {
    // The frame buffer stays bound on return, ready for whatever draws next.
    glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
    glViewport(0, 0, fb.width, fb.height);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void readFrame(const HostFrameBuffer& fb, std::vector<uint8_t>& rgbaTopFirst) {
    std::vector<uint8_t> bottomFirst(static_cast<size_t>(fb.width) * fb.height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, fb.width, fb.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomFirst.data());
    // Back to GL's default, since pixel store state belongs to the context and outlasts this call.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    rgbaTopFirst.resize(bottomFirst.size());
    flipRows(bottomFirst.data(), rgbaTopFirst.data(), fb.width, fb.height);
}

// Hands the queued commands to the driver without waiting for them, unlike finishFrames, which
// blocks until they are done.
void submitFrame() { glFlush(); }

void finishFrames() { glFinish(); }

bool createInputTexture(InputTexture& tex, int width, int height) {
    releaseInputTexture(tex);
    tex.name = createRgbaTexture(width, height);
    if (!tex.name) return false;
    tex.width = width;
    tex.height = height;
    return true;
}

// GL keeps the bottom row first; pictures arrive top first.
void uploadInput(const InputTexture& tex, const uint8_t* rgbaTopFirst) {
    std::vector<uint8_t> bottomFirst(static_cast<size_t>(tex.width) * tex.height * 4);
    flipRows(rgbaTopFirst, bottomFirst.data(), tex.width, tex.height);
    glBindTexture(GL_TEXTURE_2D, tex.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Replaces the texels within the existing storage, so a frame buffer that has this texture
    // attached sees the new picture.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tex.width, tex.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomFirst.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void releaseInputTexture(InputTexture& tex) {
    if (tex.name) glDeleteTextures(1, &tex.name);
    tex = InputTexture{};
}

bool createInputCopy(InputCopy& copy, const InputTexture& tex) {
    releaseInputCopy(copy);
    clearErrors();
    glGenFramebuffers(1, &copy.fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, copy.fbo);
    // Attaches the texture itself, not its present contents: later uploads show through, but the
    // copy must be made again if the input texture is recreated.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex.name, 0);
    const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    copy.width = tex.width;
    copy.height = tex.height;
    if (!complete || glGetError() != GL_NO_ERROR) {
        releaseInputCopy(copy);
        return false;
    }
    return true;
}

void copyInputFrame(const InputCopy& copy, const HostFrameBuffer& fb) {
    beginHostFrame(fb);
    // Has to follow beginHostFrame, which binds `fb` for both reading and drawing; this redirects
    // only the reading side.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, copy.fbo);
    // With equal sizes each texel is copied unchanged; otherwise the picture is stretched to fill
    // `fb`.
    glBlitFramebuffer(0, 0, copy.width, copy.height, 0, 0, fb.width, fb.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void releaseInputCopy(InputCopy& copy) {
    if (copy.fbo) glDeleteFramebuffers(1, &copy.fbo);
    copy = InputCopy{};
}

GlIdentity glIdentity() {
    const auto text = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("(unknown)");
    };
    return {text(GL_RENDERER), text(GL_VERSION)};
}

bool timerQueriesOffered() {
    // The entry points are looked up before any of them is called.
    if (!glHasEntryPoints({"glGenQueries", "glDeleteQueries", "glBeginQuery", "glEndQuery", "glGetQueryiv",
                           "glGetQueryObjectui64v"}))
        return false;
    clearErrors();
    GLint bits = 0;
    glGetQueryiv(GL_TIME_ELAPSED, GL_QUERY_COUNTER_BITS, &bits);
    // GL may accept the query target and still report a counter of 0 bits, which measures nothing.
    return glGetError() == GL_NO_ERROR && bits > 0;
}

void createGpuTimer(GpuTimer& timer, int frames) {
    releaseGpuTimer(timer);
    timer.queries.resize(static_cast<size_t>(frames));
    glGenQueries(frames, timer.queries.data());
}

void beginGpuFrame(GpuTimer& timer) {
    // `used` moves on only in endGpuFrame, so both calls of a pair see the same slot. Once every
    // query is spent, both do nothing. Pairs must not nest, as GL allows one active
    // GL_TIME_ELAPSED query at a time.
    if (timer.used < timer.queries.size()) glBeginQuery(GL_TIME_ELAPSED, timer.queries[timer.used]);
}

void endGpuFrame(GpuTimer& timer) {
    if (timer.used >= timer.queries.size()) return;
    glEndQuery(GL_TIME_ELAPSED);
    ++timer.used;
}

double gpuMilliseconds(const GpuTimer& timer) {
    GLuint64 total = 0;
    // Stops at `used`, because queries that were never begun have no result to read.
    for (size_t i = 0; i < timer.used; ++i) {
        GLuint64 elapsed = 0;
        // Asking for GL_QUERY_RESULT blocks until that query has finished.
        glGetQueryObjectui64v(timer.queries[i], GL_QUERY_RESULT, &elapsed);
        total += elapsed;
    }
    // Nanoseconds to milliseconds, as a sum and not a mean: three frames of 2,000,000 ns give 6.0,
    // which the caller divides by its frame count.
    return static_cast<double>(total) / 1e6;
}

void releaseGpuTimer(GpuTimer& timer) {
    // Deletes all the names generated, including those no frame used.
    if (!timer.queries.empty()) glDeleteQueries(static_cast<GLsizei>(timer.queries.size()), timer.queries.data());
    timer = GpuTimer{};
}

}  // namespace vhost
