/*
 * Opens an OpenGL 4.1 core context through EGL with no surface, and moves pictures between CPU
 * memory and the GL textures a host draws with. A context comes first: createGlContext makes it
 * current on the calling thread, and the other GL calls here act on whatever context is current
 * there. For a frame, uploadInput fills the input texture, beginHostFrame binds and clears the
 * target, and readFrame copies the result back. Callers see rows top first and GL stores them
 * bottom first, so both copies pass through flipRows. Release textures and frame buffers before
 * releaseGlContext, since deleting them needs the context.
 */
#include "tools/volumary-host/render/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
// Must stand before the include: without it glcorearb.h declares the function pointer types but
// not the functions called below.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdio>
#include <cstring>

namespace vhost {
namespace {

// The version asked of EGL. The failure text in createGlContext spells out 4.1 by hand, so change
// the two together.
constexpr EGLint kGlMajor = 4;
constexpr EGLint kGlMinor = 1;

// eglGetError reports on the latest EGL call of this thread and resets the code, so call this
// straight after the failing step and before any clean-up such as eglTerminate.
std::string eglFailure(const char* step) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(step) + " failed (EGL error " + code + ")";
}

// Headless platform first; the default display covers drivers that lack it.
EGLDisplay openDisplay() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY) return d;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// Row 0 lands in row height - 1: with height 3, rows 0, 1, 2 go to 2, 1, 0. Flipping twice
// restores the picture, so one function serves both directions. Both buffers hold width * height *
// 4 tightly packed bytes and must not overlap, because of memcpy.
void flipRows(const uint8_t* src, uint8_t* dst, int width, int height) {
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + static_cast<size_t>(height - 1 - y) * stride, src + static_cast<size_t>(y) * stride, stride);
}

}  // namespace

// Each failing step undoes the ones before it, and `gl` is written only once the context is
// current, so a failed call leaves it as it was.
bool createGlContext(GlContext& gl, std::string& error) {
    EGLDisplay display = openDisplay();
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        error = eglFailure("opening an EGL display");
        return false;
    }
    // EGL's default API is OpenGL ES; without this bind, eglCreateContext would not make a desktop
    // context.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = eglFailure("choosing desktop OpenGL");
        eglTerminate(display);
        return false;
    }
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The result is read through `count`, which stays 0 when nothing matches. The attributes name
    // no surface type, and EGL's default then asks for window support, which a headless display
    // may not offer; the context is then created without a config.
    eglChooseConfig(display, configAttribs, &config, 1, &count);
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, kGlMajor, EGL_CONTEXT_MINOR_VERSION, kGlMinor,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    EGLContext context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                                          contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        error = eglFailure("creating an OpenGL 4.1 core context");
        eglTerminate(display);
        return false;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error = eglFailure("making the OpenGL context current");
        eglDestroyContext(display, context);
        eglTerminate(display);
        return false;
    }
    gl.display = display;
    gl.context = context;
    // Limits can be queried only now, with the context current.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl.maxTextureSize);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, gl.maxViewport);
    return true;
}

// Does nothing when no display is held, and the reset at the end makes a second call harmless. The
// context is detached first because EGL puts off destroying one that is still current.
void releaseGlContext(GlContext& gl) {
    if (!gl.display) return;
    eglMakeCurrent(gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (gl.context) eglDestroyContext(gl.display, gl.context);
    eglTerminate(gl.display);
    eglReleaseThread();
    gl = GlContext{};
}

// Replaces whatever `fb` held, so it also serves to resize. On failure `fb` is back to its empty
// state. Frame buffer 0 is bound afterwards, not the new one.
bool createFrameBuffer(HostFrameBuffer& fb, int width, int height) {
    releaseFrameBuffer(fb);
    // Empties GL's queue of older errors, so that the check at the end answers for this function's
    // calls alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &fb.colour);
    glBindTexture(GL_TEXTURE_2D, fb.colour);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Only level 0 exists; the cap keeps the texture complete even if someone later samples it
    // with a mipmap filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fb.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fb.colour, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    fb.width = width;
    fb.height = height;
    // Both tests are needed: completeness covers the attachment, while the error flag also catches
    // a failed allocation, such as a size beyond the texture limit.
    if (!complete || glGetError() != GL_NO_ERROR) {
        releaseFrameBuffer(fb);
        return false;
    }
    return true;
}

// Names of 0 are skipped and the struct is reset, so this works on an empty or half-built `fb` and
// may be repeated.
void releaseFrameBuffer(HostFrameBuffer& fb) {
    if (fb.fbo) glDeleteFramebuffers(1, &fb.fbo);
    if (fb.colour) glDeleteTextures(1, &fb.colour);
    fb = HostFrameBuffer{};
}

// Leaves `fb` bound, so what is drawn next lands in it.
void beginHostFrame(const HostFrameBuffer& fb) {
    glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
    glViewport(0, 0, fb.width, fb.height);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Resizes `rgbaTopFirst` to width * height * 4 bytes, so one vector can be reused from frame to
// frame. `fb` stays bound on return.
void readFrame(const HostFrameBuffer& fb, std::vector<uint8_t>& rgbaTopFirst) {
    std::vector<uint8_t> bottomFirst(static_cast<size_t>(fb.width) * fb.height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, fb.width, fb.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomFirst.data());
    // 4 is GL's initial value; putting it back keeps this setting from leaking into other code on
    // the context.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    rgbaTopFirst.resize(bottomFirst.size());
    flipRows(bottomFirst.data(), rgbaTopFirst.data(), fb.width, fb.height);
}

// Follows the same pattern as createFrameBuffer: old texture released, stale errors drained, and
// `tex` empty again on failure. The pixels are undefined until uploadInput fills them.
bool createInputTexture(InputTexture& tex, int width, int height) {
    releaseInputTexture(tex);
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &tex.name);
    glBindTexture(GL_TEXTURE_2D, tex.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default is to repeat, and linear filtering at the border would then blend in pixels
    // from the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    tex.width = width;
    tex.height = height;
    if (glGetError() != GL_NO_ERROR) {
        releaseInputTexture(tex);
        return false;
    }
    return true;
}

// GL keeps the bottom row first; pictures arrive top first.
void uploadInput(const InputTexture& tex, const uint8_t* rgbaTopFirst) {
    std::vector<uint8_t> bottomFirst(static_cast<size_t>(tex.width) * tex.height * 4);
    flipRows(rgbaTopFirst, bottomFirst.data(), tex.width, tex.height);
    glBindTexture(GL_TEXTURE_2D, tex.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tex.width, tex.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomFirst.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void releaseInputTexture(InputTexture& tex) {
    if (tex.name) glDeleteTextures(1, &tex.name);
    tex = InputTexture{};
}

}  // namespace vhost
