// The POSIX side of the tool's context: EGL on Mesa's surfaceless platform, no display server.
#include "framework/gl_version.h"
#include "tools/volumary-host/os/os.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
// Makes glcorearb.h declare the GL functions themselves, not just their pointer types, so
// glGetIntegerv can be called directly below.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdio>

namespace vhost {
namespace {

// The plug-in's own minimum, so the tool never offers it less than it needs.
constexpr EGLint kGlMajor = fx::kGlMinMajor;
constexpr EGLint kGlMinor = fx::kGlMinMinor;

// eglGetError reports on the latest EGL call of this thread, so the text has to be made before any
// clean-up call. An uninitialised display reads "opening an EGL display failed (EGL error
// 0x3001)".
std::string eglFailure(const char* step) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(step) + " failed (EGL error " + code + ")";
}

// Headless platform first; the default display covers drivers that lack it.
EGLDisplay openDisplay() {
    // An extension function has to be looked up by name. Both a null pointer and a refused
    // platform fall through to the default display.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY) return d;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

const std::string kGlContextHint =
    std::string("the tool needs OpenGL ") + fx::kGlMinVersionText + " through EGL (Mesa's libegl1-mesa / llvmpipe)";

// Each step needs the one before it, and a failure undoes what was set up so far. `gl` is written
// only after the last step that can fail, so a failed call leaves it as it was.
bool createGlContext(GlContext& gl, std::string& error) {
    EGLDisplay display = openDisplay();
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        error = eglFailure("opening an EGL display");
        return false;
    }
    // EGL starts each thread on OpenGL ES; without this the context request would not be for
    // desktop OpenGL.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = eglFailure("choosing desktop OpenGL");
        eglTerminate(display);
        return false;
    }
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(display, configAttribs, &config, 1, &count);
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, kGlMajor, EGL_CONTEXT_MINOR_VERSION, kGlMinor,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    // With no matching config, count stays 0 and the context is asked for without one. That is
    // enough here, as it is never bound to an EGL surface.
    EGLContext context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                                          contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        error = eglFailure((std::string("creating an OpenGL ") + fx::kGlMinVersionText + " core context").c_str());
        eglTerminate(display);
        return false;
    }
    // No surface is bound either way, so there is no default framebuffer to draw into and
    // rendering needs framebuffer objects.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error = eglFailure("making the OpenGL context current");
        eglDestroyContext(display, context);
        eglTerminate(display);
        return false;
    }
    gl.display = display;
    gl.context = context;
    // These queries need the current context. The second one writes two values, width and height,
    // into maxViewport.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl.maxTextureSize);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, gl.maxViewport);
    return true;
}

// The tool links libOpenGL, whose entry points all exist; what the context offers is asked
// of the context itself.
bool glHasEntryPoints(std::initializer_list<const char*>) { return true; }

// Call it on the thread that has the context current: unbinding affects the calling thread only,
// and a context still current somewhere is not destroyed until it is let go. The reset at the end
// turns a second call into a no-op.
void releaseGlContext(GlContext& gl) {
    if (!gl.display) return;
    eglMakeCurrent(gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (gl.context) eglDestroyContext(gl.display, gl.context);
    eglTerminate(gl.display);
    eglReleaseThread();
    gl = GlContext{};
}

}  // namespace vhost
