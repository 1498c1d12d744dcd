// The tool's own OpenGL: a headless 4.1 core context (Linux: EGL, no window, no display
// server; Windows: a hidden window and WGL), the frame buffer a host renders into, and the
// input texture it hands to the plug-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vhost {

struct GlContext {
    void* display = nullptr;  // EGL display; Windows: the hidden window's device context
    void* context = nullptr;
    void* window = nullptr;   // Windows: the hidden window
    int maxTextureSize = 0;
    int maxViewport[2] = {0, 0};
};

// Creates a context and makes it current on the calling thread; false with `error` set
// when no OpenGL 4.1 core context can be had.
bool createGlContext(GlContext& gl, std::string& error);
void releaseGlContext(GlContext& gl);

// The host's frame buffer: one RGBA8 colour texture behind a frame buffer object.
struct HostFrameBuffer {
    uint32_t fbo = 0;
    uint32_t colour = 0;
    int width = 0;
    int height = 0;
};

bool createFrameBuffer(HostFrameBuffer& fb, int width, int height);
void releaseFrameBuffer(HostFrameBuffer& fb);
// Binds it, sets the viewport to all of it and clears it to transparent black.
void beginHostFrame(const HostFrameBuffer& fb);
// Rows top first, RGBA8, as the plug-in left them (premultiplied).
void readFrame(const HostFrameBuffer& fb, std::vector<uint8_t>& rgbaTopFirst);
// Ends a frame that is not read back. Without it the driver may queue every such frame.
void submitFrame();

// The clip the host feeds in: an RGBA8 texture of the given size.
struct InputTexture {
    uint32_t name = 0;
    int width = 0;
    int height = 0;
};

bool createInputTexture(InputTexture& tex, int width, int height);
// `rgbaTopFirst` is width × height premultiplied RGBA8, rows top first.
void uploadInput(const InputTexture& tex, const uint8_t* rgbaTopFirst);
void releaseInputTexture(InputTexture& tex);

}  // namespace vhost
