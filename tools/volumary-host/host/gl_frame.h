// The host's side of a frame, the same on every platform: the frame buffer a host renders
// into, the input texture it hands to the plug-in, and the read-back. They need a current
// context (os/os.h makes one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vhost {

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
// Waits until the GPU has done every frame submitted.
void finishFrames();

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

// A frame of a host without the effect: the input copied into the host's frame buffer as it
// is, through a frame buffer that reads the input texture.
struct InputCopy {
    uint32_t fbo = 0;
    int width = 0;
    int height = 0;
};

bool createInputCopy(InputCopy& copy, const InputTexture& tex);
// Binds `fb`, clears it as beginHostFrame does and copies the input into it.
void copyInputFrame(const InputCopy& copy, const HostFrameBuffer& fb);
void releaseInputCopy(InputCopy& copy);

// What the current context says it is: GL_RENDERER and GL_VERSION.
struct GlIdentity {
    std::string renderer;
    std::string version;
};
GlIdentity glIdentity();

// GPU time of frames, one GL_TIME_ELAPSED query around each, read once they are all done.
struct GpuTimer {
    std::vector<uint32_t> queries;
    size_t used = 0;
};

// False when the current context offers no timer queries; only wall time is then measured.
bool timerQueriesOffered();
// Room for `frames` frames; needs timerQueriesOffered().
void createGpuTimer(GpuTimer& timer, int frames);
void beginGpuFrame(GpuTimer& timer);
void endGpuFrame(GpuTimer& timer);
// The GPU time of the frames timed so far, waiting for them.
double gpuMilliseconds(const GpuTimer& timer);
void releaseGpuTimer(GpuTimer& timer);

}  // namespace vhost
