// bench: how fast the effect renders on this machine's OpenGL. Each case is a fresh instance
// rendered for a few frames of warm-up and then the timed frames, through the same host path
// as `render`; a plain copy of the input through that path is the yardstick. GPU time comes
// from GL_TIME_ELAPSED queries around each frame, wall time from the clock around the run.
#include "tools/volumary-host/json.h"
#include "tools/volumary-host/host/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace vhost {
namespace {

constexpr double kTargetFps = 60.0;

struct CaseSetting {
    const char* name;
    const char* value;
};

struct BenchCase {
    const char* name;
    const char* quality;  // null for the copy
    std::vector<CaseSetting> settings;
};

constexpr const char* kWholeFrame = "whole frame";
constexpr const char* kCopy = "copy";

// The effect's own parameters the cases set; the copy runs no effect. The user's --set may
// not name any of them, since a case would override it.
const BenchCase kCases[] = {
    {kWholeFrame, "Low", {{"Quality", "Low"}}},
    {kWholeFrame, "Medium", {{"Quality", "Medium"}}},
    {kWholeFrame, "High", {{"Quality", "High"}}},
    {"8 x 8 grid",
     "Medium",
     {{"Quality", "Medium"}, {"Target", "Each Slice"}, {"Slices", "Grid"}, {"Grid Columns", "8"}, {"Grid Rows", "8"}}},
    {"depth 0", "Medium", {{"Quality", "Medium"}, {"Depth", "0"}}},
    {kCopy, nullptr, {}},
};
constexpr size_t kCaseCount = sizeof kCases / sizeof kCases[0];

// Set before the user's --set: the intro would time a logo still growing in.
const CaseSetting kBenchBase[] = {{kIntro.parameter, kIntro.none}};

// Renderers that draw on the CPU: their timer queries time the submission, not the drawing.
const char* const kCpuRenderers[] = {"llvmpipe", "softpipe", "SwiftShader", "Software Rasterizer"};

struct BenchRow {
    const BenchCase* bench = nullptr;
    double gpuMs = -1.0;  // per frame; below 0 without timer queries
    double wallMs = 0.0;  // per frame
};

// What the "vs copy" ratios are taken from, and why when not from GPU time.
struct RatioBasis {
    bool gpu = false;
    std::string why;  // empty with GPU time
};

double fps(const BenchRow& r) { return r.wallMs > 0.0 ? 1000.0 / r.wallMs : 0.0; }

bool isCopy(const BenchRow& r) { return r.bench->quality == nullptr; }

const BenchRow& copyRow(const std::vector<BenchRow>& rows) {
    return *std::find_if(rows.begin(), rows.end(), isCopy);
}

std::string cpuRenderer(const std::string& renderer) {
    for (const char* name : kCpuRenderers)
        if (renderer.find(name) != std::string::npos) return name;
    return "";
}

// GPU time when the timer queries see the work: not on a renderer that draws on the CPU, and
// not when they put an effect below the plain copy it runs on top of.
RatioBasis ratioBasis(const GlIdentity& gl, bool timerQueries, const std::vector<BenchRow>& rows) {
    if (!timerQueries) return {false, "this OpenGL offers no timer queries"};
    const std::string cpu = cpuRenderer(gl.renderer);
    if (!cpu.empty()) return {false, cpu + " draws on the CPU, where timer queries miss the work"};
    const BenchRow& copy = copyRow(rows);
    for (const BenchRow& r : rows)
        if (!isCopy(r) && r.gpuMs < copy.gpuMs)
            return {false, "timer queries put \"" + std::string(r.bench->name) +
                               "\" below a plain copy, so they miss work here"};
    return {true, ""};
}

// The case's frame time over the copy's.
double vsCopy(const BenchRow& r, const BenchRow& copy, const RatioBasis& basis) {
    const double base = basis.gpu ? copy.gpuMs : copy.wallMs;
    return base > 0.0 ? (basis.gpu ? r.gpuMs : r.wallMs) / base : 0.0;
}

bool holdsTarget(const BenchRow& r, const RatioBasis& basis) {
    return fps(r) >= kTargetFps && (!basis.gpu || r.gpuMs <= 1000.0 / kTargetFps);
}

Error resolveCase(const std::vector<HostParameter>& params, const std::vector<CaseSetting>& settings,
                  std::vector<ParamValue>& values) {
    std::string error;
    for (const CaseSetting& c : settings) {
        const std::string value = c.value;
        if (!resolveSetting(params, c.name, &value, false, values, error))
            return Error::failure("bench times effects with the parameters of this one: " + error);
    }
    return Error::none();
}

// The first case that sets the parameter `p`, or null.
const BenchCase* caseSetting(const std::vector<HostParameter>& params, const HostParameter* p) {
    for (const BenchCase& c : kCases)
        for (const CaseSetting& s : c.settings)
            if (p && findParameter(params, s.name) == p) return &c;
    return nullptr;
}

// The values of every case: the base, the user's --set, then the case's own.
Error planCases(const Session& s, std::vector<std::vector<ParamValue>>& values) {
    const std::vector<HostParameter> params = listHostParameters(s.lib, !s.o.normalised);
    std::vector<ParamValue> base;
    Error error = resolveCase(params, {std::begin(kBenchBase), std::end(kBenchBase)}, base);
    std::string message;
    for (const Setting& u : s.o.settings) {
        const HostParameter* p = findParameter(params, u.name);
        if (const BenchCase* c = caseSetting(params, p))
            return Error::usage("bench sets \"" + p->name + "\" itself (the \"" + c->name +
                                "\" case, see bench --help); leave it out of --set");
        if (!resolveSetting(params, u.name, u.hasValue ? &u.value : nullptr, s.o.normalised, base, message))
            return Error::usage(message);
    }
    for (const BenchCase& c : kCases) {
        values.push_back(base);
        if (!error.failed()) error = resolveCase(params, c.settings, values.back());
    }
    return error;
}

// Runs `frame` for the warm-up, then times the frames that follow.
template <class Frame>
Error timeFrames(Session& s, bool gpu, Frame frame, BenchRow& row) {
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> pixels;
    std::string message;
    const int frames = s.o.frames;
    GpuTimer timer;
    if (gpu) createGpuTimer(timer, frames);
    Clock::time_point start;
    Error error;
    for (int f = 0; f < kBenchWarmUpFrames + frames && !error.failed(); ++f) {
        if (InterruptWatch::interrupted()) {
            error = Error::interrupted("interrupted");
            break;
        }
        if (f == kBenchWarmUpFrames) {
            finishFrames();
            start = Clock::now();
        }
        if ((f == 0 || s.feed.video) && !nextInputFrame(s.feed, pixels, message)) {
            error = Error::failure(message);
            break;
        }
        if (f == 0 || s.feed.video) uploadInput(s.input, pixels.data());
        const bool timed = gpu && f >= kBenchWarmUpFrames;
        if (timed) beginGpuFrame(timer);
        error = frame(f);
        if (timed) endGpuFrame(timer);
        submitFrame();
    }
    finishFrames();
    row.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
    if (gpu && !error.failed()) row.gpuMs = gpuMilliseconds(timer) / frames;
    releaseGpuTimer(timer);
    return error;
}

Error timeEffect(Session& s, const std::vector<ParamValue>& values, bool gpu, BenchRow& row) {
    Error error;
    FFInstanceID instance = instantiate(s, values, error);
    if (!instance) return error;
    error = timeFrames(
        s, gpu,
        [&](int f) {
            if (f == 1) releasePresses(s.lib, instance, values);
            if (!processFrame(s, instance, f))
                return Error::failure("the plug-in failed to render frame " + std::to_string(f));
            return Error::none();
        },
        row);
    VirtualTimeScope time(frameNanoseconds(kBenchWarmUpFrames + s.o.frames, s.o.fps));
    s.lib.deinstantiate(instance);
    return error;
}

Error timeCopy(Session& s, bool gpu, BenchRow& row) {
    InputCopy copy;
    if (!createInputCopy(copy, s.input)) return Error::failure("cannot read the input texture through a frame buffer");
    const Error error = timeFrames(
        s, gpu,
        [&](int) {
            copyInputFrame(copy, s.fb);
            return Error::none();
        },
        row);
    releaseInputCopy(copy);
    return error;
}

std::string sizeText(const Options& o) { return std::to_string(o.width) + "x" + std::to_string(o.height); }

// The highest "Quality" of the whole frame that holds the target rate, or null.
const BenchRow* bestHolding(const std::vector<BenchRow>& rows, const RatioBasis& basis) {
    const BenchRow* best = nullptr;
    for (const BenchRow& r : rows)
        if (std::string(r.bench->name) == kWholeFrame && holdsTarget(r, basis)) best = &r;
    return best;
}

std::string closingLine(const Options& o, const std::vector<BenchRow>& rows, const RatioBasis& basis) {
    char line[200];
    const BenchRow* best = bestHolding(rows, basis);
    const BenchRow& lowest = *std::find_if(rows.begin(), rows.end(), [](const BenchRow& r) { return std::string(r.bench->name) == kWholeFrame; });
    if (best)
        std::snprintf(line, sizeof line, "%s holds %g fps at %s on this machine.", best->bench->quality, kTargetFps,
                      sizeText(o).c_str());
    else
        std::snprintf(line, sizeof line, "No Quality holds %g fps at %s on this machine; %s gives %.1f fps.",
                      kTargetFps, sizeText(o).c_str(), lowest.bench->quality, fps(lowest));
    return line;
}

void printTable(const Options& o, const GlIdentity& gl, bool gpu, const RatioBasis& basis,
                const std::vector<BenchRow>& rows) {
    std::printf("renderer  %s\nOpenGL    %s\nsize      %s, %d frames a case after %d of warm-up\n", gl.renderer.c_str(),
                gl.version.c_str(), sizeText(o).c_str(), o.frames, kBenchWarmUpFrames);
    std::printf("GPU time  %s\n",
                gpu ? "timer queries (GL_TIME_ELAPSED)" : "this OpenGL offers no timer queries: wall time only");
    std::printf("vs copy   %s\n\n", basis.gpu ? "GPU time over the copy's" : ("wall time over the copy's: " + basis.why).c_str());
    std::printf("%-12s %-8s %8s %8s %8s %8s\n", "case", "quality", "GPU ms", "wall ms", "fps", "vs copy");
    const BenchRow& copy = copyRow(rows);
    for (const BenchRow& r : rows) {
        char gpuText[32] = "-";
        if (r.gpuMs >= 0.0) std::snprintf(gpuText, sizeof gpuText, "%.2f", r.gpuMs);
        std::printf("%-12s %-8s %8s %8.2f %8.1f %7.1fx\n", r.bench->name, r.bench->quality ? r.bench->quality : "-",
                    gpuText, r.wallMs, fps(r), vsCopy(r, copy, basis));
    }
    std::printf("\n%s\n", closingLine(o, rows, basis).c_str());
}

void printJson(const Options& o, const GlIdentity& gl, bool gpu, const RatioBasis& basis,
               const std::vector<BenchRow>& rows) {
    JsonWriter json(stdout);
    json.beginObject();
    json.key("renderer");
    json.string(gl.renderer);
    json.key("version");
    json.string(gl.version);
    json.key("size");
    json.string(sizeText(o));
    json.key("frames");
    json.number(o.frames);
    json.key("timer_queries");
    json.boolean(gpu);
    json.key("vs_copy_from");
    json.string(basis.gpu ? "gpu" : "wall");
    json.key("vs_copy_why");
    if (basis.gpu)
        json.null();
    else
        json.string(basis.why);
    json.key("rows");
    json.beginArray();
    const BenchRow& copy = copyRow(rows);
    for (const BenchRow& r : rows) {
        json.beginObject(true);
        json.key("case");
        json.string(r.bench->name);
        json.key("quality");
        if (r.bench->quality)
            json.string(r.bench->quality);
        else
            json.null();
        json.key("gpu_ms");
        if (r.gpuMs >= 0.0)
            json.number(r.gpuMs, "%.4f");
        else
            json.null();
        json.key("wall_ms");
        json.number(r.wallMs, "%.4f");
        json.key("fps");
        json.number(fps(r), "%.2f");
        json.key("vs_copy");
        json.number(vsCopy(r, copy, basis), "%.3f");
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

Error benchSession(Session& s) {
    std::vector<std::vector<ParamValue>> values;
    Error error = planCases(s, values);
    if (error.failed()) return error;
    s.supportsTime = s.lib.capability(ffcap::SetTime) == 1;
    error = openSessionGl(s);
    if (error.failed()) return error;
    std::string message;
    if (!openInput(s.o.input, s.o.width, s.o.height, s.o.fps, s.feed, message)) return Error::failure(message);
    const GlIdentity gl = glIdentity();
    const bool gpu = timerQueriesOffered();
    if (!gpu) report("this OpenGL offers no timer queries (GL_TIME_ELAPSED); bench gives wall time only");

    const InterruptWatch watch;
    std::vector<BenchRow> rows(kCaseCount);
    for (size_t i = 0; i < kCaseCount && !error.failed(); ++i) {
        const BenchCase& c = kCases[i];
        std::fprintf(stderr, "bench %zu/%zu: %s%s%s\n", i + 1, kCaseCount, c.name, c.quality ? ", " : "",
                     c.quality ? c.quality : "");
        rows[i].bench = &c;
        error = c.quality ? timeEffect(s, values[i], gpu, rows[i]) : timeCopy(s, gpu, rows[i]);
    }
    if (error.failed()) return error;
    const RatioBasis basis = ratioBasis(gl, gpu, rows);
    if (s.o.json)
        printJson(s.o, gl, gpu, basis, rows);
    else
        printTable(s.o, gl, gpu, basis, rows);
    if (std::fflush(stdout) != 0) return Error::failure("cannot write the figures to standard output");
    return Error::none();
}

}  // namespace

Error runBench(const Options& o) {
    const std::string path = pluginPath(o);
    PluginLibrary lib(path);
    const Error opened = openPlugin(lib, path);
    if (opened.failed()) return opened;
    Session s(o, lib);
    const Error error = benchSession(s);
    lib.deinitialise();  // with the GL context still current, as a host does
    closeSession(s);
    return error;
}

}  // namespace vhost
