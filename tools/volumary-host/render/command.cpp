// render: hosts an FFGL effect headless and renders it to pictures or video. It behaves as a
// real host: ranges asked first (unless --normalised), an instance with a viewport, beat
// info and time every frame, then de-instantiate and de-initialise. The plug-in's monotonic
// clock runs on virtual time, so the same arguments always give the same frames.
#include "framework/gl_version.h"
#include "tools/volumary-host/commands.h"
#include "tools/volumary-host/render/gl_context.h"
#include "tools/volumary-host/plugin_library.h"
#include "tools/volumary-host/render/input.h"
#include "tools/volumary-host/render/options.h"
#include "tools/volumary-host/render/output.h"
#include "tools/volumary-host/render/params.h"
#include "tools/volumary-host/render/virtual_clock.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

namespace vhost {
namespace {

constexpr int kDefaultSheetCells = 12;
constexpr int kProgressWidth = 30;
constexpr int kBeatsPerBar = 4;
constexpr const char* kHostName = "volumary-host";
constexpr const char* kHostVersion = "1.0";
constexpr std::chrono::milliseconds kSettleQuietAfterChange{300};
constexpr std::chrono::milliseconds kSettleQuietUnchanged{1500};
constexpr std::chrono::milliseconds kSettleLimit{5000};
constexpr std::chrono::milliseconds kSettlePause{20};
constexpr int kInterruptedStatus = 130;
#ifdef _WIN32
const std::string kGlNeeded = std::string("; the tool needs a graphics driver with OpenGL ") + fx::kGlMinVersionText;
#else
const std::string kGlNeeded =
    std::string("; the tool needs OpenGL ") + fx::kGlMinVersionText + " through EGL (Mesa's libegl1-mesa / llvmpipe)";
#endif

volatile std::sig_atomic_t gInterrupted = 0;
void onInterrupt(int) { gInterrupted = 1; }

int failWith(const std::string& message, int status = 1) {
    std::fprintf(stderr, "volumary-host: %s\n", message.c_str());
    return status;
}

struct Pass {
    std::vector<ParamValue> values;
    std::string label;
};

// Which frames the output keeps, and in which of its slots.
struct FramePick {
    std::vector<int> slotOfFrame;  // -1: not kept
    int lastFrame = 0;             // no frame after it is needed
};

FramePick pickFrames(const RenderOptions& o, OutputKind kind, int cells, int row) {
    FramePick pick;
    pick.slotOfFrame.assign(static_cast<size_t>(o.frames), -1);
    switch (kind) {
        case OutputKind::Png:
            pick.lastFrame = o.frame >= 0 ? o.frame : o.frames - 1;
            pick.slotOfFrame[static_cast<size_t>(pick.lastFrame)] = 0;
            return pick;
        case OutputKind::Sheet:
            for (int c = 0; c < cells; ++c) {
                const int f = cells == 1 ? o.frames - 1
                                         : static_cast<int>(std::lround(c * (o.frames - 1.0) / (cells - 1.0)));
                pick.slotOfFrame[static_cast<size_t>(f)] = row * cells + c;
                pick.lastFrame = std::max(pick.lastFrame, f);
            }
            return pick;
        default:
            for (int f = 0; f < o.frames; ++f) pick.slotOfFrame[static_cast<size_t>(f)] = f;
            pick.lastFrame = o.frames - 1;
            return pick;
    }
}

class Progress {
public:
    explicit Progress(int frames) : total(frames), shown(isatty(STDERR_FILENO) != 0) {}
    void step() {
        ++done;
        if (!shown) return;
        const int filled = total > 0 ? done * kProgressWidth / total : kProgressWidth;
        if (filled == lastFilled && done != total) return;
        lastFilled = filled;
        std::fprintf(stderr, "\rrendering [%s%s] %d/%d", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(kProgressWidth - filled), '.').c_str(), done, total);
        std::fflush(stderr);
    }
    void clear() {
        if (shown && lastFilled >= 0) std::fprintf(stderr, "\r\033[K");
    }

private:
    int total;
    int done = 0;
    int lastFilled = -1;
    bool shown;
};

// Everything a render holds, made by renderSession and released by closeSession.
struct Session {
    Session(const RenderOptions& options, PluginLibrary& library) : o(options), lib(library) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const RenderOptions& o;
    PluginLibrary& lib;
    GlContext gl;
    HostFrameBuffer fb;
    InputTexture input;
    InputFeed feed;
    bool supportsTime = false;
    bool settle = false;  // a file parameter is set: the plug-in may read it on a thread of its own
};

void closeSession(Session& s) {
    closeInput(s.feed);
    releaseInputTexture(s.input);
    releaseFrameBuffer(s.fb);
    releaseGlContext(s.gl);
}

bool sendValues(const PluginLibrary& lib, FFInstanceID instance, const std::vector<ParamValue>& values,
                std::string& error) {
    for (const ParamValue& v : values) {
        const bool ok = v.isText ? lib.setText(instance, v.number, v.text.c_str())
                                 : lib.setFloat(instance, v.number, v.value);
        if (!ok) {
            error = "the plug-in refused the value for \"" + lib.parameterName(v.number) + "\"";
            return false;
        }
    }
    return true;
}

void releasePresses(const PluginLibrary& lib, FFInstanceID instance, const std::vector<ParamValue>& values) {
    for (const ParamValue& v : values)
        if (v.press) lib.setFloat(instance, v.number, 0.0f);
}

void sendFrameTiming(const Session& s, FFInstanceID instance, int frame) {
    const double seconds = frame / s.o.fps;
    if (s.o.beat) {
        const double bars = seconds * s.o.bpm / 60.0 / kBeatsPerBar;
        SetBeatinfoStruct beat{static_cast<float>(s.o.bpm), static_cast<float>(bars - std::floor(bars))};
        s.lib.call(ffcode::SetBeatInfo, &beat, instance);
    }
    if (s.supportsTime) s.lib.call(ffcode::SetTime, &seconds, instance);
}

// One frame as a host makes it: the frame's virtual time, beat info and time, then process.
bool processFrame(Session& s, FFInstanceID instance, int frame) {
    VirtualTimeScope time(frameNanoseconds(frame, s.o.fps));
    sendFrameTiming(s, instance, frame);
    beginHostFrame(s.fb);
    FFGLTextureStruct texture{static_cast<FFUInt32>(s.input.width), static_cast<FFUInt32>(s.input.height),
                              static_cast<FFUInt32>(s.input.width), static_cast<FFUInt32>(s.input.height),
                              s.input.name};
    FFGLTextureStruct* inputs[1] = {&texture};
    ProcessOpenGLStruct record{1, inputs, s.fb.fbo};
    return !PluginLibrary::failed(s.lib.call(ffcode::ProcessOpenGL, &record, instance));
}

// A layout is read by the plug-in's own loader thread, in real time. Frame 0 is rendered
// again until the picture has taken the layout and stayed the same for a while (longer when
// it has not changed at all, as when the layout was already loaded), so the first kept frame
// does not depend on how fast that thread was. Frames at one instant advance no motion.
// "Each Slice" without a preset file: the plug-in looks for the host's layout by itself.
bool readsLayout(const HostParameter& p, const ParamValue& v) {
    if (p.type != fftype::Option || p.name != "Target") return false;
    for (size_t j = 0; j < p.options.size() && j < p.optionValues.size(); ++j)
        if (p.options[j] == "Each Slice" && p.optionValues[j] == v.value) return true;
    return false;
}

bool settleLayout(Session& s, FFInstanceID instance, std::string& error) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point stableSince = start;
    bool changed = false;
    std::vector<uint8_t> last, now;
    for (;;) {
        if (!processFrame(s, instance, 0)) {
            error = "the plug-in failed to render its first frame";
            return false;
        }
        readFrame(s.fb, now);
        if (!last.empty() && now != last) {
            changed = true;
            stableSince = Clock::now();
        }
        last.swap(now);
        const Clock::duration quiet = Clock::now() - stableSince;
        if (quiet >= (changed ? kSettleQuietAfterChange : kSettleQuietUnchanged) || Clock::now() - start >= kSettleLimit)
            return true;
        std::this_thread::sleep_for(kSettlePause);
    }
}

