// The OpenGL entry points and numbers the system uses, declared here so that no GL header or
// library is needed. The pointers are filled by fx::loadGl.
// Do not include this next to a system GL header in one file: the GL_ names would collide.
#pragma once

#include "framework/gl_version.h"

#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32
// GL functions use the stdcall convention on 32-bit Windows. Every pointer type below carries it;
// without it, caller and driver would disagree on who clears the arguments off the stack.
#define FX_GLAPI __stdcall
#else
#define FX_GLAPI
#endif

namespace fx {

using GLenum = unsigned int;
using GLboolean = unsigned char;
using GLbitfield = unsigned int;
using GLint = int;
using GLuint = unsigned int;
using GLsizei = int;
using GLfloat = float;
using GLchar = char;
using GLubyte = unsigned char;
using GLintptr = std::ptrdiff_t;
using GLsizeiptr = std::ptrdiff_t;

// The numbers from here on are fixed by the OpenGL standard and go to the driver as they are. A
// mistyped one still compiles and shows up only at run time, as a GL error or as different
// behaviour.
constexpr GLboolean GL_FALSE = 0;
constexpr GLboolean GL_TRUE = 1;
// glGetError may have several errors recorded and returns one per call, so clearing old ones means
// calling it until this value comes back.
constexpr GLenum GL_NO_ERROR = 0;
constexpr GLenum GL_INVALID_ENUM = 0x0500;
constexpr GLenum GL_TRIANGLES = 0x0004;
// Each vertex after the second adds a triangle, so four vertices cover a rectangle.
constexpr GLenum GL_TRIANGLE_STRIP = 0x0005;
// Has the same number as GL_FALSE and GL_NO_ERROR. GLenum is a plain integer, so the compiler does
// not notice when constants of different groups are mixed up.
constexpr GLenum GL_ZERO = 0;
constexpr GLenum GL_ONE = 1;
constexpr GLenum GL_SRC_ALPHA = 0x0302;
// Paired with GL_SRC_ALPHA as the source factor this mixes by coverage: alpha 0.25 gives a quarter
// of the new colour and three quarters of the old.
constexpr GLenum GL_ONE_MINUS_SRC_ALPHA = 0x0303;
constexpr GLenum GL_CULL_FACE = 0x0B44;
constexpr GLenum GL_DEPTH_TEST = 0x0B71;
constexpr GLenum GL_BLEND = 0x0BE2;
// The scissor box limits glClear as well as draws, so a test left enabled would clear only part of
// the target.
constexpr GLenum GL_SCISSOR_TEST = 0x0C11;
constexpr GLenum GL_STENCIL_TEST = 0x0B90;
// glGetIntegerv writes four integers for this name, in the order x, y, width, height; the
// destination needs room for all of them.
constexpr GLenum GL_VIEWPORT = 0x0BA2;
// The mask applies to glClear too: a channel that is masked off keeps its old content through a
// clear.
constexpr GLenum GL_COLOR_WRITEMASK = 0x0C23;
// Each row of uploaded pixels is taken to start at a multiple of this many bytes. With 4, an image
// 5 texels wide at one byte each is read at 8 bytes per row, so tightly packed data of that width
// needs 1.
constexpr GLenum GL_UNPACK_ALIGNMENT = 0x0CF5;
constexpr GLenum GL_TEXTURE_2D = 0x0DE1;
constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
constexpr GLenum GL_FLOAT = 0x1406;
constexpr GLenum GL_HALF_FLOAT = 0x140B;
// GL_RED, GL_RG and GL_RGBA describe the channels of the data handed to an upload; the sized names
// further down, such as GL_R8, choose how the texture stores them.
constexpr GLenum GL_RED = 0x1903;
constexpr GLenum GL_RGBA = 0x1908;
constexpr GLenum GL_RG = 0x8227;
constexpr GLenum GL_VERSION = 0x1F02;
constexpr GLenum GL_NEAREST = 0x2600;
constexpr GLenum GL_LINEAR = 0x2601;
constexpr GLenum GL_TEXTURE_MAG_FILTER = 0x2800;
// A new texture starts with a filter that uses mipmaps. With only level 0 filled it counts as
// incomplete until this is set to GL_NEAREST or GL_LINEAR, GL_TEXTURE_MAX_LEVEL is lowered to 0,
// or a sampler object supplies such a filter.
constexpr GLenum GL_TEXTURE_MIN_FILTER = 0x2801;
constexpr GLenum GL_TEXTURE_WRAP_S = 0x2802;
constexpr GLenum GL_TEXTURE_WRAP_T = 0x2803;
constexpr GLenum GL_REPEAT = 0x2901;
constexpr GLenum GL_CLAMP_TO_EDGE = 0x812F;
// Belongs to the texture, and a sampler object does not override it as it does filters and
// wrapping. A change made to the host's texture therefore lasts until it is written back.
constexpr GLenum GL_TEXTURE_BASE_LEVEL = 0x813C;
constexpr GLenum GL_TEXTURE_MAX_LEVEL = 0x813D;
constexpr GLbitfield GL_COLOR_BUFFER_BIT = 0x00004000;
constexpr GLenum GL_FUNC_ADD = 0x8006;
// Can be queried from OpenGL 3.0 on. An older context answers with GL_INVALID_ENUM and leaves the
// output integer unwritten, so it must be given a value before the call.
constexpr GLenum GL_MAJOR_VERSION = 0x821B;
constexpr GLenum GL_MINOR_VERSION = 0x821C;
constexpr GLenum GL_R8 = 0x8229;
constexpr GLenum GL_RG8 = 0x822B;
constexpr GLenum GL_R16F = 0x822D;
constexpr GLenum GL_R32F = 0x822E;
constexpr GLenum GL_RG16F = 0x822F;
constexpr GLenum GL_RG32F = 0x8230;
constexpr GLenum GL_RGBA8 = 0x8058;
// Takes 16 bytes per texel, twice as much as GL_RGBA16F: a 1920 by 1080 texture needs about 33 MB
// instead of 17.
constexpr GLenum GL_RGBA32F = 0x8814;
constexpr GLenum GL_RGBA16F = 0x881A;
// glActiveTexture takes this plus the unit, so unit 3 is 0x84C3, while glBindSampler and a
// shader's sampler uniform take the plain number 3.
constexpr GLenum GL_TEXTURE0 = 0x84C0;
constexpr GLenum GL_ARRAY_BUFFER = 0x8892;
constexpr GLenum GL_DYNAMIC_DRAW = 0x88E8;
constexpr GLenum GL_FRAGMENT_SHADER = 0x8B30;
constexpr GLenum GL_VERTEX_SHADER = 0x8B31;
// glCompileShader and glLinkProgram return nothing, so failure is seen only by asking for this
// status or GL_LINK_STATUS; the info log then holds the reason.
constexpr GLenum GL_COMPILE_STATUS = 0x8B81;
constexpr GLenum GL_LINK_STATUS = 0x8B82;
constexpr GLenum GL_FRAMEBUFFER = 0x8D40;
// Any other answer from glCheckFramebufferStatus means that draws and clears into the frame buffer
// fail with an error and change nothing.
constexpr GLenum GL_FRAMEBUFFER_COMPLETE = 0x8CD5;
constexpr GLenum GL_COLOR_ATTACHMENT0 = 0x8CE0;

// Every entry point, as (result, name, parameters). One list declares, defines and resolves them.
#define FX_GL_ENTRY_POINTS(X)                                                                         \
    X(void, glActiveTexture, (GLenum texture))                                                        \
    X(void, glAttachShader, (GLuint program, GLuint shader))                                          \
    X(void, glBindBuffer, (GLenum target, GLuint buffer))                                             \
    X(void, glBindFramebuffer, (GLenum target, GLuint framebuffer))                                   \
    X(void, glBindSampler, (GLuint unit, GLuint sampler))                                             \
    X(void, glBindTexture, (GLenum target, GLuint texture))                                           \
    X(void, glBindVertexArray, (GLuint array))                                                        \
    X(void, glBlendEquation, (GLenum mode))                                                           \
    X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor))                                            \
    X(void, glBlendFuncSeparate, (GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha))    \
    X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))           \
    X(GLenum, glCheckFramebufferStatus, (GLenum target))                                            \
    X(void, glBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data))    \
    X(void, glClear, (GLbitfield mask))                                                               \
    X(void, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))                               \
    X(void, glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a))                        \
    X(void, glCompileShader, (GLuint shader))                                                         \
    X(GLuint, glCreateProgram, ())                                                                    \
    X(GLuint, glCreateShader, (GLenum type))                                                          \
    X(void, glDeleteBuffers, (GLsizei n, const GLuint* buffers))                                      \
    X(void, glDeleteFramebuffers, (GLsizei n, const GLuint* framebuffers))                            \
    X(void, glDeleteProgram, (GLuint program))                                                        \
    X(void, glDeleteSamplers, (GLsizei n, const GLuint* samplers))                                    \
    X(void, glDeleteShader, (GLuint shader))                                                          \
    X(void, glDeleteTextures, (GLsizei n, const GLuint* textures))                                    \
    X(void, glDeleteVertexArrays, (GLsizei n, const GLuint* arrays))                                  \
    X(void, glDisable, (GLenum cap))                                                                  \
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count))                                  \
    X(void, glDrawArraysInstanced, (GLenum mode, GLint first, GLsizei count, GLsizei instances))      \
    X(void, glEnable, (GLenum cap))                                                                   \
    X(void, glEnableVertexAttribArray, (GLuint index))                                                \
    X(void, glFramebufferTexture2D, (GLenum target, GLenum attachment, GLenum texTarget, GLuint texture, \
                                     GLint level))                                                    \
    X(void, glGenBuffers, (GLsizei n, GLuint* buffers))                                               \
    X(void, glGenFramebuffers, (GLsizei n, GLuint* framebuffers))                                     \
    X(void, glGenSamplers, (GLsizei n, GLuint* samplers))                                             \
    X(void, glGenTextures, (GLsizei n, GLuint* textures))                                             \
    X(void, glGenVertexArrays, (GLsizei n, GLuint* arrays))                                           \
    X(GLenum, glGetError, ())                                                                         \
    X(void, glGetIntegerv, (GLenum pname, GLint* data))                                               \
    X(void, glGetProgramInfoLog, (GLuint program, GLsizei size, GLsizei* length, GLchar* log))       \
    X(void, glGetProgramiv, (GLuint program, GLenum pname, GLint* params))                            \
    X(void, glGetShaderInfoLog, (GLuint shader, GLsizei size, GLsizei* length, GLchar* log))         \
    X(void, glGetShaderiv, (GLuint shader, GLenum pname, GLint* params))                              \
    X(const GLubyte*, glGetString, (GLenum name))                                                     \
    X(void, glGetTexParameteriv, (GLenum target, GLenum pname, GLint* params))                        \
    X(GLint, glGetUniformLocation, (GLuint program, const GLchar* name))                              \
    X(void, glLinkProgram, (GLuint program))                                                          \
    X(void, glPixelStorei, (GLenum pname, GLint param))                                               \
    X(void, glSamplerParameteri, (GLuint sampler, GLenum pname, GLint param))                         \
    X(void, glShaderSource, (GLuint shader, GLsizei count, const GLchar* const* text, const GLint* length)) \
    X(void, glTexImage2D, (GLenum target, GLint level, GLint internalFormat, GLsizei width,          \
                           GLsizei height, GLint border, GLenum format, GLenum type, const void* data)) \
    X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param))                              \
    X(void, glTexSubImage2D, (GLenum target, GLint level, GLint x, GLint y, GLsizei width,           \
                              GLsizei height, GLenum format, GLenum type, const void* data))          \
    X(void, glUniform1f, (GLint location, GLfloat v0))                                                \
    X(void, glUniform1i, (GLint location, GLint v0))                                                  \
    X(void, glUniform1iv, (GLint location, GLsizei count, const GLint* value))                        \
    X(void, glUniform2f, (GLint location, GLfloat v0, GLfloat v1))                                    \
    X(void, glUniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2))                        \
    X(void, glUniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3))            \
    X(void, glUniform4fv, (GLint location, GLsizei count, const GLfloat* value))                      \
    X(void, glUseProgram, (GLuint program))                                                           \
    X(void, glVertexAttribDivisor, (GLuint index, GLuint divisor))                                    \
    X(void, glVertexAttribPointer, (GLuint index, GLint size, GLenum type, GLboolean normalized,      \
                                    GLsizei stride, const void* pointer))                             \
    X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height))

