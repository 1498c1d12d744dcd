// The test bed's side that talks to EGL and GL through the system libraries.
#include "testing/gl_test_bed.h"
#include "framework/gl_version.h"

// Must stand before the GL header, which declares the functions as callable prototypes only when
// this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

namespace {
// Per thread, so allocations by driver threads stay out of the count while a test measures its
// own.
thread_local bool t_countAllocations = false;
// Atomic because the total is shared by all threads that have counting switched on.
std::atomic<long> g_allocations{0};

// Returns null on failure, which suits the nothrow forms directly; the throwing forms go through
// allocateOrThrow.
void* allocate(std::size_t size, std::size_t alignment) {
    if (t_countAllocations) g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken for running out of memory.
    if (size == 0) size = 1;
    // malloc already aligns this far. The forms without an alignment argument pass 0 and end here
    // too.
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    void* p = nullptr;
    // posix_memalign reports failure by its return value, and its memory is released with free
    // like malloc's.
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    if (void* p = allocate(size, alignment)) return p;
    throw std::bad_alloc();
}
}  // namespace

// Counting needs operator new replaced. The whole family is replaced, every form over
// malloc and free: libraries in the process (LLVM inside Mesa) allocate with one form and
// free with another, and a half-replaced set would pair the sanitizer's new with our free.
void* operator new(std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateOrThrow(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateOrThrow(size, std::size_t(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, std::size_t(a));
}
// One free serves memory from either path of allocate, so the deletes below can ignore size and
// alignment. Deleting null does nothing, because free(null) does nothing.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace gltest {

namespace {

// `failure` is filled on each path that ends without a usable context, and `context` is then
// EGL_NO_CONTEXT.
struct Context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    std::string failure;
};

// Each step needs the one before it, so the first that fails ends the attempt with its reason. On
// success the context is left current on the calling thread.
Context createContext() {
    Context c;
    // Software rendering keeps pixels the same on every machine.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        c.failure = "no eglGetPlatformDisplayEXT";
        return c;
    }
    // The surfaceless platform needs no window system. There is no default framebuffer to draw
    // into, so tests draw into framebuffer objects.
    c.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (c.display == EGL_NO_DISPLAY || !eglInitialize(c.display, &major, &minor)) {
        c.failure = "surfaceless EGL display unavailable";
        return c;
    }
    // EGL starts out bound to OpenGL ES; without this call the attributes below would be applied
    // to an ES context.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        c.failure = "EGL cannot bind desktop OpenGL";
        return c;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, fx::kGlMinMajor, EGL_CONTEXT_MINOR_VERSION, fx::kGlMinMinor,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // No config is needed because the context is never paired with a surface.
    c.context = eglCreateContext(c.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (c.context == EGL_NO_CONTEXT) {
        c.failure = "no OpenGL 4.1 core context";
        return c;
    }
    if (!eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.context)) {
        c.failure = "cannot make the context current";
        // contextCurrent judges by this handle, so it is cleared although the context was created.
        c.context = EGL_NO_CONTEXT;
    }
    return c;
}

// Only for names that yield a single value; one that yields more, such as GL_VIEWPORT, would write
// past `v`.
int getInt(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Rgba8& c) {
    // The casts print the channels as numbers; byte types would print as characters.
    return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

namespace {
// The first call creates the context, and it becomes current on that caller's thread. Later calls
// return the same result, so a failed attempt is not repeated.
const Context& theContext() {
    static const Context c = createContext();
    return c;
}
}  // namespace

// Says whether the main context could be created and made current in the first place; it does not
// ask EGL what is current now. A non-null `why` is overwritten on success as well.
bool contextCurrent(std::string* why) {
    const Context& c = theContext();
    if (why) *why = c.failure;
    return c.context != EGL_NO_CONTEXT;
}

OtherContext::OtherContext() {
    const Context& main = theContext();
    if (main.context == EGL_NO_CONTEXT) return;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, fx::kGlMinMajor, EGL_CONTEXT_MINOR_VERSION, fx::kGlMinMinor,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // The third argument asks for no sharing, so textures, buffers and programs of the main
    // context do not exist in this one. It is not made current here.
    EGLContext made = eglCreateContext(main.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    context = made == EGL_NO_CONTEXT ? nullptr : made;
}

OtherContext::~OtherContext() {
    // EGL puts off destroying a context that is still current, so the main one takes its place
    // first.
    mainCurrent();
    if (context) eglDestroyContext(theContext().display, static_cast<EGLContext>(context));
}

void OtherContext::makeCurrent() {
    eglMakeCurrent(theContext().display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context));
}

void OtherContext::mainCurrent() {
    eglMakeCurrent(theContext().display, EGL_NO_SURFACE, EGL_NO_SURFACE, theContext().context);
}

// Unbinds for the lifetime of the object. The destructor binds the main context, not whichever was
// current before.
NoContextCurrent::NoContextCurrent() {
    eglMakeCurrent(theContext().display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

NoContextCurrent::~NoContextCurrent() {
    eglMakeCurrent(theContext().display, EGL_NO_SURFACE, EGL_NO_SURFACE, theContext().context);
}

// Leaves the new framebuffer bound and the viewport covering it, ready to draw. The pixels are
// undefined until something is drawn or fillTarget is called.
HostTarget createHostTarget(int width, int height) {
    HostTarget t;
    t.width = width;
    t.height = height;
    glGenTextures(1, &t.texture);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    glViewport(0, 0, width, height);
    return t;
}

void releaseHostTarget(HostTarget& t) {
    // Binds framebuffer 0 first so that the target is not in use when it is deleted.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.texture) glDeleteTextures(1, &t.texture);
    t = HostTarget{};
}

// Puts the draw framebuffer, clear colour and scissor switch back, so it can be called between
// other steps without disturbing them. The colour mask is left alone: a channel masked off keeps
// its old value.
void fillTarget(const HostTarget& t, Rgba8 c) {
    GLint previous = getInt(GL_DRAW_FRAMEBUFFER_BINDING);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    // glClear obeys the scissor box, so with the test on only part of the target would be filled.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo);
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

// `pixels` must hold width * height entries. Rows are 4 * width bytes long, so at an unpack
// alignment of 4 or less GL reads them without padding.
unsigned createTexture(int width, int height, const std::vector<Rgba8>& pixels) {
    GLuint name = 0;
    GLint bound = getInt(GL_TEXTURE_BINDING_2D);
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // The default minifying filter expects mipmaps; with this single level the texture would be
    // incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return name;
}

void deleteTexture(unsigned name) {
    if (name) glDeleteTextures(1, &name);
}

// Changes the texture's own parameters and leaves the 2D binding as found. A case sets only what
// it lists, so other parameters keep what an earlier call gave them. False means the driver does
// not offer the sampling asked for.
bool setHostSampling(unsigned texture, HostSampling sampling) {
    GLint bound = getInt(GL_TEXTURE_BINDING_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    bool offered = true;
    switch (sampling) {
        case HostSampling::Linear:
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            break;
        case HostSampling::Nearest:
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            break;
        case HostSampling::MipmapsWithBias:
            // The levels must exist before a mipmap filter is chosen, or the texture would be
            // incomplete.
            glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // A bias of 2 moves the lookup two levels down: drawn at its own size, the texture is
            // read from the level a quarter as wide and high.
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, 2.0f);
            break;
        case HostSampling::BaseLevel1:
            glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // Lookups now treat the half-size level as the full image. Set after the mipmaps are
            // made, because generation starts from the base level.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 1);
            break;
        case HostSampling::Anisotropy16: {
            GLfloat most = 0.0f;
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &most);
            // Where anisotropy is unknown the query raises an error and leaves `most` at 0. The
            // error is taken off here so that a later check does not report it.
            glGetError();
            offered = most >= 2.0f;
            if (!offered) break;
            glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, most < 16.0f ? most : 16.0f);
            break;
        }
        case HostSampling::Repeat:
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            // The axes wrap differently: coordinate 1.25 reads 0.25 across but 0.75 up.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
            break;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return offered;
}

int baseLevel(unsigned texture) {
    GLint bound = getInt(GL_TEXTURE_BINDING_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // No real level is negative, so -1 coming back means the query failed.
    GLint level = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &level);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return level;
}

// A deleted program still counts as one while it is in use; it goes once another is made current.
bool isProgram(unsigned name) { return glIsProgram(name) == GL_TRUE; }

std::string shaderStage(unsigned shader) {
    // Stays 0 when `shader` is not a shader, which then reads as "other".
    GLint type = 0;
    glGetShaderiv(shader, GL_SHADER_TYPE, &type);
    return type == GL_VERTEX_SHADER ? "vert" : type == GL_FRAGMENT_SHADER ? "frag" : "other";
}

void setViewport(int x, int y, int width, int height) { glViewport(x, y, width, height); }

std::array<int, 2> maxViewportSize() {
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    return {dims[0], dims[1]};
}

// Leaves unit 0 active and the texture bound; nothing is put back.
void bindOnUnit0(unsigned name) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
}

unsigned create3dTexture() {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &previous);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_3D, name);
    const uint8_t texel[4] = {255, 255, 255, 255};
    // At 1x1x1 the single level is the whole mipmap chain, so the texture is complete under the
    // default filters.
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glBindTexture(GL_TEXTURE_3D, static_cast<GLuint>(previous));
    return name;
}

// The first row returned is the bottom one, as GL counts from the lower left. Both the read
// framebuffer and the pack alignment are put back.
std::vector<Rgba8> readPixels(unsigned fbo, int width, int height) {
    std::vector<Rgba8> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    GLint previous = getInt(GL_READ_FRAMEBUFFER_BINDING);
    GLint pack = getInt(GL_PACK_ALIGNMENT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // Keeps rows tight to match the vector: at alignment 8, a row of 3 pixels would take 16 bytes
    // instead of 12 and the read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return pixels;
}

Rgba8 readPixel(unsigned fbo, int x, int y) {
    Rgba8 p;
    GLint previous = getInt(GL_READ_FRAMEBUFFER_BINDING);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return p;
}

// Compares each field that readState fills. A new field has to be added in both places, and in the
// printer, or a difference in it goes unseen.
bool GlState::operator==(const GlState& o) const {
    return program == o.program && vertexArray == o.vertexArray && arrayBuffer == o.arrayBuffer &&
           activeTexture == o.activeTexture && textures == o.textures && drawFbo == o.drawFbo &&
           readFbo == o.readFbo && viewport == o.viewport && blend == o.blend && scissor == o.scissor &&
           depth == o.depth && cull == o.cull && blendEquationRgb == o.blendEquationRgb &&
           blendEquationAlpha == o.blendEquationAlpha && blendSrcRgb == o.blendSrcRgb &&
           blendDstRgb == o.blendDstRgb && blendSrcAlpha == o.blendSrcAlpha && blendDstAlpha == o.blendDstAlpha &&
           colorMask == o.colorMask && unpackAlignment == o.unpackAlignment;
}

// Enum values are printed in hex, as GL headers list them. The hex setting sticks to the stream,
// so std::dec must follow before the next plain number.
std::ostream& operator<<(std::ostream& os, const GlState& s) {
    os << "{program " << s.program << ", vao " << s.vertexArray << ", buffer " << s.arrayBuffer
       << ", active unit 0x" << std::hex << s.activeTexture << std::dec << ", textures";
    for (int t : s.textures) os << " " << t;
    os << ", fbo draw " << s.drawFbo << " read " << s.readFbo << ", viewport " << s.viewport[0] << " "
       << s.viewport[1] << " " << s.viewport[2] << " " << s.viewport[3] << ", blend " << s.blend << " eq 0x"
       << std::hex << s.blendEquationRgb << "/0x" << s.blendEquationAlpha << " func 0x" << s.blendSrcRgb << " 0x"
       << s.blendDstRgb << " 0x" << s.blendSrcAlpha << " 0x" << s.blendDstAlpha << std::dec << ", scissor "
       << s.scissor << ", depth " << s.depth << ", cull " << s.cull << ", mask " << s.colorMask[0]
       << s.colorMask[1] << s.colorMask[2] << s.colorMask[3] << ", unpack " << s.unpackAlignment << "}";
    return os;
}

GlState readState() {
    GlState s;
    s.program = getInt(GL_CURRENT_PROGRAM);
    // The active unit is read before the loop below, which changes it and needs it afterwards to
    // restore it. Besides that, taking the snapshot changes no state.
    s.vertexArray = getInt(GL_VERTEX_ARRAY_BINDING);
    s.arrayBuffer = getInt(GL_ARRAY_BUFFER_BINDING);
    s.activeTexture = getInt(GL_ACTIVE_TEXTURE);
    for (int unit = 0; unit < 8; ++unit) {
        // A texture binding belongs to its unit and can only be queried for the active one.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        s.textures[static_cast<size_t>(unit)] = getInt(GL_TEXTURE_BINDING_2D);
    }
    glActiveTexture(static_cast<GLenum>(s.activeTexture));
    s.drawFbo = getInt(GL_DRAW_FRAMEBUFFER_BINDING);
    s.readFbo = getInt(GL_READ_FRAMEBUFFER_BINDING);
    // Four values come back, so getInt cannot be used.
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    s.blend = glIsEnabled(GL_BLEND);
    s.scissor = glIsEnabled(GL_SCISSOR_TEST);
    s.depth = glIsEnabled(GL_DEPTH_TEST);
    s.cull = glIsEnabled(GL_CULL_FACE);
    s.blendEquationRgb = getInt(GL_BLEND_EQUATION_RGB);
    s.blendEquationAlpha = getInt(GL_BLEND_EQUATION_ALPHA);
    s.blendSrcRgb = getInt(GL_BLEND_SRC_RGB);
    s.blendDstRgb = getInt(GL_BLEND_DST_RGB);
    s.blendSrcAlpha = getInt(GL_BLEND_SRC_ALPHA);
    s.blendDstAlpha = getInt(GL_BLEND_DST_ALPHA);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (size_t i = 0; i < 4; ++i) s.colorMask[i] = mask[i] != 0;
    s.unpackAlignment = getInt(GL_UNPACK_ALIGNMENT);
    return s;
}

// Builds the expected snapshot by hand, with no GL call, to compare with readState. Apart from the
// framebuffer and viewport, the values set here are GL's initial ones; fields not set keep
// GlState's defaults.
GlState guardedState(unsigned hostFbo, std::array<int, 4> viewport) {
    GlState s;
    s.activeTexture = GL_TEXTURE0;
    s.drawFbo = s.readFbo = static_cast<int>(hostFbo);
    s.viewport = viewport;
    s.blendEquationRgb = s.blendEquationAlpha = GL_FUNC_ADD;
    s.blendSrcRgb = s.blendSrcAlpha = GL_ONE;
    s.blendDstRgb = s.blendDstAlpha = GL_ZERO;
    s.colorMask = {true, true, true, true};
    s.unpackAlignment = 4;
    return s;
}

// Moves the state readState records away from what guardedState describes, so code that fails to
// set or restore something shows up in a comparison. The objects made here stay bound and belong
// to the caller until releaseDirty.
DirtyObjects dirtyState() {
    DirtyObjects d;
    static const char* const vs = FX_GLSL_VERSION_LINE "void main() { gl_Position = vec4(0.0); }\n";
    static const char* const fs = FX_GLSL_VERSION_LINE "out vec4 o;\nvoid main() { o = vec4(1.0); }\n";
    GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(v, 1, &vs, nullptr);
    glShaderSource(f, 1, &fs, nullptr);
    glCompileShader(v);
    glCompileShader(f);
    d.program = glCreateProgram();
    glAttachShader(d.program, v);
    glAttachShader(d.program, f);
    glLinkProgram(d.program);
    // Attached shaders are only marked here and go away together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    glUseProgram(d.program);
    glGenVertexArrays(1, &d.vertexArray);
    glBindVertexArray(d.vertexArray);
    glGenBuffers(1, &d.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, d.buffer);
    glGenTextures(8, d.textures.data());
    for (GLenum unit = 0; unit < 8; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        // The first bind turns a generated name into a real 2D texture.
        glBindTexture(GL_TEXTURE_2D, d.textures[unit]);
    }
    // Code that assumes unit 0 is active would now bind to the wrong unit.
    glActiveTexture(GL_TEXTURE5);
    glGenFramebuffers(1, &d.fbo);
    // Has no attachment, so it is incomplete and nothing can be drawn into it.
    glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
    glViewport(3, 4, 5, 6);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_SUBTRACT);
    // Four different factors, so mixing up colour with alpha or source with destination changes
    // the snapshot.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    return d;
}

// Adds settings that would each spoil a draw that does not override them: a 3x2 scissor box, both
// faces culled, and depth and stencil tests that always fail. GlState records none of these, so
// they show in the pixels and not in a comparison.
DirtyObjects dirtyHostFrame(const HostTarget& target) {
    DirtyObjects d = dirtyState();
    // dirtyState left its own incomplete framebuffer bound, so the target has to be bound again.
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, target.width, target.height);
    glScissor(0, 0, 3, 2);
    glCullFace(GL_FRONT_AND_BACK);
    glDepthFunc(GL_NEVER);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NEVER, 0, 0xFF);
    glGenSamplers(1, &d.sampler);
    glSamplerParameteri(d.sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(d.sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(d.sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    // A sampler object overrides the filter and wrap settings of whatever texture is on its unit.
    for (GLuint unit = 0; unit < 8; ++unit) glBindSampler(unit, d.sampler);
    return d;
}

// Deletes the objects and resets the settings dirtyHostFrame added. Blending, the scissor, depth
// and cull switches, the colour mask and the unpack alignment are not reset.
void releaseDirty(DirtyObjects& d) {
    // A program in use would outlive its deletion.
    glUseProgram(0);
    glDeleteProgram(d.program);
    for (GLuint unit = 0; unit < 8; ++unit) glBindSampler(unit, 0);
    if (d.sampler) glDeleteSamplers(1, &d.sampler);
    glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glDepthFunc(GL_LESS);
    glCullFace(GL_BACK);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &d.vertexArray);
    glDeleteBuffers(1, &d.buffer);
    // Deleting a bound texture also resets that binding to 0 in the current context.
    glDeleteTextures(8, d.textures.data());
    glDeleteFramebuffers(1, &d.fbo);
    d = DirtyObjects{};
}

// Reading an error also clears it, so a second call does not report the same one again.
unsigned glErrorNow() { return glGetError(); }

// False for a name that was generated but never bound, and for a deleted one.
bool isTexture(unsigned name) { return glIsTexture(name) == GL_TRUE; }

// `width` and `height` must match level 0: GL writes the whole level whatever size is passed, and
// they only size the vector.
std::vector<Rgba8> readTexture(unsigned name, int width, int height) {
    std::vector<Rgba8> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    GLint bound = getInt(GL_TEXTURE_BINDING_2D);
    GLint pack = getInt(GL_PACK_ALIGNMENT);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return pixels;
}

// Counts floats, not bytes. If the range runs past the buffer, GL raises an error and the result
// stays zero.
std::vector<float> readBuffer(unsigned buffer, int count) {
    std::vector<float> floats(static_cast<size_t>(count));
    GLint bound = getInt(GL_ARRAY_BUFFER_BINDING);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(float)), floats.data());
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(bound));
    return floats;
}

VertexAttrib readAttrib(unsigned vao, unsigned index) {
    VertexAttrib a;
    GLint bound = getInt(GL_VERTEX_ARRAY_BINDING);
    // Attribute settings live in the vertex array object, so it must be bound for the queries
    // below.
    glBindVertexArray(vao);
    GLint v = 0;
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &v);
    a.enabled = v != 0;
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &a.type);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &a.divisor);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &a.buffer);
    void* offset = nullptr;
    glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
    // With a buffer attached, the "pointer" GL returns is a byte offset into it.
    a.offset = reinterpret_cast<size_t>(offset);
    glBindVertexArray(static_cast<GLuint>(bound));
    return a;
}

void countAllocations(bool on) {
    // Reset only when counting starts, so the total can still be read after it is switched off.
    // The switch affects the calling thread alone, the total is everyone's.
    if (on) g_allocations = 0;
    t_countAllocations = on;
}

long allocationsCounted() { return g_allocations.load(); }

}  // namespace gltest
