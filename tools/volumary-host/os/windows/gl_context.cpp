// The Windows side of the tool's context: a hidden window, a legacy WGL context to reach
// wglCreateContextAttribsARB, then a 4.1 core context. Nothing links opengl32: every WGL and
// GL function is looked up in "opengl32.dll" at run time, the way the plug-in does it too.
#include "framework/gl_version.h"
#include "tools/volumary-host/os/os.h"

#include <windows.h>
// Makes glcorearb.h declare the GL functions, which the definitions at the end of this file then
// supply.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vhost {

namespace {

using WglCreateContextFn = HGLRC(WINAPI*)(HDC);
using WglDeleteContextFn = BOOL(WINAPI*)(HGLRC);
using WglMakeCurrentFn = BOOL(WINAPI*)(HDC, HGLRC);
using WglGetProcAddressFn = PROC(WINAPI*)(LPCSTR);
using WglCreateContextAttribsFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

// Names and bits of the WGL_ARB_create_context and profile extensions, defined here because the
// Windows headers do not have them.
constexpr int kWglContextMajorVersion = 0x2091;
constexpr int kWglContextMinorVersion = 0x2092;
constexpr int kWglContextFlags = 0x2094;
constexpr int kWglContextProfileMask = 0x9126;
constexpr int kWglContextCoreProfileBit = 0x0001;
constexpr int kWglContextForwardCompatibleBit = 0x0002;

constexpr wchar_t kWindowClass[] = L"VolumaryHostGl";

// The WGL functions exported by opengl32.dll. A pointer stays null when its lookup fails, so
// wglComplete has to pass before the table is used as a whole.
struct Wgl {
    HMODULE library = nullptr;
    WglCreateContextFn createContext = nullptr;
    WglDeleteContextFn deleteContext = nullptr;
    WglMakeCurrentFn makeCurrent = nullptr;
    WglGetProcAddressFn getProcAddress = nullptr;
};

// Loaded once and never freed: contexts and the plug-in's entry points live in that library.
const Wgl& wgl() {
    static Wgl table;
    static std::once_flag once;
    // Runs once even when several threads arrive together. A failed load is not tried again: the
    // table then keeps its nulls for the life of the process.
    std::call_once(once, [] {
        table.library = LoadLibraryW(L"opengl32.dll");
        if (!table.library) return;
        auto find = [](const char* name) { return reinterpret_cast<void*>(GetProcAddress(table.library, name)); };
        table.createContext = reinterpret_cast<WglCreateContextFn>(find("wglCreateContext"));
        table.deleteContext = reinterpret_cast<WglDeleteContextFn>(find("wglDeleteContext"));
        table.makeCurrent = reinterpret_cast<WglMakeCurrentFn>(find("wglMakeCurrent"));
        table.getProcAddress = reinterpret_cast<WglGetProcAddressFn>(find("wglGetProcAddress"));
    });
    return table;
}

bool wglComplete(const Wgl& w) {
    return w.library && w.createContext && w.deleteContext && w.makeCurrent && w.getProcAddress;
}

// wglGetProcAddress answers small sentinel values instead of null on some drivers.
bool isRealAddress(void* p) {
    auto v = reinterpret_cast<intptr_t>(p);
    return !(v == 0 || v == 1 || v == 2 || v == 3 || v == -1);
}

std::string lastErrorText(const char* what) { return std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")"; }

// Asks the driver first, then the library's own exports. Both are needed: wglGetProcAddress covers
// extensions and newer functions but usually not those of OpenGL 1.1, such as glGetIntegerv, which
// opengl32.dll exports. The first way needs a current context.
void* glProcAddress(const char* name) {
    const Wgl& w = wgl();
    if (!w.library || !name) return nullptr;
    if (w.getProcAddress) {
        void* p = reinterpret_cast<void*>(w.getProcAddress(name));
        if (isRealAddress(p)) return p;
    }
    return reinterpret_cast<void*>(GetProcAddress(w.library, name));
}

// Plain handles with no destructor. They are filled in step by step, and whoever holds them passes
// them to releaseHandles, which skips those still null.
struct Handles {
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC rc = nullptr;
};

// On failure, what was already made stays in `c` for the caller to release.
bool makeHiddenWindow(Handles& c, std::string& error) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    // Gives the window a device context of its own, so the one kept in GlContext stays valid for
    // as long as the window does.
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClass;
    // The class outlives the window, as nothing unregisters it, so a second context in the same
    // process finds it already there. That is no failure.
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        error = lastErrorText("RegisterClassW");
        return false;
    }
    // Never shown: the context renders into the plug-in's and the host's own frame buffers.
    c.window = CreateWindowExW(0, kWindowClass, L"volumary-host", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                               nullptr, instance, nullptr);
    if (!c.window) {
        error = lastErrorText("CreateWindowExW");
        return false;
    }
    c.dc = GetDC(c.window);
    if (!c.dc) {
        error = lastErrorText("GetDC");
        return false;
    }
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cAlphaBits = 8;
    pfd.cDepthBits = 24;
    pfd.cStencilBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    // ChoosePixelFormat returns the closest format it finds, not necessarily one with all the
    // requested bits. WGL creates a context only on a device context whose pixel format is set, so
    // this comes before makeCoreContext.
    int format = ChoosePixelFormat(c.dc, &pfd);
    if (format == 0 || !SetPixelFormat(c.dc, format, &pfd)) {
        error = lastErrorText("choosing a pixel format");
        return false;
    }
    return true;
}

