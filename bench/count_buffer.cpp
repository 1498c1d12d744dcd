// Raw GL calls of its own: this file sees the system GL header, never the framework's names.
#define GL_GLEXT_PROTOTYPES 1
#include "bench/count_buffer.h"

#include <GL/glcorearb.h>

#include <cstddef>
#include <cstring>

namespace bench {

// Counts shader work in two independent ways: counters in a storage buffer, and a query of
// fragment shader invocations. A new buffer comes back zeroed and bound; each measurement then
// zeroes it, draws and reads it back. The query's end takes whatever name its begin gave, 0
// included. All calls act on the current GL context.
unsigned createCountBuffer(int count) {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Version as one number: 4.3 gives 43 and passes, 4.2 gives 42 and returns 0 before any buffer
    // exists.
    if (major * 10 + minor < 43) return 0;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(static_cast<size_t>(count) * sizeof(uint32_t)), nullptr, GL_DYNAMIC_READ);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    zeroCounts(buffer, count);
    return buffer;
}

void deleteCountBuffer(unsigned buffer) {
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    glDeleteBuffers(1, &buffer);
}

void zeroCounts(unsigned buffer, int count) {
    const std::vector<uint32_t> zeros(static_cast<size_t>(count), 0u);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(static_cast<size_t>(count) * sizeof(uint32_t)), zeros.data());
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    // The upload used the generic target; shaders reach the buffer through indexed binding 0, so
    // it is set here on each call.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
}

std::vector<uint32_t> readCounts(unsigned buffer, int count) {
    std::vector<uint32_t> counts(static_cast<size_t>(count), 0u);
    // Shader writes to storage buffers are incoherent: without this barrier the read below could
    // miss counts from earlier draws.
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(static_cast<size_t>(count) * sizeof(uint32_t)), counts.data());
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return counts;
}

namespace {

bool hasPipelineStatistics() {
    GLint major = 0, minor = 0, extensions = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor >= 46) return true;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions; ++i) {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name && std::strcmp(name, "GL_ARB_pipeline_statistics_query") == 0) return true;
    }
    return false;
}

}  // namespace

unsigned beginFragmentCount() {
    // Asked once, in the context current at the first call.
    static const bool available = hasPipelineStatistics();
    if (!available) return 0;
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, query);
    return query;
}

int64_t endFragmentCount(unsigned query) {
    // Nothing was begun, so nothing may be ended; -1 stays distinct from a true count of 0.
    if (query == 0) return -1;
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    GLuint64 count = 0;
    // Waits until the result is ready.
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    return static_cast<int64_t>(count);
}

}  // namespace bench