// For glClear this gives the pointer type glClearFn and an extern variable glClear, so calls look
// like ordinary GL calls but go through a pointer that must have been filled first. Being extern,
// each variable needs exactly one definition in some source file.
#define FX_GL_DECLARE(ret, name, params) \
    using name##Fn = ret(FX_GLAPI*) params; \
    extern name##Fn name;
// Nothing checks a row's parameter types against the driver's function, so a wrong type in the
// list compiles and then passes bad arguments.
FX_GL_ENTRY_POINTS(FX_GL_DECLARE)
#undef FX_GL_DECLARE

// Whether the system can draw with the current context, and if not, why.
enum class GlStatus {
    // The state of a fresh GlReadiness, so a record that no check has filled counts as not ready.
    Untried,
    Ready,
    NoContext,          // no GL context current on the calling thread
    NoLibrary,          // not even glGetString can be found
    VersionUnreadable,  // the context's version text makes no sense
    TooOld,             // older than kGlMinMajor.kGlMinMinor
    // glBindSampler and glVertexAttribDivisor, for example, became core only in OpenGL 3.3.
    EntryPointMissing,
};

// The answer of both checks below. FxPlugin::InitGL keeps only ready() for itself and passes the
// whole record to joinCurrentContext when the instance has not joined a context yet.
struct GlReadiness {
    GlStatus status = GlStatus::Untried;
    std::string detail;  // the version text the context gave, or the missing entry point's name
    bool ready() const { return status == GlStatus::Ready; }
};

// One short sentence for the host's log.
std::string glReadinessText(const GlReadiness& readiness);

// Checks the context current on the calling thread. The entry points are resolved, through
// platform::glProcAddress, by the first check that finds them all, and kept for the process; the
// version is the context's own, asked again on every call (a context with instances remembers
// its answer: currentContextReadiness in gl_contexts.h).
GlReadiness loadGl();

// The same check through `resolve`, run every time and kept nowhere; fills the entry points.
using GlResolver = void* (*)(const char* name);
// Writes the same global pointers that all drawing code calls through, so a resolver that returns
// its own functions redirects later GL calls in the whole process, not just those of its caller.
GlReadiness probeGl(GlResolver resolve);

}  // namespace fx
