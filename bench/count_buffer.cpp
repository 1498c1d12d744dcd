// Raw GL calls of its own: this file sees the system GL header, never the framework's names.
#define GL_GLEXT_PROTOTYPES 1
#include "bench/count_buffer.h"

#include <GL/glcorearb.h>

#include <cstddef>

namespace bench {

unsigned createCountBuffer(int count) {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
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
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
}

std::vector<uint32_t> readCounts(unsigned buffer, int count) {
    std::vector<uint32_t> counts(static_cast<size_t>(count), 0u);
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(static_cast<size_t>(count) * sizeof(uint32_t)), counts.data());
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return counts;
}

}  // namespace bench
