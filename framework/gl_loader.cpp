// Run-time resolution of the GL entry points and the readiness check of a context.
#include "framework/gl.h"
#include "framework/gl_toolkit.h"
#include "platform/platform.h"

#include <atomic>
#include <mutex>

namespace fx {

#define FX_GL_DEFINE(ret, name, params) name##Fn name = nullptr;
FX_GL_ENTRY_POINTS(FX_GL_DEFINE)
#undef FX_GL_DEFINE

namespace {

// Set once every entry point is resolved; they are written only before, under the lock.
std::atomic<bool> g_resolved{false};
std::mutex g_resolveLock;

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

// The current context's version text, or why there is none to read.
GlReadiness versionText() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) return {GlStatus::NoContext, ""};
    int major = 0, minor = 0;
    if (!parseVersion(version, major, minor)) return {GlStatus::VersionUnreadable, version};
    return {GlStatus::Untried, version};
}

// The numbers the context reports rule over its text, which drivers may dress up.
GlReadiness versionNumbers(const std::string& text) {
    GLint reportedMajor = 0, reportedMinor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &reportedMajor);
    glGetIntegerv(GL_MINOR_VERSION, &reportedMinor);
    drainGlErrors();
    if (!recentEnough(reportedMajor, reportedMinor)) return {GlStatus::TooOld, text};
    return {GlStatus::Ready, text};
}

// The whole check with the entry points already resolved.
GlReadiness checkVersion() {
    GlReadiness text = versionText();
    return text.status == GlStatus::Untried ? versionNumbers(text.detail) : text;
}

}  // namespace

GlReadiness probeGl(GlResolver resolve) {
    glGetString = reinterpret_cast<glGetStringFn>(resolve("glGetString"));
    if (!glGetString) return {GlStatus::NoLibrary, "glGetString"};
    GlReadiness text = versionText();
    if (text.status != GlStatus::Untried) return text;
    // A null pointer would only crash later, in the middle of a frame.
#define FX_GL_RESOLVE(ret, name, params)                                   \
    name = reinterpret_cast<name##Fn>(resolve(#name));                     \
    if (!name) return {GlStatus::EntryPointMissing, #name};
    FX_GL_ENTRY_POINTS(FX_GL_RESOLVE)
#undef FX_GL_RESOLVE
    return versionNumbers(text.detail);
}

GlReadiness loadGl() {
    if (!g_resolved.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(g_resolveLock);
        if (!g_resolved.load(std::memory_order_relaxed)) {
            GlReadiness probed = probeGl(platform::glProcAddress);
            // Both come only once every entry point was found.
            if (probed.status == GlStatus::Ready || probed.status == GlStatus::TooOld)
                g_resolved.store(true, std::memory_order_release);
            return probed;
        }
    }
    return checkVersion();
}

std::string glReadinessText(const GlReadiness& r) {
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
