/*
 * Wraps GL objects in small records that make, fill and delete them, and sets the draw state
 * around a frame. Each create or build releases what the record held first, so a record can be
 * made again without leaking, and checks GL's answer where it can fail. The helpers unbind by
 * binding 0, not by restoring the earlier binding, so callers must bind again whatever they still
 * need. GlStateGuard brackets a frame: it reads the viewport at the start and sets the fixed state
 * at the end. The entry points must be resolved and the owning context current throughout.
 */
#include "framework/gl_toolkit.h"

#include <cstring>

namespace fx {

namespace {

constexpr GLsizei kInfoLogBytes = 4096;

// Format and type for a texture specified without data, by internal format. Zero means the
// caller's value stands.
struct NoDataFormat {
    GLenum internal, format, type;
};
// With GL_R8 and a caller's GL_RGBA and GL_UNSIGNED_BYTE, the format becomes GL_RED and the type
// stays. An internal format without a row keeps both of the caller's values.
constexpr NoDataFormat kNoDataFormats[] = {
    {GL_R8, GL_RED, 0},           {GL_R16F, GL_RED, GL_FLOAT},    {GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG8, GL_RG, 0},           {GL_RG16F, GL_RG, GL_FLOAT},    {GL_RG32F, GL_RG, GL_FLOAT},
    {GL_RGBA16F, 0, GL_FLOAT},    {GL_RGBA32F, 0, GL_FLOAT},
};

void noDataFormat(GLenum internal, GLenum& format, GLenum& type) {
    for (const NoDataFormat& row : kNoDataFormats) {
        if (row.internal != internal) continue;
        if (row.format) format = row.format;
        if (row.type) type = row.type;
        return;
    }
}

// Appends `tag` and the driver's text (at most kInfoLogBytes - 1 bytes).
template <typename GetLog>
void appendInfoLog(std::string* log, const char* tag, GLuint object, GetLog getLog) {
    if (!log) return;
    char text[kInfoLogBytes];
    GLsizei length = 0;
    getLog(object, kInfoLogBytes - 1, &length, text);
    // The length comes from the driver and indexes `text` below, so it is held to 0..kInfoLogBytes
    // - 1.
    if (length < 0) length = 0;
    if (length > kInfoLogBytes - 1) length = kInfoLogBytes - 1;
    text[length] = '\0';
    *log += tag;
    *log += text;
}

// Answers a shader the caller must delete, or 0. When GL cannot even make the shader object,
// nothing is added to the log.
GLuint compileStage(GLenum type, const char* source, const char* tag, std::string* log) {
    GLuint shader = glCreateShader(type);
    if (!shader) return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    // Starts at 0 so that a query that writes nothing counts as a failed compile.
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    appendInfoLog(log, tag, shader, glGetShaderInfoLog);
    glDeleteShader(shader);
    return 0;
}

}  // namespace

void drainGlErrors() {
    // The bound keeps this from spinning when glGetError goes on reporting errors, as it may
    // without a usable context.
    for (int i = 0; i < kMaxDrainedErrors; ++i)
        if (glGetError() == GL_NO_ERROR) return;
}

bool GlProgram::build(const char* vertexSource, const char* fragmentSource, std::string* log) {
    release();
    GLuint vs = compileStage(GL_VERTEX_SHADER, vertexSource, "[vs] ", log);
    if (!vs) return false;
    GLuint fs = compileStage(GL_FRAGMENT_SHADER, fragmentSource, "[fs] ", log);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    GLuint linked = glCreateProgram();
    glAttachShader(linked, vs);
    glAttachShader(linked, fs);
    glLinkProgram(linked);
    // Attached shaders are only marked for deletion here; GL frees them when the program goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(linked, GL_LINK_STATUS, &ok);
    if (ok) {
        program = linked;
        return true;
    }
    appendInfoLog(log, "[link] ", linked, glGetProgramInfoLog);
    glDeleteProgram(linked);
    return false;
}

void GlProgram::release() {
    if (program && !shared) glDeleteProgram(program);
    program = 0;
    // Locations belong to the program just dropped and could point at other uniforms in the next
    // one.
    uniformCache.clear();
    shared = false;
}

GLint GlProgram::uniform(const char* name) {
    const size_t length = std::strlen(name);
    // Comparing length and bytes avoids building a std::string on each lookup; the length test
    // keeps a name from matching a longer one that starts with it.
    for (const auto& entry : uniformCache)
        if (entry.first.size() == length && std::memcmp(entry.first.data(), name, length) == 0)
            return entry.second;
    GLint location = glGetUniformLocation(program, name);
    uniformCache.emplace_back(std::string(name, length), location);
    return location;
}

bool GlTexture::create(int32_t w, int32_t h, GLenum internal, GLenum filter, GLenum wrap, const void* data,
                       GLenum format, GLenum type) {
    release();
    if (w <= 0 || h <= 0) return false;
    // Errors left by others would otherwise fail this texture.
    drainGlErrors();
    GLuint made = 0;
    glGenTextures(1, &made);
    if (!made) return false;
    glBindTexture(GL_TEXTURE_2D, made);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
    // Only level 0 is ever specified. Without this limit a mipmapping filter would find the
    // texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Rows are read as tightly packed: a 3-texel row of one-byte texels takes 3 bytes, where
    // alignment 4 would step 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!data) noDataFormat(internal, format, type);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, format, type, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    // GL holds an error until it is read, so this one check covers every call since the drain.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &made);
        return false;
    }
    name = made;
    width = w;
    height = h;
    internalFormat = internal;
    return true;
}

