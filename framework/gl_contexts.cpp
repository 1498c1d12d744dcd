/*
 * Keeps a table with one record per GL context that counts the instances drawing there and holds
 * the programs they share. An instance joins with its context current, uses the handle it got back
 * for its program builds, and leaves at the end. A build searches the context's record, compiles
 * on a miss, then hands the new program to the record. g_lock guards the table and is let go
 * between that search and the hand-over, so the record is looked up twice.
 */
#include "framework/gl_contexts.h"
#include "ffgl/kit.h"
#include "framework/shaders.h"
#include "platform/platform.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace fx {

namespace {

struct SharedProgram {
    std::string vertexSource;
    std::string fragmentSource;
    GLuint program = 0;
};

struct ContextRecord {
    GlContextId context = nullptr;
    int instances = 0;
    GlReadiness readiness;
    std::vector<SharedProgram> programs;
};

// Touched only when instances start and end, never in a frame.
std::mutex g_lock;
std::vector<std::unique_ptr<ContextRecord>> g_contexts;

// Call with g_lock held. The pointer outlives growth of g_contexts, since the vector moves only
// the unique_ptrs, but not the erase in leaveContext.
ContextRecord* recordOf(GlContextId context) {
    if (!context) return nullptr;
    for (auto& r : g_contexts)
        if (r->context == context) return r.get();
    return nullptr;
}

}  // namespace

GlContextId joinCurrentContext(const GlReadiness& readiness) {
    GlContextId context = platform::currentGlContext();
    if (!context) return nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    try {
        ContextRecord* record = recordOf(context);
        if (!record) {
            g_contexts.push_back(std::make_unique<ContextRecord>());
            record = g_contexts.back().get();
            record->context = context;
            // Later joiners' readiness is ignored: the first one's stands for the life of the
            // record.
            record->readiness = readiness;
        }
        ++record->instances;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return context;
}

void leaveContext(GlContextId context) {
    std::vector<SharedProgram> programs;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        ContextRecord* record = recordOf(context);
        // With two instances the first leave counts 2 down to 1 and returns; the second reaches 0
        // and goes on to remove the record.
        if (!record || --record->instances > 0) return;
        // Taken out before the erase destroys the record, so the GL deletions can run after the
        // lock is released.
        programs.swap(record->programs);
        g_contexts.erase(std::find_if(g_contexts.begin(), g_contexts.end(),
                                      [&](const auto& r) { return r.get() == record; }));
    }
    // Names of another context must not be deleted in this one.
    if (platform::currentGlContext() != context) return;
    for (const SharedProgram& p : programs) glDeleteProgram(p.program);
}

GlReadiness currentContextReadiness() {
    GlContextId context = platform::currentGlContext();
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (const ContextRecord* record = recordOf(context)) return record->readiness;
    }
    return loadGl();
}

bool buildSharedProgram(GlContextId context, GlProgram& program, const std::string& vertexSource,
                        const std::string& fragmentSource, std::string* log) {
    program.release();
    // A null context finds no record below, which leads to a program owned by this instance alone.
    if (context && platform::currentGlContext() != context) context = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        const ContextRecord* record = recordOf(context);
        if (!record) return program.build(vertexSource.c_str(), fragmentSource.c_str(), log);
        for (const SharedProgram& p : record->programs) {
            if (p.vertexSource != vertexSource || p.fragmentSource != fragmentSource) continue;
            // Uniform values live in the GL program, so instances that share it also see the value
            // set last by another.
            program.program = p.program;
            program.shared = true;
            return true;
        }
    }
    // Built outside the lock: a context is current on one thread only, so no other thread
    // builds for this one meanwhile.
    if (!program.build(vertexSource.c_str(), fragmentSource.c_str(), log)) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    // Searched afresh because the lock was released meanwhile; without a record the program stays
    // unshared and its own release() deletes it.
    ContextRecord* record = recordOf(context);
    if (!record) return true;
    try {
        record->programs.push_back(SharedProgram{vertexSource, fragmentSource, program.program});
        // Set only after push_back succeeded: from here the record owns the name, and release()
        // merely forgets it.
        program.shared = true;
    } catch (const std::bad_alloc&) {
        // Kept by this instance alone.
    }
    return true;
}

bool ProgramBuilder::build(GlProgram& program, const char* name, const std::string& fragmentBody,
                           const std::string& vertexSource) const {
    std::string log;
    if (buildSharedProgram(context, program, vertexSource, FX_GLSL_VERSION_LINE + fragmentBody, &log)) return true;
    // The driver's own words are what tells an odd driver apart.
    ffgl::logLine(std::string("the shader program \"") + name + "\" did not build: " + log);
    return false;
}

bool ProgramBuilder::build(GlProgram& program, const char* name, const std::string& fragmentBody) const {
    return build(program, name, fragmentBody, kFullscreenVs);
}

}  // namespace fx
