// The frame half of fx::FxPlugin: GL set-up and teardown, and the per-frame pipeline that
// always leaves something sensible in the host's frame buffer.
#include "framework/fx_plugin.h"
#include "framework/shaders.h"

#include <string>

namespace fx {

namespace {

// Input 0 of the host's record: its GL name and the share of the texture that holds the picture.
void readInput(const ProcessOpenGLStruct& record, FrameContext& frame) {
    if (record.numInputTextures < 1 || !record.inputTextures || !record.inputTextures[0]) return;
    const FFGLTextureStruct& input = *record.inputTextures[0];
    frame.inputTexture = input.Handle;
    frame.inputSize.width = static_cast<int32_t>(input.HardwareWidth ? input.HardwareWidth : input.Width);
    frame.inputSize.height = static_cast<int32_t>(input.HardwareHeight ? input.HardwareHeight : input.Height);
    if (input.HardwareWidth != 0)
        frame.maxUV.u = static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth);
    if (input.HardwareHeight != 0)
        frame.maxUV.v = static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight);
}

void bindHostTarget(const FrameContext& frame) {
    glBindFramebuffer(GL_FRAMEBUFFER, frame.hostFbo);
    glViewport(frame.viewport.x, frame.viewport.y, frame.viewport.width, frame.viewport.height);
}

}  // namespace

void FxPlugin::logSetUpFailure(const std::string& why) { ffgl::logLine(why); }

void FxPlugin::clearFrame(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

FxPlugin::~FxPlugin() {
    // A host that deletes without DeInitGL: the context's count must still drop.
    if (glContext) leaveContext(glContext);
}

FFResult FxPlugin::InitGL(const FFGLViewportStruct* viewport) {
    CFFGLPlugin::InitGL(viewport);
    const GlReadiness readiness = currentContextReadiness();
    glReady = readiness.ready();
    if (glReady && !glContext) glContext = joinCurrentContext(readiness);
    initTried = false;
    effectReady = false;
    lastFrameTime = 0.0;
    return FF_SUCCESS;
}

FFResult FxPlugin::DeInitGL() {
    if (glReady) {
        try {
            deinitGL();
        } catch (...) {
        }
        copyProgram.release();
        inputSampler.release();
        releaseVertexArray(fullscreenVao);
        drainGlErrors();
    }
    if (glContext) leaveContext(glContext);
    glContext = nullptr;
    initTried = false;
    effectReady = false;
    return FF_SUCCESS;
}

FFResult FxPlugin::ProcessOpenGL(ProcessOpenGLStruct* record) {
    if (!record) return FF_FAIL;
    FrameContext frame;
    readInput(*record, frame);
    if (!frame.inputTexture || !glReady) return FF_FAIL;
    drainGlErrors();

    GlStateGuard guard(record->HostFBO);
    frame.hostFbo = record->HostFBO;
    frame.viewport = {guard.viewport[0], guard.viewport[1], guard.viewport[2], guard.viewport[3]};
    if (frame.viewport.width < 1 || frame.viewport.height < 1) return FF_FAIL;

    tickClocks(frame);
    if (!initTried) setUpGl(frame);
    InputBaseLevel inputLevel(kInputUnit, frame.inputTexture);
    startDraws();
    if (effectReady) {
        const bool rendered = renderEffect(frame);
        bindHostTarget(frame);
        if (!rendered) copyInput(frame);
    } else {
        copyInput(frame);
    }
    return FF_SUCCESS;
}

// Once per InitGL; a failed set-up is not retried until the host re-creates the GL resources.
void FxPlugin::setUpGl(const FrameContext& frame) {
    initTried = true;
    bool ready = false;
    try {
        ensureVertexArray(fullscreenVao);
        if (programBuilder().build(copyProgram, "copy", kCopyFs) && fullscreenVao && inputSampler.create()) ready = initGL();
    } catch (...) {
        ready = false;
    }
    effectReady = ready;
    if (!ready) {
        try {
            deinitGL();
        } catch (...) {
        }
    }
    bindHostTarget(frame);
}

bool FxPlugin::renderEffect(const FrameContext& frame) {
    try {
        render(frame);
        return true;
    } catch (...) {
        return false;
    }
}

void FxPlugin::startDraws() {
    setFixedDrawState();
    glBindSampler(kInputUnit, inputSampler.name);
}

void FxPlugin::copyInput(const FrameContext& frame) {
    // A render that threw may have left writes masked or tested away; the copy must land whole.
    startDraws();
    if (frame.inputTexture && copyProgram.program)
        drawCopy(frame, 1.0f);
    else
        clearFrame(0.0f, 0.0f, 0.0f, 0.0f);
}

void FxPlugin::drawCopy(const FrameContext& frame, float opacity) {
    if (!frame.inputTexture || !copyProgram.program) return;
    glUseProgram(copyProgram.program);
    bindHostTexture(kInputUnit, frame.inputTexture);
    glUniform1i(copyProgram.uniform("uTex"), kInputUnit);
    glUniform2f(copyProgram.uniform("uMaxUV"), frame.maxUV.u, frame.maxUV.v);
    glUniform1f(copyProgram.uniform("uOp"), opacity);
    drawFullscreen(fullscreenVao);
}

}  // namespace fx