void GlTexture::upload(const void* data, GLenum format, GLenum type) {
    if (!name) return;
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, type, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GlTexture::uploadRows(int32_t first, int32_t count, const void* rows, GLenum format, GLenum type) {
    // In a texture 10 rows high, first 8 with count 2 is accepted, while count 3 is ignored,
    // leaving the image as it was.
    if (!name || first < 0 || count <= 0 || first + count > height) return;
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, width, count, format, type, rows);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GlTexture::release() {
    if (name) glDeleteTextures(1, &name);
    *this = GlTexture{};
}

bool GlRenderTarget::create(int32_t w, int32_t h, GLenum internal) {
    release();
    // The format and type are only starting values: with null data, create swaps in those the
    // internal format needs.
    if (!texture.create(w, h, internal, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr, GL_RGBA, GL_UNSIGNED_BYTE))
        return false;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.name, 0);
    // The fbo test comes first because with name 0 the status would be that of the default frame
    // buffer, which may well be complete.
    const bool complete = fbo && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) release();
    return complete;
}

void GlRenderTarget::release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    fbo = 0;
    texture.release();
}

void GlInstanceBuffer::create(std::initializer_list<int> componentCounts, GLuint divisor) {
    create(componentCounts.begin(), componentCounts.size(), divisor);
}

