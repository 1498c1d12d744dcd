// The per-frame record the framework hands to the effect. Built on the stack for one frame;
// the effect must not keep it after `render` returns.
#pragma once

#include <cstdint>

namespace fx {

struct FrameContext {
    uint32_t inputTexture = 0;  // GL name of the host's input 0; 0 = none
    struct {
        float u = 1.0f, v = 1.0f;
    } maxUV;                    // share of the input texture that holds the picture
    struct {
        int32_t width = 0, height = 0;
    } inputSize;                // texels of the whole input texture; 0 = not known
    struct {
        int32_t x = 0, y = 0, width = 0, height = 0;
    } viewport;                 // viewport current when the frame call arrived
    uint32_t hostFbo = 0;       // the host's frame buffer
    float dt = 0.0f;            // frame step in seconds, 0..0.1
    double beats = 0.0;         // beat position, 4 beats per bar
    bool restarted = false;     // first frame after InitGL, or after a pause > 0.6 s
};

}  // namespace fx
