// Run-time resolution of the GL entry points and the once-per-process readiness check.
#include "framework/gl.h"
#include "framework/gl_toolkit.h"
#include "platform/platform.h"

namespace fx {

#define FX_GL_DEFINE(ret, name, params) name##Fn name = nullptr;
FX_GL_ENTRY_POINTS(FX_GL_DEFINE)
#undef FX_GL_DEFINE

namespace {

enum class Readiness { Untried, Ready, Failed };
Readiness g_readiness = Readiness::Untried;

constexpr int kMinMajor = 3;
constexpr int kMinMinor = 3;

// Reads "major.minor" from a version string, skipping any vendor prefix ("OpenGL ES ...").
bool parseVersion(const char* text, int& major, int& minor) {
    if (!text) return false;
    while (*text && (*text < '0' || *text > '9')) ++text;
    if (!*text) return false;
    major = 0;
    while (*text >= '0' && *text <= '9') major = major * 10 + (*text++ - '0');
    if (*text++ != '.' || *text < '0' || *text > '9') return false;
    minor = 0;
    while (*text >= '0' && *text <= '9') minor = minor * 10 + (*text++ - '0');
    return true;
}

// Fills every entry point; false when the version cannot be read or any entry point is
// missing (a null pointer would only crash later, in the middle of a frame).
bool loadEntryPoints() {
    glGetString = reinterpret_cast<glGetStringFn>(glProcAddress("glGetString"));
    if (!glGetString) return false;
    int major = 0, minor = 0;
    if (!parseVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)), major, minor)) return false;
    bool complete = true;
#define FX_GL_RESOLVE(ret, name, params)                                \
    name = reinterpret_cast<name##Fn>(glProcAddress(#name));            \
    complete = complete && name != nullptr;
    FX_GL_ENTRY_POINTS(FX_GL_RESOLVE)
#undef FX_GL_RESOLVE
    return complete;
}

bool contextRecentEnough() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    drainGlErrors();
    return major > kMinMajor || (major == kMinMajor && minor >= kMinMinor);
}

}  // namespace

bool loadGl() {
    if (g_readiness == Readiness::Untried) {
        bool usable = loadEntryPoints() && contextRecentEnough();
        g_readiness = usable ? Readiness::Ready : Readiness::Failed;
    }
    return g_readiness == Readiness::Ready;
}

}  // namespace fx