FFInstanceID instantiate(Session& s, const Pass& pass, std::string& error) {
    VirtualTimeScope time(frameNanoseconds(0, s.o.fps));
    const FFGLViewportStruct viewport{0, 0, static_cast<FFGLuint>(s.o.width), static_cast<FFGLuint>(s.o.height)};
    FFInstanceID instance = s.lib.instantiate(viewport);
    if (!instance) {
        error = "the plug-in failed to instantiate (it may need OpenGL it cannot find); try `volumary-host info`";
        return nullptr;
    }
    SetHostinfoStruct host{kHostName, kHostVersion};
    s.lib.call(ffcode::SetHostInfo, &host, instance);
    if (!sendValues(s.lib, instance, pass.values, error)) {
        s.lib.deinstantiate(instance);
        return nullptr;
    }
    return instance;
}

bool renderFrames(Session& s, FFInstanceID instance, const Pass& pass, const FramePick& pick, FrameWriter& writer,
                  Progress& progress, std::string& error) {
    std::vector<uint8_t> pixels;
    for (int f = 0; f <= pick.lastFrame; ++f) {
        if (gInterrupted) return false;
        if (f == 0 || s.feed.video) {
            if (!nextInputFrame(s.feed, pixels, error)) return false;
            uploadInput(s.input, pixels.data());
        }
        if (f == 0 && s.settle && !settleLayout(s, instance, error)) return false;
        if (f == 1) releasePresses(s.lib, instance, pass.values);
        if (!processFrame(s, instance, f)) {
            error = "the plug-in failed to render frame " + std::to_string(f);
            return false;
        }
        const int slot = pick.slotOfFrame[static_cast<size_t>(f)];
        if (slot >= 0) {
            readFrame(s.fb, pixels);
            if (!writer.add(slot, pixels, error)) return false;
        }
        progress.step();
    }
    return true;
}

