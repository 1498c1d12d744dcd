// fx::FxPlugin: the reusable base of an effect. It turns a static parameter table into host
// parameters, stores and converts their values, and runs the per-frame pipeline that hands
// a FrameContext to the effect's three operations.
//
// Threads, for one instance. GL requests (InitGL, ProcessOpenGL, DeInitGL, and the time and
// beat that go with frames) come one at a time, with the instance's context current. Parameter
// requests (set, get, display, texts) come one at a time too, but a host may send them from
// another thread, also while a frame runs. So values and colours are atomic, texts are copied
// for a frame under textMutex, and presses are counted atomically; a text answered to the host
// stays valid until the next parameter request of this instance.
#pragma once

#include "ffgl/kit.h"
#include "framework/colour.h"
#include "framework/frame_context.h"
#include "framework/gl_contexts.h"
#include "framework/gl_toolkit.h"
#include "framework/param_spec.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fx {

class FxPlugin : public CFFGLPlugin {
public:
    explicit FxPlugin(const FxPluginConfig& config);
    ~FxPlugin() override;

    // Host-facing frame operations (through the kit).
    FFResult InitGL(const FFGLViewportStruct* viewport) override;
    FFResult DeInitGL() override;

    // Host-facing parameter operations (through the kit).
    char* GetParameterDisplay(FFUInt32 number) override;
    FFResult SetFloatParameter(FFUInt32 number, float value) override;
    FFResult SetTextParameter(FFUInt32 number, const char* text) override;
    float GetFloatParameter(FFUInt32 number) override;
    char* GetTextParameter(FFUInt32 number) override;

    // One frame: the effect's render, or the input copied through when it cannot render.
    FFResult ProcessOpenGL(ProcessOpenGLStruct* frame) override;

    // The texture unit every read of the input uses: the input's sampler is bound there.
    static constexpr int kInputUnit = 0;

    // How this instance builds its programs: shared with the other instances of the context
    // it joined at InitGL.
    ProgramBuilder programBuilder() const { return ProgramBuilder{glContext}; }
    // Tells the host's log why the effect cannot start (one line per failed set-up).
    static void logSetUpFailure(const std::string& why);
    // Clears the bound frame buffer to one colour.
    static void clearFrame(float r, float g, float b, float a);

    // Effect-facing reads, by table row.
    bool consumeEvent(int row);
    // A text row's value into `out`, whose storage is reused.
    void textValue(int row, std::string& out) const;
    Rgba colorRgba(int row) const;
    float value(int row) const { return values[static_cast<size_t>(row)].load(std::memory_order_relaxed); }
    int rowCount() const { return paramCount; }
    // Host parameter number of a row's first (or only) host parameter.
    int firstParamOfRow(int row) const { return rowFirstParam[static_cast<size_t>(row)]; }

protected:
    // The effect's three operations (see the frame pipeline).
    virtual bool initGL() = 0;
    virtual void deinitGL() = 0;
    virtual void render(const FrameContext& frame) = 0;

    // Fills dt, restarted and beats of this frame.
    void tickClocks(FrameContext& frame);
    // The fallback output of a frame: the input copied through, or transparent black.
    void copyInput(const FrameContext& frame);
    // Draws the input over the viewport with every channel scaled by `opacity`.
    void drawCopy(const FrameContext& frame, float opacity);

    GLuint fullscreenVao = 0;  // empty vertex array for full-screen draws
    GlSampler inputSampler;

    struct ParamSlot {
        int32_t row;
        int32_t component;
    };

    const ParamSpec* params;
    int32_t paramCount;
    std::vector<ParamSlot> paramMap;      // by host parameter number
    std::vector<int32_t> rowFirstParam;   // by row
    std::unique_ptr<std::atomic<float>[]> values;  // by row, in the row's own units
    std::unique_ptr<std::atomic<float>[]> colors;  // four per row: hue, saturation, brightness, alpha
    std::vector<std::string> texts;       // by row; changed under textMutex, read by frames under it
    std::unique_ptr<std::atomic<int32_t>[]> eventCounts;  // presses, by row
    std::vector<int32_t> eventSeen;       // press count last consumed, by row
    mutable std::mutex textMutex;
    char displayBuffer[32];

    bool glReady = false;      // entry points loaded and context recent enough
    bool initTried = false;    // the lazy set-up ran since the last InitGL
    bool effectReady = false;  // the effect's initGL succeeded: render may be called
    GlContextId glContext = nullptr;  // the context whose shared programs this instance uses
    GlProgram copyProgram;

    // Frame and beat clocks.
    std::function<double()> clock;
    double lastFrameTime = 0.0;  // monotonic time of the previous frame; 0 = none
    double beats = 0.0;
    float lastBarPhase = 0.0f;   // host bar phase when it last moved
    double bars = 0.0;           // bar wraps counted
    bool hostBeatSeen = false;   // the host's bar phase has moved at least once

private:
    const ParamSlot* slotOf(FFUInt32 number) const;
    void registerRow(int row, int& number);
    void setUpGl(const FrameContext& frame);
    // The fixed draw state, with the input's sampler on kInputUnit.
    void startDraws();
    bool renderEffect(const FrameContext& frame);
};

}  // namespace fx
