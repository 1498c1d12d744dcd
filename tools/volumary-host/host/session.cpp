/*
 * Carries a plug-in from a loaded library to processed frames. The library is checked and
 * initialised first, then the OpenGL context and its buffers are made, then an instance is created
 * and given its values, and frames are processed on it one at a time. The context, buffers and
 * input live in the Session that these steps pass along, while instances belong to the caller. A
 * separate signal watch only raises a flag, which the code running the frames has to poll.
 */
#include "tools/volumary-host/host/session.h"

#include "volumary_version.h"

#include <algorithm>
#include <cmath>
#include <csignal>

namespace vhost {
namespace {

constexpr int kBeatsPerBar = 4;
constexpr const char* kHostName = "volumary-host";

// A volatile sig_atomic_t is the kind of object a signal handler may portably write, so the
// handler does nothing beyond setting it.
volatile std::sig_atomic_t gInterrupted = 0;
void onInterrupt(int) { gInterrupted = 1; }

// Stops at the first refused value. Those before it have already reached the instance, so the
// caller should discard it, as `instantiate` does.
Error sendValues(const PluginLibrary& lib, FFInstanceID instance, const std::vector<ParamValue>& values) {
    for (const ParamValue& v : values) {
        const bool ok =
            v.isText ? lib.setText(instance, v.number, v.text.c_str()) : lib.setFloat(instance, v.number, v.value);
        if (!ok) return Error::failure("the plug-in refused the value for \"" + lib.parameterName(v.number) + "\"");
    }
    return Error::none();
}

void sendFrameTiming(const Session& s, FFInstanceID instance, int frame) {
    const double seconds = frame / s.o.fps;
    if (s.o.beat) {
        const double bars = seconds * s.o.bpm / 60.0 / kBeatsPerBar;
        // Only the fraction is sent, the position within the current bar from 0 up to 1. At 120
        // bpm, 2.5 seconds are 5 beats or 1.25 bars, so 0.25 goes out.
        SetBeatinfoStruct beat{static_cast<float>(s.o.bpm), static_cast<float>(bars - std::floor(bars))};
        s.lib.call(ffcode::SetBeatInfo, &beat, instance);
    }
    if (s.supportsTime) s.lib.call(ffcode::SetTime, &seconds, instance);
}

}  // namespace

std::string pluginPath(const Options& o) { return o.plugin.empty() ? pluginNextToExecutable() : o.plugin; }

Error openPlugin(const PluginLibrary& lib, const std::string& path) {
    if (!lib.valid()) return Error::failure(lib.error() + "; give an FFGL 2.x effect library with --plugin");
    const PluginInfoStruct* info = lib.info();
    if (!info || PluginLibrary::failed(lib.call(ffcode::GetInfo, 0u)))
        return Error::failure(path +
                              " does not describe itself as an FFGL plug-in; give an FFGL 2.x effect with --plugin");
    if (info->APIMajorVersion < 2)
        return Error::failure(path + " is an FFGL " + std::to_string(info->APIMajorVersion) +
                              ".x plug-in; the tool hosts FFGL 2.x");
    if (info->PluginType != FF_EFFECT)
        return Error::failure(path + " is not an effect (FFGL type " + std::to_string(info->PluginType) +
                              "); the tool hosts effects");
    // Initialising comes after all the checks, so a library refused by them needs no
    // deinitialising.
    if (!lib.initialise())
        return Error::failure(path + " failed to initialise; check that it is a working FFGL 2.x effect");
    if (!attachVirtualClock(lib.nativeHandle()))
        report("cannot give " + path + " the virtual clock; it renders in real time");
    return Error::none();
}

Error openSessionGl(Session& s) {
    std::string error;
    if (!createGlContext(s.gl, error)) return Error::failure(error + "; " + kGlContextHint);
    // The smallest of the three limits applies to both sides, because a frame has to fit as a
    // texture and as a viewport. With textures up to 16384 and a viewport of 32768 by 8192, the
    // limit is 8192.
    const int limit = std::min({s.gl.maxTextureSize, s.gl.maxViewport[0], s.gl.maxViewport[1]});
    const std::string size = std::to_string(s.o.width) + "x" + std::to_string(s.o.height);
    if (s.o.width > limit || s.o.height > limit)
        return Error::usage("--size " + size + " is beyond this OpenGL's limit of " + std::to_string(limit) +
                            " pixels a side");
    if (!createFrameBuffer(s.fb, s.o.width, s.o.height) || !createInputTexture(s.input, s.o.width, s.o.height))
        return Error::failure("cannot make " + size + " frames in OpenGL; try a smaller --size");
    return Error::none();
}

void closeSession(Session& s) {
    closeInput(s.feed);
    releaseInputTexture(s.input);
    releaseFrameBuffer(s.fb);
    // The context goes last, since the texture and frame buffer released above exist only within
    // it.
    releaseGlContext(s.gl);
}

FFInstanceID instantiate(Session& s, const std::vector<ParamValue>& values, Error& error) {
    // Lives until the function returns, so creation and the sending of values both happen under
    // frame 0's time.
    VirtualTimeScope time(frameNanoseconds(0, s.o.fps));
    const FFGLViewportStruct viewport{0, 0, static_cast<FFGLuint>(s.o.width), static_cast<FFGLuint>(s.o.height)};
    FFInstanceID instance = s.lib.instantiate(viewport);
    if (!instance) {
        error = Error::failure(
            "the plug-in failed to instantiate (it may need OpenGL it cannot find); try `volumary-host info`");
        return nullptr;
    }
    SetHostinfoStruct host{kHostName, VOLUMARY_VERSION};
    s.lib.call(ffcode::SetHostInfo, &host, instance);
    error = sendValues(s.lib, instance, values);
    if (error.failed()) {
        // The caller gets either a usable instance to deinstantiate later or null with nothing
        // left to release.
        s.lib.deinstantiate(instance);
        return nullptr;
    }
    return instance;
}

void releasePresses(const PluginLibrary& lib, FFInstanceID instance, const std::vector<ParamValue>& values) {
    for (const ParamValue& v : values)
        if (v.press) lib.setFloat(instance, v.number, 0.0f);
}

bool processFrame(Session& s, FFInstanceID instance, int frame) {
    VirtualTimeScope time(frameNanoseconds(frame, s.o.fps));
    sendFrameTiming(s, instance, frame);
    beginHostFrame(s.fb);
    // The size is given twice, as the image's and as the texture's own, because the image fills
    // the whole texture. The structures are locals, so the pointers in them are good only during
    // the call.
    FFGLTextureStruct texture{static_cast<FFUInt32>(s.input.width), static_cast<FFUInt32>(s.input.height),
                              static_cast<FFUInt32>(s.input.width), static_cast<FFUInt32>(s.input.height),
                              s.input.name};
    FFGLTextureStruct* inputs[1] = {&texture};
    // The host's frame buffer is passed along so that a plug-in which binds its own can return to
    // it for the final drawing.
    ProcessOpenGLStruct record{1, inputs, s.fb.fbo};
    return !PluginLibrary::failed(s.lib.call(ffcode::ProcessOpenGL, &record, instance));
}

InterruptWatch::InterruptWatch()
    : previousInt(std::signal(SIGINT, onInterrupt)), previousTerm(std::signal(SIGTERM, onInterrupt)) {}

InterruptWatch::~InterruptWatch() {
    // Puts back the handlers that std::signal returned in the constructor. Nested watches must
    // therefore end in reverse order, or an outdated handler would be restored.
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
}

bool InterruptWatch::interrupted() { return gInterrupted != 0; }

}  // namespace vhost