// One instance over the frames: the whole render, or one row of a varied sheet.
bool renderPass(Session& s, const Pass& pass, const FramePick& pick, FrameWriter& writer, Progress& progress,
                std::string& error) {
    // A video starts from its beginning in every pass.
    if (s.feed.video) {
        closeInput(s.feed);
        if (!openInput(s.o.input, s.o.width, s.o.height, s.o.fps, s.feed, error)) return false;
    }
    FFInstanceID instance = instantiate(s, pass, error);
    if (!instance) return false;
    const bool ok = renderFrames(s, instance, pass, pick, writer, progress, error);
    VirtualTimeScope time(frameNanoseconds(pick.lastFrame + 1, s.o.fps));
    s.lib.deinstantiate(instance);
    return ok;
}

// The passes: one, or one per option of --vary; each carries the --set values (and the
// layout's) so every pass starts from the same instance state.
bool planPasses(const RenderOptions& o, const std::vector<HostParameter>& params, std::vector<Pass>& passes,
                std::string& error) {
    Pass base;
    if (!o.layout.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(std::filesystem::u8path(o.layout), ec)) {
            error = "cannot read the layout " + o.layout + "; give an Advanced Output .xml file";
            return false;
        }
        const std::string absolute = std::filesystem::absolute(std::filesystem::u8path(o.layout), ec).u8string();
        const std::string target = "Each Slice";
        if (!resolveSetting(params, "Target", &target, o.normalised, base.values, error) ||
            !resolveSetting(params, "Preset File", &absolute, o.normalised, base.values, error)) {
            error = "--layout needs a plug-in with \"Target\" and \"Preset File\": " + error;
            return false;
        }
    }
    for (const Setting& s : o.settings)
        if (!resolveSetting(params, s.name, s.hasValue ? &s.value : nullptr, o.normalised, base.values, error))
            return false;
    if (o.vary.empty()) {
        passes.push_back(base);
        return true;
    }
    const HostParameter* varied = findParameter(params, o.vary);
    if (!varied || varied->type != fftype::Option || varied->options.empty()) {
        std::string names;
        for (const HostParameter& p : params)
            if (p.type == fftype::Option) names += (names.empty() ? "\"" : ", \"") + p.name + "\"";
        error = "--vary takes an option parameter: " + names;
        return false;
    }
    for (size_t j = 0; j < varied->options.size(); ++j) {
        Pass pass = base;
        ParamValue v;
        v.number = varied->number;
        v.value = varied->optionValues[j];
        pass.values.push_back(v);
        pass.label = varied->options[j];
        passes.push_back(pass);
    }
    return true;
}

bool checkPlugin(const PluginLibrary& lib, const std::string& path, std::string& error) {
    const PluginInfoStruct* info = lib.info();
    if (!info || PluginLibrary::failed(lib.call(ffcode::GetInfo, 0u))) {
        error = path + " does not describe itself as an FFGL plug-in; give an FFGL 2.x effect with --plugin";
        return false;
    }
    if (info->APIMajorVersion < 2) {
        error = path + " is an FFGL " + std::to_string(info->APIMajorVersion) + ".x plug-in; render hosts FFGL 2.x";
        return false;
    }
    if (info->PluginType != FF_EFFECT) {
        error = path + " is not an effect (FFGL type " + std::to_string(info->PluginType) + "); render hosts effects";
        return false;
    }
    if (!lib.initialise()) {
        error = path + " failed to initialise; check that it is a working FFGL 2.x effect";
        return false;
    }
    return true;
}

