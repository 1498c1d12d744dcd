// render: hosts an FFGL effect headless and renders it to pictures or video. It behaves as a
// real host: ranges asked first (unless --normalised), an instance with a viewport, beat
// info and time every frame, then de-instantiate and de-initialise. The plug-in's monotonic
// clock runs on virtual time, so the same arguments always give the same frames.
#include "tools/volumary-host/host/session.h"
#include "tools/volumary-host/layout.h"
#include "tools/volumary-host/media/output.h"
#include "tools/volumary-host/media/supersample.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
    bool still = false;            // one frame kept, for a single picture
};

// What the render notices on its way and tells on stderr once it is done.
struct Notes {
    bool blankStill = false;  // the kept frame of a single picture came out fully transparent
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
            pick.still = true;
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

bool fullyTransparent(const std::vector<uint8_t>& rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 0) return false;
    return true;
}

Error renderFrames(Session& s, FFInstanceID instance, const Pass& pass, const FramePick& pick, FrameWriter& writer,
                   Progress& progress, Notes& notes) {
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
            if (pick.still && fullyTransparent(pixels)) notes.blankStill = true;
            if (!writer.add(slot, pixels, error)) return Error::failure(error);
        } else {
            submitFrame();
        }
        progress.step();
    }
    return Error::none();
}

// The name of the choice an option parameter of `instance` holds, which a host shows as its
// element's index; empty when `name` is not an option.
std::string choiceOf(const Session& s, FFInstanceID instance, const std::vector<HostParameter>& params,
                     const char* name) {
    const HostParameter* h = findParameter(params, name);
    if (!h || h->type != fftype::Option) return "";
    const size_t index = static_cast<size_t>(std::atoi(s.lib.display(instance, h->number).c_str()));
    return index < h->options.size() ? h->options[index] : "";
}

// The slice filters `instance` holds, read back as the host shows them.
SliceFilters filtersOf(const Session& s, FFInstanceID instance, const std::vector<HostParameter>& params) {
    const LayoutParameters& p = kLayoutParameters;
    const auto whole = [&](const char* name) {
        const HostParameter* h = findParameter(params, name);
        return h ? std::atoi(s.lib.display(instance, h->number).c_str()) : 0;
    };
    SliceFilters f;
    f.screen = std::atoi(choiceOf(s, instance, params, p.screen).c_str());  // "All" reads as 0, every screen
    f.from = whole(p.sliceFrom);
    f.to = whole(p.sliceTo);
    if (const HostParameter* h = findParameter(params, p.nameFilter)) f.name = s.lib.getText(instance, h->number);
    return f;
}

// Drawing each slice of the layout and selecting none, the effect draws the Whole Frame object
// instead: a render that looks right and is not what was asked, so it is said.
void tellWhenNoSliceIsSelected(const Session& s, FFInstanceID instance, const std::vector<HostParameter>& params,
                               const slices::SliceSet& layout) {
    const LayoutParameters& p = kLayoutParameters;
    if (choiceOf(s, instance, params, p.target) != p.eachSlice ||
        choiceOf(s, instance, params, p.source) != p.advancedOutput)
        return;
    const std::string why = whyNoSliceSelected(layout, filtersOf(s, instance, params));
    if (!why.empty()) report("no slice was selected, so the effect draws the Whole Frame object: " + why);
}

// One instance over the frames: the whole render, or one row of a varied sheet. The first
// pass of a render with a layout says when the layout selects no slice.
Error renderPass(Session& s, const Pass& pass, const FramePick& pick, FrameWriter& writer, Progress& progress,
                 const std::vector<HostParameter>& params, const slices::SliceSet* layout, Notes& notes) {
    // A video starts from its beginning in every pass.
    if (s.feed.video) {
        closeInput(s.feed);
        std::string error;
        if (!openInput(s.o.input, s.o.width, s.o.height, s.o.fps, s.feed, error)) return Error::failure(error);
    }
    Error error;
    FFInstanceID instance = instantiate(s, pass.values, error);
    if (!instance) return error;
    if (layout) tellWhenNoSliceIsSelected(s, instance, params, *layout);
    error = renderFrames(s, instance, pass, pick, writer, progress, notes);
    VirtualTimeScope time(frameNanoseconds(pick.lastFrame + 1, s.o.fps));
    s.lib.deinstantiate(instance);
    return error;
}

bool isSweep(const Options& o) { return o.vary.find('=') != std::string::npos; }

