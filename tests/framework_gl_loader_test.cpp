// The readiness check against a stand-in driver whose version and entry points the test sets.
#include "framework/gl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct StandIn {
    const char* versionText = "4.1 Stand-in";  // null: no context current
    fx::GLint major = 4, minor = 1;
    std::string missing;  // the entry point it lacks, if any
};
// Global because GL entry points are plain functions with no room for a context argument.
StandIn g_driver;

const fx::GLubyte* FX_GLAPI standInGetString(fx::GLenum) {
    return reinterpret_cast<const fx::GLubyte*>(g_driver.versionText);
}
void FX_GLAPI standInGetIntegerv(fx::GLenum name, fx::GLint* value) {
    *value = name == fx::GL_MAJOR_VERSION ? g_driver.major : name == fx::GL_MINOR_VERSION ? g_driver.minor : 0;
}
fx::GLenum FX_GLAPI standInGetError() { return fx::GL_NO_ERROR; }
// Every entry point the check should merely look up resolves to this, so calling one fails the
// test.
void FX_GLAPI neverCalled() { ADD_FAILURE() << "the check called an entry point it has no need of"; }

// Returns null for the chosen missing name and an address for all others, which is how a real
// loader reports what a driver has.
void* standInResolve(const char* name) {
    if (g_driver.missing == name) return nullptr;
    if (std::strcmp(name, "glGetString") == 0) return reinterpret_cast<void*>(&standInGetString);
    if (std::strcmp(name, "glGetIntegerv") == 0) return reinterpret_cast<void*>(&standInGetIntegerv);
    if (std::strcmp(name, "glGetError") == 0) return reinterpret_cast<void*>(&standInGetError);
    return reinterpret_cast<void*>(&neverCalled);
}

// The process's entry points, put back when the test ends.
struct SavedEntryPoints {
// Declares one member per listed entry point, named like the global and initialised from it when
// the object is created. It has to be created before the first probe.
#define FX_GL_SAVE(ret, name, params) fx::name##Fn name = fx::name;
    FX_GL_ENTRY_POINTS(FX_GL_SAVE)
#undef FX_GL_SAVE
    ~SavedEntryPoints() {
// Inside the destructor the bare name is the saved member and the qualified one is the global.
// This also runs when a failed assertion leaves the test early.
#define FX_GL_RESTORE(ret, name, params) fx::name = name;
        FX_GL_ENTRY_POINTS(FX_GL_RESTORE)
#undef FX_GL_RESTORE
    }
};

// The major number decides first, so 5.0 passes although its minor is below 1. When text and
// numbers disagree, the numbers win: "4.1" with 3 and 3 is too old. Text without a version is
// unreadable even if the numbers are good.
TEST(GlReadiness, VersionThreshold) {
    SavedEntryPoints saved;
    const struct {
        const char* text;
        fx::GLint major, minor;
        fx::GlStatus want;
    } cases[] = {
        {"4.1 Stand-in", 4, 1, fx::GlStatus::Ready},
        {"4.6.0 Stand-in", 4, 6, fx::GlStatus::Ready},
        {"5.0", 5, 0, fx::GlStatus::Ready},
        {"OpenGL ES 4.1", 4, 1, fx::GlStatus::Ready},
        {"4.0.0 Stand-in", 4, 0, fx::GlStatus::TooOld},
        {"3.3 Stand-in", 3, 3, fx::GlStatus::TooOld},
        {"2.1", 0, 0, fx::GlStatus::TooOld},  // too old to answer the number queries
        {"4.1 text, 3.3 numbers", 3, 3, fx::GlStatus::TooOld},
        {"Stand-in", 4, 1, fx::GlStatus::VersionUnreadable},
        {nullptr, 0, 0, fx::GlStatus::NoContext},
    };
    for (const auto& c : cases) {
        // Replaces the whole driver state, so nothing leaks from one row to the next.
        g_driver = StandIn{c.text, c.major, c.minor, ""};
        const fx::GlReadiness r = fx::probeGl(standInResolve);
        EXPECT_EQ(r.status, c.want) << (c.text ? c.text : "no context") << ": " << fx::glReadinessText(r);
    }
    g_driver = StandIn{"3.3 Stand-in", 3, 3, ""};
    EXPECT_EQ(fx::glReadinessText(fx::probeGl(standInResolve)),
              "OpenGL 4.1 or later is needed; the context is \"3.3 Stand-in\"");
}

TEST(GlReadiness, FailsWhenAnyEntryPointIsMissing) {
    SavedEntryPoints saved;
    std::vector<std::string> names;
// Built from the same list the loader uses, so a newly listed entry point is tested without a
// change here.
#define FX_GL_NAME(ret, name, params) names.push_back(#name);
    FX_GL_ENTRY_POINTS(FX_GL_NAME)
#undef FX_GL_NAME
    for (const std::string& name : names) {
        g_driver = StandIn{};
        g_driver.missing = name;
        const fx::GlReadiness r = fx::probeGl(standInResolve);
        // Without glGetString there is nothing to ask for a version, so this one is reported as a
        // missing library.
        if (name == "glGetString") {
            EXPECT_EQ(r.status, fx::GlStatus::NoLibrary);
        } else {
            EXPECT_EQ(r.status, fx::GlStatus::EntryPointMissing) << name;
            EXPECT_EQ(r.detail, name);
        }
    }
    g_driver = StandIn{};
    // The counterpart: with nothing missing the same resolver passes, so the failures above come
    // from the withheld name.
    EXPECT_TRUE(fx::probeGl(standInResolve).ready());
}

}  // namespace
