// bench: how fast the effect renders on this machine's OpenGL. Each case is a fresh instance
// rendered for a few frames of warm-up and then the timed frames, through the same host path
// as `render`; a plain copy of the input through that path is the yardstick. GPU time comes
// from GL_TIME_ELAPSED queries around each frame, wall time from the clock around the run.
#include "tools/volumary-host/json.h"
#include "tools/volumary-host/render/session.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace vhost {
namespace {

// Runs a fixed table of cases through one session and reports each one's frame time as a multiple
// of a plain copy's. runBench loads the plug-in and tears everything down in order; benchSession
// opens the input, resolves the values of each case before OpenGL is opened, then sends the cases
// through timeEffect or timeCopy. Those two share the timeFrames loop, so they differ only in what
// draws the frame. Results collect in rows parallel to kCases, and an error in one case ends the
// run with no figures printed.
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

// The effect's own parameters the cases set, after the user's --set; the copy runs no effect.
const BenchCase kCases[] = {
    {"whole frame", "Low", {{"Quality", "Low"}}},
    {"whole frame", "Medium", {{"Quality", "Medium"}}},
    {"whole frame", "High", {{"Quality", "High"}}},
    {"8 x 8 grid",
     "Medium",
     {{"Quality", "Medium"}, {"Target", "Each Slice"}, {"Slices", "Grid"}, {"Grid Columns", "8"}, {"Grid Rows", "8"}}},
    {"depth 0", "Medium", {{"Quality", "Medium"}, {"Depth", "0"}}},
    {"copy", nullptr, {}},
};
// The order of kCases carries meaning: bestHolding takes a later whole-frame row as the higher
// quality, closingLine falls back to the first row, and the copy must stay last because the
// printers use rows.back() as the yardstick.
constexpr size_t kCaseCount = sizeof kCases / sizeof kCases[0];

// Set before the user's --set: the intro would time a logo still growing in.
const CaseSetting kBenchBase[] = {{"Intro", "None"}};

struct BenchRow {
    const BenchCase* bench = nullptr;
    double gpuMs = -1.0;  // per frame; below 0 without timer queries
    double wallMs = 0.0;  // per frame
};

// Taken from wall time even when the GPU was timed: 4 ms a frame gives 250 fps. A row without a
// time gives 0 instead of dividing by zero.
double fps(const BenchRow& r) { return r.wallMs > 0.0 ? 1000.0 / r.wallMs : 0.0; }

// The case's frame time over the copy's, on the GPU when it was timed there.
double vsCopy(const BenchRow& r, const BenchRow& copy) {
    // Both rows need a GPU figure, or both sides fall back to wall time, so the two clocks are
    // never mixed in one ratio. GPU times of 6 ms and 0.5 ms give 12.
    const bool gpu = r.gpuMs >= 0.0 && copy.gpuMs > 0.0;
    const double base = gpu ? copy.gpuMs : copy.wallMs;
    return base > 0.0 ? (gpu ? r.gpuMs : r.wallMs) / base : 0.0;
}

// Both limits must hold: 15 ms of wall time is fast enough, but with 17 ms on the GPU the row
// fails the 16.67 ms limit. An untimed GPU leaves -1, which passes, so wall time then decides
// alone.
bool holdsTarget(const BenchRow& r) { return fps(r) >= kTargetFps && r.gpuMs <= 1000.0 / kTargetFps; }

Error resolveCase(const std::vector<HostParameter>& params, const std::vector<CaseSetting>& settings,
                  std::vector<ParamValue>& values) {
    std::string error;
    for (const CaseSetting& c : settings) {
        const std::string value = c.value;
        // The false marks the table's values as not normalised, whatever the user chose for --set.
        if (!resolveSetting(params, c.name, &value, false, values, error))
            return Error::failure("bench times effects with the parameters of this one: " + error);
    }
    return Error::none();
}

// The values of every case: the base, the user's --set, then the case's own.
Error planCases(const Session& s, std::vector<std::vector<ParamValue>>& values) {
    const std::vector<HostParameter> params = listHostParameters(s.lib, !s.o.normalised);
    std::vector<ParamValue> base;
    // A refusal here is held back while the user's settings are resolved, so a mistake in --set is
    // reported first, as a usage error.
    Error error = resolveCase(params, {std::begin(kBenchBase), std::end(kBenchBase)}, base);
    std::string message;
    for (const Setting& u : s.o.settings)
        if (!resolveSetting(params, u.name, u.hasValue ? &u.value : nullptr, s.o.normalised, base, message))
            return Error::usage(message);
    for (const BenchCase& c : kCases) {
        // Pushed even after an error, which keeps values[i] in step with kCases[i].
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
    // Sized for the timed frames only; warm-up frames never begin a query.
    if (gpu) createGpuTimer(timer, frames);
    Clock::time_point start;
    Error error;
    for (int f = 0; f < kBenchWarmUpFrames + frames && !error.failed(); ++f) {
        if (InterruptWatch::interrupted()) {
            error = Error::interrupted("interrupted");
            break;
        }
        if (f == kBenchWarmUpFrames) {
            // The same call comes before both clock readings, so work still queued from the
            // warm-up stays out of the interval and that of the timed frames falls inside it.
            finishFrames();
            start = Clock::now();
        }
        // A still picture is read and uploaded once, while a video needs a new picture every
        // frame. That work counts towards wall time but lies outside the GPU query, which begins
        // after the upload.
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
    // An average over the timed frames alone: 100 frames in 250 ms give 2.5 ms.
    row.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
    if (gpu && !error.failed()) row.gpuMs = gpuMilliseconds(timer) / frames;
    // Reached after errors and interrupts too, because the loop breaks out instead of returning.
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
            // Presses set with the initial values last for frame 0 only, as in a render.
            if (f == 1) releasePresses(s.lib, instance, values);
            if (!processFrame(s, instance, f))
                return Error::failure("the plug-in failed to render frame " + std::to_string(f));
            return Error::none();
        },
        row);
    // Frames count from 0, so this is the instant just after the last one. The scope has to stay
    // alive through deinstantiate, which then still runs on virtual time.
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
const BenchRow* bestHolding(const std::vector<BenchRow>& rows) {
    const BenchRow* best = nullptr;
    // No early exit: the last match wins. If Low and Medium hold the rate and High does not, the
    // result is Medium.
    for (const BenchRow& r : rows)
        if (std::string(r.bench->name) == kCases[0].name && holdsTarget(r)) best = &r;
    return best;
}

// Both branches print a quality with %s, so it must not be null; that holds while the first row
// and the whole-frame rows are effect cases.
std::string closingLine(const Options& o, const std::vector<BenchRow>& rows) {
    char line[200];
    const BenchRow* best = bestHolding(rows);
    if (best)
        std::snprintf(line, sizeof line, "%s holds %g fps at %s on this machine.", best->bench->quality, kTargetFps,
                      sizeText(o).c_str());
    else
        std::snprintf(line, sizeof line, "No Quality holds %g fps at %s on this machine; %s gives %.1f fps.",
                      kTargetFps, sizeText(o).c_str(), rows.front().bench->quality, fps(rows.front()));
    return line;
}

void printTable(const Options& o, const GlIdentity& gl, bool gpu, const std::vector<BenchRow>& rows) {
    std::printf("renderer  %s\nOpenGL    %s\nsize      %s, %d frames a case after %d of warm-up\n", gl.renderer.c_str(),
                gl.version.c_str(), sizeText(o).c_str(), o.frames, kBenchWarmUpFrames);
    std::printf("GPU time  %s\n\n",
                gpu ? "timer queries (GL_TIME_ELAPSED)" : "this OpenGL offers no timer queries: wall time only");
    std::printf("%-12s %-8s %8s %8s %8s %8s\n", "case", "quality", "GPU ms", "wall ms", "fps", "vs copy");
    for (const BenchRow& r : rows) {
        char gpuText[32] = "-";
        if (r.gpuMs >= 0.0) std::snprintf(gpuText, sizeof gpuText, "%.2f", r.gpuMs);
        std::printf("%-12s %-8s %8s %8.2f %8.1f %7.1fx\n", r.bench->name, r.bench->quality ? r.bench->quality : "-",
                    gpuText, r.wallMs, fps(r), vsCopy(r, rows.back()));
    }
    std::printf("\n%s\n", closingLine(o, rows).c_str());
}

void printJson(const Options& o, const GlIdentity& gl, bool gpu, const std::vector<BenchRow>& rows) {
    std::printf("{\n  \"renderer\": ");
    writeJsonString(gl.renderer, stdout);
    std::printf(",\n  \"version\": ");
    writeJsonString(gl.version, stdout);
    std::printf(",\n  \"size\": \"%s\",\n  \"frames\": %d,\n  \"timer_queries\": %s,\n  \"rows\": [\n",
                sizeText(o).c_str(), o.frames, gpu ? "true" : "false");
    for (size_t i = 0; i < rows.size(); ++i) {
        const BenchRow& r = rows[i];
        // Stays null when the GPU was not timed, so readers never see the internal -1 as a time.
        char gpuText[32] = "null";
        if (r.gpuMs >= 0.0) std::snprintf(gpuText, sizeof gpuText, "%.4f", r.gpuMs);
        std::printf("    {\"case\": ");
        writeJsonString(r.bench->name, stdout);
        std::printf(", \"quality\": ");
        if (r.bench->quality) {
            writeJsonString(r.bench->quality, stdout);
        } else {
            std::printf("null");
        }
        std::printf(", \"gpu_ms\": %s, \"wall_ms\": %.4f, \"fps\": %.2f, \"vs_copy\": %.3f}%s\n", gpuText, r.wallMs,
                    fps(r), vsCopy(r, rows.back()), i + 1 < rows.size() ? "," : "");
    }
    std::printf("  ]\n}\n");
}

Error benchSession(Session& s) {
    std::string message;
    if (!openInput(s.o.input, s.o.width, s.o.height, s.o.fps, s.feed, message)) return Error::failure(message);
    std::vector<std::vector<ParamValue>> values;
    Error error = planCases(s, values);
    if (error.failed()) return error;
    s.supportsTime = s.lib.capability(ffcap::SetTime) == 1;
    error = openSessionGl(s);
    if (error.failed()) return error;
    const GlIdentity gl = glIdentity();
    const bool gpu = timerQueriesOffered();
    if (!gpu) report("this OpenGL offers no timer queries (GL_TIME_ELAPSED); bench gives wall time only");

    const InterruptWatch watch;
    std::vector<BenchRow> rows(kCaseCount);
    for (size_t i = 0; i < kCaseCount && !error.failed(); ++i) {
        const BenchCase& c = kCases[i];
        // Progress goes to standard error, leaving standard output to the figures so that --json
        // can be piped.
        std::fprintf(stderr, "bench %zu/%zu: %s%s%s\n", i + 1, kCaseCount, c.name, c.quality ? ", " : "",
                     c.quality ? c.quality : "");
        rows[i].bench = &c;
        error = c.quality ? timeEffect(s, values[i], gpu, rows[i]) : timeCopy(s, gpu, rows[i]);
    }
    if (error.failed()) return error;
    if (s.o.json)
        printJson(s.o, gl, gpu, rows);
    else
        printTable(s.o, gl, gpu, rows);
    // Output is buffered, so a failed write, as on a full disk, may only show up at the flush.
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
    // The error is kept rather than returned at once, so the teardown below also runs after a
    // failed bench.
    const Error error = benchSession(s);
    lib.deinitialise();  // with the GL context still current, as a host does
    closeSession(s);
    return error;
}

}  // namespace vhost
