// Run-time resolution of the GL entry points and the process-wide readiness check.
#include "framework/gl.h"
#include "framework/gl_toolkit.h"
#include "platform/platform.h"

namespace fx {

#define FX_GL_DEFINE(ret, name, params) name##Fn name = nullptr;
FX_GL_ENTRY_POINTS(FX_GL_DEFINE)
#undef FX_GL_DEFINE

namespace {

GlReadiness g_readiness;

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

bool recentEnough(int major, int minor) {
    return major > kGlMinMajor || (major == kGlMinMajor && minor >= kGlMinMinor);
}

// A failure for want of a context may pass once the host makes one current.
bool worthRetrying(GlStatus status) { return status == GlStatus::Untried || status == GlStatus::NoContext; }

}  // namespace

GlReadiness probeGl(GlResolver resolve) {
    glGetString = reinterpret_cast<glGetStringFn>(resolve("glGetString"));
    if (!glGetString) return {GlStatus::NoLibrary, "glGetString"};
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) return {GlStatus::NoContext, ""};
    int major = 0, minor = 0;
    if (!parseVersion(version, major, minor)) return {GlStatus::VersionUnreadable, version};
    // A null pointer would only crash later, in the middle of a frame.
#define FX_GL_RESOLVE(ret, name, params)                                   \
    name = reinterpret_cast<name##Fn>(resolve(#name));                     \
    if (!name) return {GlStatus::EntryPointMissing, #name};
    FX_GL_ENTRY_POINTS(FX_GL_RESOLVE)
#undef FX_GL_RESOLVE
    // The numbers the context reports rule over its text, which drivers may dress up.
    GLint reportedMajor = 0, reportedMinor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &reportedMajor);
    glGetIntegerv(GL_MINOR_VERSION, &reportedMinor);
    drainGlErrors();
    if (!recentEnough(reportedMajor, reportedMinor)) return {GlStatus::TooOld, version};
    return {GlStatus::Ready, version};
}

const GlReadiness& loadGl() {
    if (worthRetrying(g_readiness.status)) g_readiness = probeGl(glProcAddress);
    return g_readiness;
}

std::string describe(const GlReadiness& r) {
    switch (r.status) {
        case GlStatus::Untried: return "OpenGL not checked yet";
        case GlStatus::Ready: return "OpenGL ready: " + r.detail;
        case GlStatus::NoContext: return "no OpenGL context is current";
        case GlStatus::NoLibrary: return "no OpenGL library: glGetString not found";
        case GlStatus::VersionUnreadable: return "unreadable OpenGL version \"" + r.detail + "\"";
        case GlStatus::TooOld:
            return std::string("OpenGL ") + kGlMinVersionText + " or later is needed; the context is \"" +
                   r.detail + "\"";
        case GlStatus::EntryPointMissing: return "the OpenGL driver lacks " + r.detail;
    }
    return "OpenGL status unknown";
}

}  // namespace fx