// The passes: one, one per option of --vary, or one per step of a --vary sweep; each carries
// the --set values (and the layout's) so every pass starts from the same instance state.
// What the plug-in's parameters refuse is a mistake of the command line; a layout file that
// does not read as one is one the tool could not use, refused as `slices` refuses it.
Error planPasses(const Options& o, const std::vector<HostParameter>& params, int cells, std::vector<Pass>& passes,
                 slices::SliceSet& layoutSet) {
    Pass base;
    std::string error;
    if (!o.layout.empty()) {
        std::error_code ec;
        const std::filesystem::path layout = std::filesystem::u8path(o.layout);
        if (!resolveLayout(params, std::filesystem::absolute(layout, ec).u8string(), o.normalised, base.values, error))
            return Error::usage(error);
        const Error read = readLayoutFile(o.layout, layoutSet);
        if (read.failed()) return read;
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

Error renderAll(Session& s, OutputKind kind, int cells, const std::vector<Pass>& passes, FrameWriter& writer,
                const std::vector<HostParameter>& params, const slices::SliceSet* layout, Notes& notes) {
    std::vector<FramePick> picks;
    int total = 0;
    for (size_t r = 0; r < passes.size(); ++r) {
        picks.push_back(pickFrames(s.o, kind, cells, static_cast<int>(r), passes[r]));
        total += picks.back().lastFrame + 1;
    }
    Progress progress(total);
    Error error;
    for (size_t r = 0; r < passes.size() && !error.failed(); ++r)
        error = renderPass(s, passes[r], picks[r], writer, progress, params, r == 0 ? layout : nullptr, notes);
    progress.clear();
    if (!error.failed() && InterruptWatch::interrupted()) return Error::interrupted("interrupted; nothing was written");
    return error;
}

// An intro that starts from nothing: a still kept at its very start is blank.
void tellOfBlankStill(const Options& o, const std::vector<HostParameter>& params, const Pass& pass) {
    const HostParameter* intro = findParameter(params, kIntro.parameter);
    if (!intro || intro->type != fftype::Option) return;
    for (size_t j = 0; j < intro->options.size() && j < intro->optionValues.size(); ++j)
        for (const ParamValue& v : pass.values)
            if (v.number == intro->number && intro->options[j] == kIntro.none && v.value == intro->optionValues[j])
                return;
    report("the kept frame is fully transparent: at frame " + std::to_string(o.frame >= 0 ? o.frame : o.frames - 1) +
           " the \"" + intro->name + "\" has only just begun; add --set " + intro->name + "=" + kIntro.none +
           ", or keep a later frame with --frames or --frame");
}

// MP4 frames are H.264 in yuv420p, whose sizes are even.
void tellOfPaddedVideo(const Options& o, OutputKind kind) {
    if (kind != OutputKind::Mp4 || (o.width % 2 == 0 && o.height % 2 == 0)) return;
    report("an MP4 takes even sizes: the video is " + std::to_string(o.width + o.width % 2) + "x" +
           std::to_string(o.height + o.height % 2) + ", the frames of " + std::to_string(o.width) + "x" +
           std::to_string(o.height) + " padded at the right and bottom");
}

// Everything after the plug-in initialised; the caller releases the session and the module.
// The GL context comes before the input, so a size beyond OpenGL's reach is refused before
// anything of that size is made. The session renders at `asked`'s size times its
// supersampling; the output gets `asked`'s.
Error renderSession(Session& s, const Options& asked, OutputKind kind) {
    const Options& o = s.o;
    std::string message;
    const std::vector<HostParameter> params = listHostParameters(s.lib, !o.normalised);
    const int cells = sheetCells(o);
    std::vector<Pass> passes;
    slices::SliceSet layout;
    Error error = planPasses(o, params, cells, passes, layout);
    if (error.failed()) return error;
    s.supportsTime = s.lib.capability(ffcap::SetTime) == 1;
    // Drawing each slice without a preset file, the plug-in looks for the host's layout itself.
    for (const ParamValue& v : passes.front().values)
        s.settle = s.settle || (params[v.number].type == fftype::File && !v.text.empty()) ||
                   choosesEachSlice(params[v.number], v);

    error = openSessionGl(s);
    if (error.failed()) return error;
    if (!openInput(o.input, o.width, o.height, o.fps, s.feed, message)) return Error::failure(message);
    if (!s.feed.missingLetters.empty())
        report("the font has no letters for \"" + s.feed.missingLetters + "\"; they are drawn as boxes");
    std::string madeFolder;
    std::unique_ptr<FrameWriter> writer =
        filterDownInto(openFrameWriter(planOutput(asked, kind, cells, passes), message, madeFolder),
                       asked.supersample, asked.width, asked.height);
    if (!writer) return Error::failure(message);
    if (!madeFolder.empty()) report("made the folder " + madeFolder + " for the output");
    tellOfPaddedVideo(asked, kind);

    ignoreBrokenPipes();
    const InterruptWatch watch;
    Notes notes;
    error = renderAll(s, kind, cells, passes, *writer, params, o.layout.empty() ? nullptr : &layout, notes);
    if (error.failed()) {
        writer->abandon();
        return error;
    }
    if (!writer->finish(message)) return Error::failure(message);
    if (notes.blankStill) tellOfBlankStill(o, params, passes.front());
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