// Works in two stages, because wglCreateContextAttribsARB can be looked up only while some context
// is current. The legacy context serves for that lookup and is gone again on every way out. On
// success the core context is left current on this thread; on failure c.rc may be set, and the
// caller releases it.
bool makeCoreContext(Handles& c, const Wgl& w, std::string& error) {
    HGLRC legacy = w.createContext(c.dc);
    if (!legacy || !w.makeCurrent(c.dc, legacy)) {
        if (legacy) w.deleteContext(legacy);
        error = lastErrorText("creating the legacy WGL context");
        return false;
    }
    auto createAttribs = reinterpret_cast<WglCreateContextAttribsFn>(glProcAddress("wglCreateContextAttribsARB"));
    // The plug-in's own minimum, so the tool never offers it less than it needs.
    const int attributes[] = {kWglContextMajorVersion, fx::kGlMinMajor, kWglContextMinorVersion, fx::kGlMinMinor,
                              kWglContextProfileMask, kWglContextCoreProfileBit,
                              kWglContextFlags, kWglContextForwardCompatibleBit, 0};
    // The attributes are pairs of name and value, ended by the single 0. The null argument means
    // that no objects are shared with another context.
    c.rc = createAttribs ? createAttribs(c.dc, nullptr, attributes) : nullptr;
    w.makeCurrent(nullptr, nullptr);
    w.deleteContext(legacy);
    if (!c.rc) {
        const std::string step = std::string("wglCreateContextAttribsARB for OpenGL ") + fx::kGlMinVersionText + " core";
        // Tells a driver without the function from one that has it but refused the version or
        // profile.
        error = createAttribs ? lastErrorText(step.c_str()) : "the driver offers no wglCreateContextAttribsARB";
        return false;
    }
    if (!w.makeCurrent(c.dc, c.rc)) {
        error = lastErrorText("wglMakeCurrent");
        return false;
    }
    return true;
}

// Takes things down in reverse order: the context uses the device context, which belongs to the
// window. Windows lets only the thread that created a window destroy it, so this has to run on the
// thread that called createGlContext.
void releaseHandles(const Handles& c) {
    const Wgl& w = wgl();
    if (c.rc) {
        w.makeCurrent(nullptr, nullptr);
        w.deleteContext(c.rc);
    }
    if (c.dc) ReleaseDC(c.window, c.dc);
    if (c.window) DestroyWindow(c.window);
}

}  // namespace

const std::string kGlContextHint = std::string("the tool needs a graphics driver with OpenGL ") + fx::kGlMinVersionText;

// Goes from the function table to the window, then to the core context, and copies the handles
// into `gl` only when all of it worked. The context is then current on the calling thread.
bool createGlContext(GlContext& gl, std::string& error) {
    const Wgl& w = wgl();
    if (!wglComplete(w)) {
        error = "opengl32.dll or its WGL functions are missing";
        return false;
    }
    Handles c;
    // The || skips the context when the window failed. releaseHandles copes with either stage,
    // since handles not reached are null.
    if (!makeHiddenWindow(c, error) || !makeCoreContext(c, w, error)) {
        releaseHandles(c);
        return false;
    }
    gl.window = c.window;
    gl.display = c.dc;
    gl.context = c.rc;
    // These calls go through the forwarders below, which look the function up with the context
    // that makeCoreContext left current.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl.maxTextureSize);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, gl.maxViewport);
    return true;
}

// Stops at the first name that neither the driver nor opengl32.dll knows; an empty list passes.
bool glHasEntryPoints(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (!glProcAddress(name)) return false;
    return true;
}