OutputPlan planOutput(const RenderOptions& o, OutputKind kind, int cells, const std::vector<Pass>& passes) {
    OutputPlan plan;
    plan.kind = kind;
    plan.path = o.output;
    plan.width = o.width;
    plan.height = o.height;
    plan.fps = o.fps;
    std::copy_n(o.background, 3, plan.background);
    plan.flatten = o.backgroundGiven;
    if (o.vary.empty()) {
        plan.columns = o.columns > 0 ? o.columns : static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cells))));
        plan.rows = (cells + plan.columns - 1) / plan.columns;
    } else {
        plan.columns = cells;
        plan.rows = static_cast<int>(passes.size());
        for (const Pass& p : passes) plan.rowLabels.push_back(p.label);
    }
    return plan;
}

bool renderAll(Session& s, OutputKind kind, int cells, const std::vector<Pass>& passes, FrameWriter& writer,
               std::string& error) {
    std::vector<FramePick> picks;
    int total = 0;
    for (size_t r = 0; r < passes.size(); ++r) {
        picks.push_back(pickFrames(s.o, kind, cells, static_cast<int>(r)));
        total += picks.back().lastFrame + 1;
    }
    Progress progress(total);
    bool ok = true;
    for (size_t r = 0; r < passes.size() && ok; ++r) ok = renderPass(s, passes[r], picks[r], writer, progress, error);
    progress.clear();
    return ok && !gInterrupted;
}

// Everything after the plug-in initialised; the caller releases the session and the module.
int renderSession(Session& s, OutputKind kind) {
    const RenderOptions& o = s.o;
    std::string error;
    if (!openInput(o.input, o.width, o.height, o.fps, s.feed, error)) return failWith(error);
    const std::vector<HostParameter> params = listHostParameters(s.lib, !o.normalised);
    std::vector<Pass> passes;
    if (!planPasses(o, params, passes, error)) return failWith(error, 2);
    s.supportsTime = s.lib.capability(ffcap::SetTime) == 1;
    for (const ParamValue& v : passes.front().values)
        s.settle = s.settle || (params[v.number].type == fftype::File && !v.text.empty()) ||
                   readsLayout(params[v.number], v);

    if (!createGlContext(s.gl, error))
        return failWith(error + kGlNeeded);
    const int limit = std::min({s.gl.maxTextureSize, s.gl.maxViewport[0], s.gl.maxViewport[1]});
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    if (o.width > limit || o.height > limit)
        return failWith("--size " + size + " is beyond this OpenGL's limit of " + std::to_string(limit) +
                            " pixels a side", 2);
    if (!createFrameBuffer(s.fb, o.width, o.height) || !createInputTexture(s.input, o.width, o.height))
        return failWith("cannot make " + size + " frames in OpenGL; try a smaller --size");

    const int cells = o.cells > 0 ? o.cells : (o.vary.empty() ? std::min(o.frames, kDefaultSheetCells) : 6);
    std::unique_ptr<FrameWriter> writer = openFrameWriter(planOutput(o, kind, cells, passes), error);
    if (!writer) return failWith(error);

#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const auto previousInt = std::signal(SIGINT, onInterrupt);
    const auto previousTerm = std::signal(SIGTERM, onInterrupt);
    bool ok = renderAll(s, kind, cells, passes, *writer, error);
    if (ok)
        ok = writer->finish(error);
    else
        writer->abandon();
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    if (gInterrupted) return failWith("interrupted; nothing was written", kInterruptedStatus);
    if (!ok) return failWith(error);
    std::printf("%s\n", o.output.c_str());
    return 0;
}

int run(const RenderOptions& o) {
    OutputKind kind;
    std::string error;
    if (!outputKindFor(o.output, o.sheet, kind, error)) return failWith(error, 2);
    if (o.frame >= 0 && kind != OutputKind::Png)
        return failWith("--frame picks the frame of a single .png output; name a .png with --output", 2);

    const std::string path = o.plugin.empty() ? pluginNextToExecutable() : o.plugin;
    PluginLibrary lib(path);
    if (!lib.valid()) return failWith(lib.error() + "; give an FFGL 2.x effect library with --plugin");
    if (!checkPlugin(lib, path, error)) return failWith(error);
    if (!attachVirtualClock(lib.nativeHandle()))
        std::fprintf(stderr, "volumary-host: cannot give %s the virtual clock; it renders in real time\n", path.c_str());
    Session s(o, lib);
    const int status = renderSession(s, kind);
    lib.deinitialise();  // with the GL context still current, as a host does
    closeSession(s);
    return status;
}

}  // namespace

int runRender(const Args& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(kRenderUsage, stdout);
            return 0;
        }
    RenderOptions options;
    std::string error;
    if (!parseRenderOptions(args, options, error)) return failWith(error, 2);
    return run(options);
}

}  // namespace vhost