void GlInstanceBuffer::create(const int* componentCounts, size_t attributes, GLuint divisor) {
    release();
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    // Summed ahead of the attribute loop, as every pointer needs the full stride; the sum starts
    // from the 0 that release() left. Counts {2, 4} give 6 floats, a stride of 24 bytes and
    // offsets 0 and 8.
    for (size_t i = 0; i < attributes; ++i) floatsPerInstance += componentCounts[i];
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const GLsizei stride = floatsPerInstance * static_cast<GLsizei>(sizeof(float));
    GLuint index = 0;
    size_t offset = 0;
    for (size_t i = 0; i < attributes; ++i) {
        const int n = componentCounts[i];
        glEnableVertexAttribArray(index);
        // Records the buffer bound now in the vertex array, so later uploads can resize that
        // buffer without setting the attributes up again.
        glVertexAttribPointer(index, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
        glVertexAttribDivisor(index, divisor);
        offset += static_cast<size_t>(n) * sizeof(float);
        ++index;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    count = 0;
    capacityBytes = 0;
}

void GlInstanceBuffer::upload(const float* data, int32_t instances) {
    if (!vbo) return;
    const int64_t bytes = int64_t{floatsPerInstance} * instances * int64_t{sizeof(float)};
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // Storage is replaced only when too small. At 6 floats per instance, 10 instances allocate 240
    // bytes; a later 4 overwrite the first 96, and `count` keeps the stale rest from being drawn.
    // Zero instances upload nothing.
    if (capacityBytes < bytes) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_DYNAMIC_DRAW);
        capacityBytes = bytes;
    } else if (bytes > 0) {
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    count = instances;
}

void GlInstanceBuffer::release() {
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    *this = GlInstanceBuffer{};
}

void ensureVertexArray(GLuint& vao) {
    if (!vao) glGenVertexArrays(1, &vao);
}

void releaseVertexArray(GLuint& vao) {
    if (vao) glDeleteVertexArrays(1, &vao);
    vao = 0;
}

void drawFullscreen(GLuint vao) {
    // The core profile refuses to draw without a vertex array, so `vao` must already be generated
    // even though no buffer is set up here.
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

void bindTexture(int unit, GLuint name) {
    // The unit stays active afterwards, so texture calls that follow act on it.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, name);
}

void bindHostTexture(int unit, GLuint name) {
    bindTexture(unit, 0);
    glBindTexture(GL_TEXTURE_2D, name);
}

bool GlSampler::create() {
    release();
    drainGlErrors();
    glGenSamplers(1, &name);
    if (!name) return false;
    // A sampler's bias is 0 and its anisotropy 1 from the start; a filter without mipmaps reads
    // the base level alone.
    glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(GL_LINEAR));
    glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(GL_LINEAR));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_S, static_cast<GLint>(GL_CLAMP_TO_EDGE));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_T, static_cast<GLint>(GL_CLAMP_TO_EDGE));
    if (glGetError() == GL_NO_ERROR) return true;
    release();
    return false;
}

void GlSampler::release() {
    if (name) glDeleteSamplers(1, &name);
    name = 0;
}

void setFixedDrawState() {
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // One and zero make the source replace the destination, should blending be enabled again
    // without new factors.
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // A sampler object overrides the texture's own filter and wrap settings, so one left bound
    // would change how later draws read that unit.
    for (int unit = 0; unit < kTextureUnits; ++unit) glBindSampler(static_cast<GLuint>(unit), 0);
}

InputBaseLevel::InputBaseLevel(int textureUnit, GLuint texture) : unit(textureUnit), name(texture) {
    bindHostTexture(unit, name);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &hostLevel);
    // Written only when it differs, so a texture already at level 0 is not modified, and the
    // destructor then has nothing to undo.
    if (hostLevel != 0) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
}

InputBaseLevel::~InputBaseLevel() {
    if (hostLevel == 0) return;
    // Bound again because the unit may hold another texture by now. Since this leaves the texture
    // bound, the object should end before a GlStateGuard of the same frame does, which means
    // declaring it after the guard.
    bindTexture(unit, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, hostLevel);
}

// Make the guard before the frame sets its own viewport, or that one is what gets restored. The
// frame buffer is the caller's value, not queried.
GlStateGuard::GlStateGuard(GLuint fbo) : hostFbo(fbo) { glGetIntegerv(GL_VIEWPORT, viewport); }

// Calling this early does not disarm the destructor, which sets everything once more.
void GlStateGuard::restore() {
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (int unit = kTextureUnits - 1; unit >= 0; --unit) bindTexture(unit, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    setFixedDrawState();
    // Clears errors the frame raised, so that the host's next glGetError does not report them as
    // its own.
    drainGlErrors();
}

}  // namespace fx