// Does nothing for a GlContext that was never filled or was already released, since the reset
// below clears both members tested here.
void releaseGlContext(GlContext& gl) {
    if (!gl.context && !gl.window) return;
    releaseHandles(Handles{static_cast<HWND>(gl.window), static_cast<HDC>(gl.display), static_cast<HGLRC>(gl.context)});
    gl = GlContext{};
}

}  // namespace vhost

// The GL calls the host side makes, forwarded to the driver's entry points. Each is looked up
// on first use, with the context current.
namespace {

// Ends the process when a function is missing: the forwarders have the signatures of GL and no way
// to report an error, and calling a null pointer would crash without naming the function.
void* requireGl(const char* name) {
    void* p = vhost::glProcAddress(name);
    if (!p) {
        std::fprintf(stderr, "volumary-host: the OpenGL driver lacks %s\n", name);
        std::abort();
    }
    return p;
}

}  // namespace

// Defines one GL function under its real name. The static pointer is set on the first call and
// reused afterwards, so requireGl runs once for each function; #name turns the function's name
// into the string it looks up. `return fn args` also compiles for void functions, so one macro
// serves both kinds.
#define VHOST_GL_FORWARD(ret, name, params, args)                                            \
    extern "C" ret APIENTRY name params {                                                    \
        static const auto fn = reinterpret_cast<ret(APIENTRY*) params>(requireGl(#name)); \
        return fn args;                                                                      \
    }

// Each signature has to agree with its prototype in glcorearb.h. With no OpenGL library linked, a
// GL function that host code starts to call needs its own entry here, or the program does not
// link.
VHOST_GL_FORWARD(void, glBeginQuery, (GLenum target, GLuint id), (target, id))
VHOST_GL_FORWARD(void, glBindFramebuffer, (GLenum target, GLuint fb), (target, fb))
VHOST_GL_FORWARD(void, glBindTexture, (GLenum target, GLuint tex), (target, tex))
VHOST_GL_FORWARD(void, glBlitFramebuffer,
                 (GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,
                  GLbitfield mask, GLenum filter),
                 (sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter))
VHOST_GL_FORWARD(GLenum, glCheckFramebufferStatus, (GLenum target), (target))
VHOST_GL_FORWARD(void, glClear, (GLbitfield mask), (mask))
VHOST_GL_FORWARD(void, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
VHOST_GL_FORWARD(void, glDeleteFramebuffers, (GLsizei n, const GLuint* fbs), (n, fbs))
VHOST_GL_FORWARD(void, glDeleteQueries, (GLsizei n, const GLuint* ids), (n, ids))
VHOST_GL_FORWARD(void, glDeleteTextures, (GLsizei n, const GLuint* texs), (n, texs))
VHOST_GL_FORWARD(void, glEndQuery, (GLenum target), (target))
VHOST_GL_FORWARD(void, glFinish, (void), ())
VHOST_GL_FORWARD(void, glFlush, (void), ())
VHOST_GL_FORWARD(void, glFramebufferTexture2D, (GLenum target, GLenum att, GLenum textarget, GLuint tex, GLint level),
                 (target, att, textarget, tex, level))
VHOST_GL_FORWARD(void, glGenFramebuffers, (GLsizei n, GLuint* fbs), (n, fbs))
VHOST_GL_FORWARD(void, glGenQueries, (GLsizei n, GLuint* ids), (n, ids))
VHOST_GL_FORWARD(void, glGenTextures, (GLsizei n, GLuint* texs), (n, texs))
VHOST_GL_FORWARD(GLenum, glGetError, (void), ())
VHOST_GL_FORWARD(void, glGetIntegerv, (GLenum pname, GLint* data), (pname, data))
VHOST_GL_FORWARD(void, glGetQueryiv, (GLenum target, GLenum pname, GLint* data), (target, pname, data))
VHOST_GL_FORWARD(void, glGetQueryObjectui64v, (GLuint id, GLenum pname, GLuint64* data), (id, pname, data))
VHOST_GL_FORWARD(const GLubyte*, glGetString, (GLenum name), (name))
VHOST_GL_FORWARD(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))
VHOST_GL_FORWARD(void, glReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels),
                 (x, y, w, h, format, type, pixels))
VHOST_GL_FORWARD(void, glTexImage2D,
                 (GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,
                  GLenum type, const void* pixels),
                 (target, level, internal, w, h, border, format, type, pixels))
VHOST_GL_FORWARD(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))
VHOST_GL_FORWARD(void, glTexSubImage2D,
                 (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                  const void* pixels),
                 (target, level, x, y, w, h, format, type, pixels))
VHOST_GL_FORWARD(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
