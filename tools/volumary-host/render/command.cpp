// render: hosts an FFGL effect headless and renders it to pictures or video. It behaves as a
// real host: ranges asked first (unless --normalised), an instance with a viewport, beat
// info and time every frame, then de-instantiate and de-initialise. The plug-in's monotonic
// clock runs on virtual time, so the same arguments always give the same frames.
#include "tools/volumary-host/render/output.h"
#include "tools/volumary-host/render/session.h"
#include "tools/volumary-host/render/supersample.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

namespace vhost {
namespace {

constexpr int kProgressWidth = 30;
constexpr std::chrono::milliseconds kSettleQuietAfterChange{300};
constexpr std::chrono::milliseconds kSettleQuietUnchanged{1500};
constexpr std::chrono::milliseconds kSettleLimit{5000};
constexpr std::chrono::milliseconds kSettlePause{20};

struct Pass {
    std::vector<ParamValue> values;
    std::string label;
    int stillSlot = -1;  // a sweep's step: only its last frame is kept, in this cell
};

// Which frames the output keeps, and in which of its slots.
struct FramePick {
    std::vector<int> slotOfFrame;  // -1: not kept
    int lastFrame = 0;             // no frame after it is needed
};

FramePick pickFrames(const Options& o, OutputKind kind, int cells, int row, const Pass& pass) {
    FramePick pick;
    pick.slotOfFrame.assign(static_cast<size_t>(o.frames), -1);
    if (pass.stillSlot >= 0) {
        pick.lastFrame = o.frames - 1;
        pick.slotOfFrame[static_cast<size_t>(pick.lastFrame)] = pass.stillSlot;
        return pick;
    }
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
    explicit Progress(int frames) : total(frames), shown(errorsGoToTerminal()) {}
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

// A layout is read by the plug-in's own loader thread, in real time. Frame 0 is rendered
// again until the picture has taken the layout and stayed the same for a while (longer when
// it has not changed at all, as when the layout was already loaded), so the first kept frame
// does not depend on how fast that thread was. Frames at one instant advance no motion.
Error settleLayout(Session& s, FFInstanceID instance) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point stableSince = start;
    bool changed = false;
    std::vector<uint8_t> last, now;
    for (;;) {
        if (!processFrame(s, instance, 0)) return Error::failure("the plug-in failed to render its first frame");
        readFrame(s.fb, now);
        if (!last.empty() && now != last) {
            changed = true;
            stableSince = Clock::now();
        }
        last.swap(now);
        const Clock::duration quiet = Clock::now() - stableSince;
        if (quiet >= (changed ? kSettleQuietAfterChange : kSettleQuietUnchanged) || Clock::now() - start >= kSettleLimit)
            return Error::none();
        std::this_thread::sleep_for(kSettlePause);
    }
}

Error renderFrames(Session& s, FFInstanceID instance, const Pass& pass, const FramePick& pick, FrameWriter& writer,
                   Progress& progress) {
    std::vector<uint8_t> pixels;
    std::string error;
    for (int f = 0; f <= pick.lastFrame; ++f) {
        if (InterruptWatch::interrupted()) return Error::interrupted("interrupted; nothing was written");
        if (f == 0 || s.feed.video) {
            if (!nextInputFrame(s.feed, pixels, error)) return Error::failure(error);
            uploadInput(s.input, pixels.data());
        }
        if (f == 0 && s.settle) {
            const Error settled = settleLayout(s, instance);
            if (settled.failed()) return settled;
        }
        if (f == 1) releasePresses(s.lib, instance, pass.values);
        if (!processFrame(s, instance, f))
            return Error::failure("the plug-in failed to render frame " + std::to_string(f));
        const int slot = pick.slotOfFrame[static_cast<size_t>(f)];
        if (slot >= 0) {
            readFrame(s.fb, pixels);
            if (!writer.add(slot, pixels, error)) return Error::failure(error);
        } else {
            submitFrame();
        }
        progress.step();
    }
    return Error::none();
}

// One instance over the frames: the whole render, or one row of a varied sheet.
Error renderPass(Session& s, const Pass& pass, const FramePick& pick, FrameWriter& writer, Progress& progress) {
    // A video starts from its beginning in every pass.
    if (s.feed.video) {
        closeInput(s.feed);
        std::string error;
        if (!openInput(s.o.input, s.o.width, s.o.height, s.o.fps, s.feed, error)) return Error::failure(error);
    }
    Error error;
    FFInstanceID instance = instantiate(s, pass.values, error);
    if (!instance) return error;
    error = renderFrames(s, instance, pass, pick, writer, progress);
    VirtualTimeScope time(frameNanoseconds(pick.lastFrame + 1, s.o.fps));
    s.lib.deinstantiate(instance);
    return error;
}

bool isSweep(const Options& o) { return o.vary.find('=') != std::string::npos; }

// The passes: one, one per option of --vary, or one per step of a --vary sweep; each carries
// the --set values (and the layout's) so every pass starts from the same instance state.
// What the plug-in's parameters refuse is a mistake of the command line; a layout file that
// is not there is one the tool could not read.
Error planPasses(const Options& o, const std::vector<HostParameter>& params, int cells, std::vector<Pass>& passes) {
    Pass base;
    std::string error;
    if (!o.layout.empty()) {
        std::error_code ec;
        const std::filesystem::path layout = std::filesystem::u8path(o.layout);
        if (!resolveLayout(params, std::filesystem::absolute(layout, ec).u8string(), o.normalised, base.values, error))
            return Error::usage(error);
        if (!std::filesystem::is_regular_file(layout, ec))
            return Error::failure("cannot read the layout " + o.layout + "; give an Advanced Output .xml file");
    }
    for (const Setting& s : o.settings)
        if (!resolveSetting(params, s.name, s.hasValue ? &s.value : nullptr, o.normalised, base.values, error))
            return Error::usage(error);
    if (o.vary.empty()) {
        passes.push_back(base);
        return Error::none();
    }
    if (isSweep(o)) {
        std::vector<SweepStep> steps;
        if (!planSweep(params, o.vary, cells, o.normalised, steps, error)) return Error::usage(error);
        for (size_t i = 0; i < steps.size(); ++i) {
            Pass pass = base;
            pass.values.push_back(steps[i].value);
            pass.label = steps[i].label;
            pass.stillSlot = static_cast<int>(i);
            passes.push_back(pass);
        }
        return Error::none();
    }
    const HostParameter* varied = findParameter(params, o.vary);
    if (!varied || varied->type != fftype::Option || varied->options.empty()) {
        std::string names;
        for (const HostParameter& p : params)
            if (p.type == fftype::Option) names += (names.empty() ? "\"" : ", \"") + p.name + "\"";
        return Error::usage("--vary takes an option parameter (" + names + "), or a slider with a range as NAME=LO:HI");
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
    return Error::none();
}

OutputPlan planOutput(const Options& o, OutputKind kind, int cells, const std::vector<Pass>& passes) {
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
    } else if (isSweep(o)) {
        plan.columns = cells;
        plan.rows = 1;
        for (const Pass& p : passes) plan.labels.push_back(p.label);
    } else {
        plan.columns = cells;
        plan.rows = static_cast<int>(passes.size());
        plan.labels.resize(static_cast<size_t>(plan.columns) * plan.rows);
        for (size_t r = 0; r < passes.size(); ++r) plan.labels[r * static_cast<size_t>(cells)] = passes[r].label;
    }
    return plan;
}

Error renderAll(Session& s, OutputKind kind, int cells, const std::vector<Pass>& passes, FrameWriter& writer) {
    std::vector<FramePick> picks;
    int total = 0;
    for (size_t r = 0; r < passes.size(); ++r) {
        picks.push_back(pickFrames(s.o, kind, cells, static_cast<int>(r), passes[r]));
        total += picks.back().lastFrame + 1;
    }
    Progress progress(total);
    Error error;
    for (size_t r = 0; r < passes.size() && !error.failed(); ++r)
        error = renderPass(s, passes[r], picks[r], writer, progress);
    progress.clear();
    if (!error.failed() && InterruptWatch::interrupted()) return Error::interrupted("interrupted; nothing was written");
    return error;
}

// Everything after the plug-in initialised; the caller releases the session and the module.
// The session renders at `asked`'s size times its supersampling; the output gets `asked`'s.
Error renderSession(Session& s, const Options& asked, OutputKind kind) {
    const Options& o = s.o;
    std::string message;
    if (!openInput(o.input, o.width, o.height, o.fps, s.feed, message)) return Error::failure(message);
    const std::vector<HostParameter> params = listHostParameters(s.lib, !o.normalised);
    const int cells = sheetCells(o);
    std::vector<Pass> passes;
    Error error = planPasses(o, params, cells, passes);
    if (error.failed()) return error;
    s.supportsTime = s.lib.capability(ffcap::SetTime) == 1;
    // Drawing each slice without a preset file, the plug-in looks for the host's layout itself.
    for (const ParamValue& v : passes.front().values)
        s.settle = s.settle || (params[v.number].type == fftype::File && !v.text.empty()) ||
                   choosesEachSlice(params[v.number], v);

    error = openSessionGl(s);
    if (error.failed()) return error;
    std::unique_ptr<FrameWriter> writer = filterDownInto(openFrameWriter(planOutput(asked, kind, cells, passes), message),
                                                         asked.supersample, asked.width, asked.height);
    if (!writer) return Error::failure(message);

    ignoreBrokenPipes();
    const InterruptWatch watch;
    error = renderAll(s, kind, cells, passes, *writer);
    if (error.failed()) {
        writer->abandon();
        return error;
    }
    if (!writer->finish(message)) return Error::failure(message);
    std::printf("%s\n", o.output.c_str());
    return Error::none();
}

}  // namespace

Error runRender(const Options& o) {
    OutputKind kind;
    std::string message;
    if (!outputKindFor(o.output, o.sheet, kind, message)) return Error::usage(message);
    if (o.frame >= 0 && kind != OutputKind::Png)
        return Error::usage("--frame picks the frame of a single .png output; name a .png with --output");

    const std::string path = pluginPath(o);
    PluginLibrary lib(path);
    const Error opened = openPlugin(lib, path);
    if (opened.failed()) return opened;
    Options rendered = o;
    rendered.width *= o.supersample;
    rendered.height *= o.supersample;
    Session s(rendered, lib);
    const Error error = renderSession(s, o, kind);
    lib.deinitialise();  // with the GL context still current, as a host does
    closeSession(s);
    return error;
}

}  // namespace vhost
