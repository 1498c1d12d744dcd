// The render pass at 1920 x 1080 on the GL test bed (headless EGL, llvmpipe).
//
// Effect/<layout>/quality:<q>: wall time of one frame, synchronised by reading one pixel back,
//   and vs_copy, its ratio to the copy pass of the same frame measured in the same run. The
//   layouts: the whole frame, an 8 x 8 grid, and a stage of slices: one covering the whole
//   composition ("big"), 96 of 80 x 75 composition pixels ("small") and both at once
//   ("mixed", with vs_parts = mixed / (big + small) at the same quality).
// SteadyFrame/<units>: the render thread's CPU time inside the frame call (manual time), and
//   per frame: heap allocations on the render thread, unit rebuilds and pose texture uploads.
//   "still" variants have no motion, so their poses never change.
// OwnCpu/<units>: the same CPU time with every GL entry point a no-op, so that the driver's
//   work on the calling thread (llvmpipe runs vertex stages there) does not hide the effect's.
//
// StraightMarch/<layout>/<quality>: Effect with the march reading every sample, as before the
//   coverage map, in the same run.
// CoverageMapPass: the coverage map's two passes alone at 1920 x 1080, vs_copy as above.
// EmblemSpin/<depth %>/<straight>: the built-in emblem spinning ("Spin Y") at 1280 x 720 over a
//   spread of angles; vs_depth0, its ratio to "Depth" 0 with the same march.
// LoaderBusy: frames in "Each Slice" from a 40 MiB preset file while the slice loader parses it
//   again and again, against frames with the loader idle, in blocks that take turns. Before each
//   frame a burst of refreshes of the held set is timed as the effect takes them:
//   - snap_med_us, snap_worst_us: while a parse runs (target: worst <= 20 us, never a wait);
//   - snap_per_frame_worst_us: the worst of the first refresh of each burst, one a frame apart
//     as the effect takes them;
//   - snap_slept: refreshes during which the thread slept, as it would waiting for a lock;
//     snap_preempted: those during which the scheduler ran another thread on its core;
//     snap_worst_running_us: the worst of the rest;
//   - empty_worst_us: the same timing around nothing, in the same loop: what this machine alone
//     adds to a sample (interrupts, a virtual core paused), the floor under any worst.
//   Frames: median, 90th percentile and worst, idle and busy; worst_vs_idle is the worst busy
//   frame against the worst idle one (target: <= 1.2), worst_vs_idle_med against the median.
//   control_vs_idle compares two sets of idle blocks the same way: how far apart two worsts
//   of the same work fall on this machine.
// LoaderBusyLayers: four layers drawn in turn, each on a preset source of its own, one of them
//   the 40 MiB preset read again and again; the refresh figures as above over every layer's
//   feed (target: snap_slept 0), round_ms / round_worst_ms for the four frames, and
//   frames_not_own, frames after which a layer held another source's set (target: 0);
//   loader_cpu_s, the loader's CPU time during the rounds: the parses the frames ran beside.
//
//   cmake --build build/linux --target bench_render && ./build/linux/bench_render
#include "bench/generated_preset.h"
#include "effect/params.h"
#include "effect/volumary.h"
#include "framework/framework.h"
#include "slices/slice_loader.h"
#include "tests/gl/gl_test_bed.h"
#include "tests/slices_test_util.h"
#include "tests/test_params.h"
#include "tools/volumary-host/render/picture.h"

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using gltest::HostFrame;
using gltest::Rgba8;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kFrameStep = 1.0 / 60.0;
constexpr int kWarmUpFrames = 3;

// One context, one host target and one input picture for the whole run.
struct Bed {
    gltest::HostTarget host;
    unsigned texture = 0;
    bool ready = false;
};

Bed& bed() {
    static Bed b = [] {
        Bed made;
        std::string why;
        if (!gltest::contextCurrent(&why) || !fx::loadGl().ready()) {
            std::fprintf(stderr, "no GL context: %s\n", why.c_str());
            return made;
        }
        made.host = gltest::createHostTarget(kWidth, kHeight);
        // A logo: a ring and a bar on a transparent background, premultiplied.
        std::vector<Rgba8> pixels(static_cast<size_t>(kWidth * kHeight));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float r = std::hypot(x - 700.0f, y - 540.0f);
                const bool ring = r > 220.0f && r < 380.0f;
                const bool bar = x > 1000 && x < 1600 && y > 460 && y < 620 && (x / 60) % 2 == 0;
                Rgba8& p = pixels[static_cast<size_t>(y * kWidth + x)];
                if (ring) p = Rgba8{250, 140, 30, 255};
                if (bar) p = Rgba8{30, 170, 230, 255};
            }
        made.texture = gltest::createTexture(kWidth, kHeight, pixels);
        made.ready = true;
        return made;
    }();
    return b;
}

void sync() { gltest::readPixel(bed().host.fbo, 0, 0); }

class BenchVolumary : public Volumary {
public:
    BenchVolumary() : Volumary(FxPluginConfig{kParams, kParamCount}) {}
    using Volumary::coverageMap;
    using Volumary::layoutBuilder;
    using Volumary::sliceGeom;
    using Volumary::straightMarch;
    FFResult frame(HostFrame& host) {
        now += kFrameStep;
        return ProcessOpenGL(&host.record);
    }
    double now = 100.0;

protected:
    double clockNow() override { return now; }
};

// An effect that never sets up: every frame is the framework's copy of the input.
class CopyOnly : public fx::FxPlugin {
public:
    CopyOnly() : fx::FxPlugin(FxPluginConfig{nullptr, 0}) {}

protected:
    bool initGL() override { return false; }
    void deinitGL() override {}
    void render(const fx::FrameContext&) override {}
};

HostFrame hostFrame() { return HostFrame(bed().texture, kWidth, kHeight, bed().host.fbo); }

const FFGLViewportStruct kViewport{0, 0, kWidth, kHeight};

// Seconds per synchronised copy frame, measured once per run.
double copySeconds() {
    static const double seconds = [] {
        CopyOnly copy;
        copy.InitGL(&kViewport);
        HostFrame frame = hostFrame();
        for (int i = 0; i < 5; ++i) copy.ProcessOpenGL(&frame.record);
        sync();
        constexpr int kFrames = 40;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) {
            copy.ProcessOpenGL(&frame.record);
            sync();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        copy.DeInitGL();
        return took.count() / kFrames;
    }();
    return seconds;
}

// Layouts by unit count: 1 = "Whole Frame", 0 = "Each Slice" without a preset (the whole frame
// again), n x n = a grid.
void setLayout(BenchVolumary& effect, int units) {
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(std::max(units, 1)))));
    setRowValue(effect, kRowTarget, units == 1 ? 0.0f : 1.0f);
    setRowValue(effect, kRowSlices, units == 0 ? 0.0f : 1.0f);
    setRowValue(effect, kRowGridColumns, static_cast<float>(side));
    setRowValue(effect, kRowGridRows, static_cast<float>(side));
    setRowValue(effect, kRowGridGap, units > 64 ? 0.0f : 4.0f);
}

// Default look and motion, without the intro: a steady show.
void warmUp(BenchVolumary& effect, HostFrame& frame) {
    setRowValue(effect, kRowIntro, 0);
    effect.InitGL(&kViewport);
    for (int i = 0; i < kWarmUpFrames; ++i) effect.frame(frame);
    sync();
}

// The stage: one slice over the whole 1920 x 1080 composition and 96 slices of 80 x 75 spread
// over it in 12 columns and 8 rows.
enum class Stage { None, Big, Small, Mixed };
constexpr int kSmallColumns = 12, kSmallRows = 8;

std::string stageSlices(Stage stage) {
    std::string layers;
    if (stage == Stage::Big || stage == Stage::Mixed) layers += slicetest::slice("Big", 0, 0, 1920, 1080);
    if (stage == Stage::Small || stage == Stage::Mixed)
        for (int j = 0; j < kSmallRows; ++j)
            for (int k = 0; k < kSmallColumns; ++k)
                layers += slicetest::slice("Small", 40.0f + 160.0f * k, 40.0f + 130.0f * j, 80, 75);
    return slicetest::preset(slicetest::screen(layers));
}

int stageUnits(Stage stage) {
    const int small = kSmallColumns * kSmallRows;
    return stage == Stage::Big ? 1 : stage == Stage::Small ? small : small + 1;
}

// "Each Slice" on a preset file with the stage; frames until the loader has delivered it.
bool loadStage(BenchVolumary& effect, HostFrame& frame, const slicetest::TempDir& dir, Stage stage) {
    const std::string file = dir.write("stage.xml", stageSlices(stage));
    setRowValue(effect, kRowTarget, 1.0f);
    setRowValue(effect, kRowSlices, 0.0f);
    effect.SetTextParameter(static_cast<FFUInt32>(effect.firstParamOfRow(kRowPresetFile)), file.c_str());
    return slicetest::waitFor([&] {
        effect.frame(frame);
        sync();
        return effect.sliceGeom.unitCount() == stageUnits(stage);
    });
}

// Seconds per frame of the big and the small stage, by quality, for the mixed stage's ratio.
std::map<std::pair<Stage, int>, double>& stageSeconds() {
    static std::map<std::pair<Stage, int>, double> seconds;
    return seconds;
}

// Effect frame time at one "Quality", for the whole frame (units 1), an 8 x 8 grid (64) or a
// stage of slices.
void Effect(benchmark::State& state, int units, Stage stage) {
    if (!bed().ready) return state.SkipWithError("no GL context");
    const int quality = static_cast<int>(state.range(0));
    BenchVolumary effect;
    setLayout(effect, units);
    setRowValue(effect, kRowQuality, static_cast<float>(quality));
    HostFrame frame = hostFrame();
    warmUp(effect, frame);
    slicetest::TempDir dir;
    if (stage != Stage::None && !loadStage(effect, frame, dir, stage)) return state.SkipWithError("stage not loaded");
    const double copy = copySeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        effect.frame(frame);
        sync();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double perFrame = took.count() / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["units"] = effect.sliceGeom.unitCount();
    state.counters["copy_ms"] = copy * 1e3;
    state.counters["vs_copy"] = perFrame / copy;
    stageSeconds()[{stage, quality}] = perFrame;
    const auto big = stageSeconds().find({Stage::Big, quality}), small = stageSeconds().find({Stage::Small, quality});
    if (stage == Stage::Mixed && big != stageSeconds().end() && small != stageSeconds().end())
        state.counters["vs_parts"] = perFrame / (big->second + small->second);
    effect.DeInitGL();
    fx::SliceLoader::instance().shutdown();
}

// Seconds per synchronised frame over the benchmark's iterations.
template <typename Frame>
double secondsPerFrame(benchmark::State& state, Frame frame) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        frame();
        sync();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count() / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// Effect, with the march reading every sample.
void StraightMarch(benchmark::State& state) {
    if (!bed().ready) return state.SkipWithError("no GL context");
    BenchVolumary effect;
    effect.straightMarch = true;
    setLayout(effect, static_cast<int>(state.range(0)));
    setRowValue(effect, kRowQuality, static_cast<float>(state.range(1)));
    HostFrame frame = hostFrame();
    warmUp(effect, frame);
    const double copy = copySeconds();
    state.counters["vs_copy"] = secondsPerFrame(state, [&] { effect.frame(frame); }) / copy;
    effect.DeInitGL();
}

void CoverageMapPass(benchmark::State& state) {
    if (!bed().ready) return state.SkipWithError("no GL context");
    BenchVolumary effect;
    HostFrame host = hostFrame();
    warmUp(effect, host);
    fx::FrameContext frame;
    frame.inputTexture = bed().texture;
    frame.inputSize = {kWidth, kHeight};
    const double copy = copySeconds();
    state.counters["vs_copy"] = secondsPerFrame(state, [&] { effect.coverageMap.build(frame, 0, 0.08f); }) / copy;
    state.counters["ready"] = effect.coverageMap.status == CoverageMapStatus::Ready ? 1 : 0;
    fx::glBindFramebuffer(fx::GL_FRAMEBUFFER, bed().host.fbo);
    effect.DeInitGL();
}

// The built-in emblem, spinning, at 1280 x 720.
void EmblemSpin(benchmark::State& state) {
    if (!bed().ready) return state.SkipWithError("no GL context");
    constexpr int kW = 1280, kH = 720;
    static const unsigned emblem = [] {
        vhost::Picture picture = vhost::drawEmblem(kW, kH);
        vhost::premultiply(picture.rgba);
        // Rows top first, as GL wants them bottom first.
        std::vector<Rgba8> pixels(static_cast<size_t>(kW * kH));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* p = &picture.rgba[static_cast<size_t>(4 * ((kH - 1 - y) * kW + x))];
                pixels[static_cast<size_t>(y * kW + x)] = Rgba8{p[0], p[1], p[2], p[3]};
            }
        return gltest::createTexture(kW, kH, pixels);
    }();
    static const gltest::HostTarget target = gltest::createHostTarget(kW, kH);
    static double depth0Seconds[2] = {0.0, 0.0};  // by straight
    const int depthPercent = static_cast<int>(state.range(0));
    const bool straight = state.range(1) != 0;
    BenchVolumary effect;
    effect.straightMarch = straight;
    setRowValue(effect, kRowMotion, 1);  // "Spin Y"
    setRowValue(effect, kRowSpeed, 1);
    setRowValue(effect, kRowDepth, static_cast<float>(depthPercent) / 100.0f);
    setRowValue(effect, kRowIntro, 0);
    const FFGLViewportStruct viewport{0, 0, kW, kH};
    effect.InitGL(&viewport);
    HostFrame frame(emblem, kW, kH, target.fbo);
    effect.frame(frame);
    // Angles spread over the turn, the same ones in every row.
    constexpr double kAngleStep = 0.37;
    const double seconds = secondsPerFrame(state, [&] {
        effect.now += kAngleStep;
        effect.frame(frame);
        gltest::readPixel(target.fbo, 0, 0);
    });
    state.counters["ms"] = seconds * 1e3;
    if (depthPercent == 0) depth0Seconds[straight] = seconds;
    if (depth0Seconds[straight] > 0.0) state.counters["vs_depth0"] = seconds / depth0Seconds[straight];
    effect.DeInitGL();
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int g_poseUploads = 0;
fx::glTexSubImage2DFn g_texSubImage = nullptr;
void FX_GLAPI countedTexSubImage(fx::GLenum target, fx::GLint level, fx::GLint x, fx::GLint y, fx::GLsizei w,
                                 fx::GLsizei h, fx::GLenum format, fx::GLenum type, const void* data) {
    ++g_poseUploads;  // the only texture the frames upload is the unit texture
    g_texSubImage(target, level, x, y, w, h, format, type, data);
}

// Render-thread CPU time, allocations, rebuilds and pose uploads of steady frames.
void SteadyFrame(benchmark::State& state) {
    if (!bed().ready) return state.SkipWithError("no GL context");
    const int units = static_cast<int>(state.range(0));
    const bool still = state.range(1) != 0;
    BenchVolumary effect;
    setLayout(effect, units);
    if (still) {
        setRowValue(effect, kRowMotion, 0);
        setRowValue(effect, kRowShineSpeed, 0);
    }
    HostFrame frame = hostFrame();
    warmUp(effect, frame);
    g_texSubImage = fx::glTexSubImage2D;
    gltest::ScopedEntryPoint<fx::glTexSubImage2DFn> counting(fx::glTexSubImage2D, countedTexSubImage);
    g_poseUploads = 0;
    long allocations = 0, rebuilds = 0;
    std::string key = effect.sliceGeom.contourKey;
    for (auto _ : state) {
        gltest::countAllocations(true);
        const double start = threadCpuSeconds();
        effect.frame(frame);
        const double cpu = threadCpuSeconds() - start;
        gltest::countAllocations(false);
        allocations += gltest::allocationsCounted();
        state.SetIterationTime(cpu);
        if (effect.sliceGeom.contourKey != key) {
            ++rebuilds;
            key = effect.sliceGeom.contourKey;
        }
        sync();
    }
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["units"] = effect.sliceGeom.unitCount();
    state.counters["allocs/frame"] = static_cast<double>(allocations) / frames;
    state.counters["rebuilds/frame"] = static_cast<double>(rebuilds) / frames;
    state.counters["uploads/frame"] = static_cast<double>(g_poseUploads) / frames;
    effect.DeInitGL();
}

// Every GL entry point but glGetIntegerv (the frame reads the viewport) does nothing.
template <typename T>
T nothing() {
    return T();
}
namespace noop {
using namespace fx;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define NOOP_DEFINE(ret, name, params) \
    ret FX_GLAPI name params { return nothing<ret>(); }
FX_GL_ENTRY_POINTS(NOOP_DEFINE)
#undef NOOP_DEFINE
#pragma GCC diagnostic pop
}  // namespace noop

class NoopGl {
public:
    NoopGl() {
#define NOOP_SWAP(ret, name, params) saved.name = fx::name, fx::name = noop::name;
        FX_GL_ENTRY_POINTS(NOOP_SWAP)
#undef NOOP_SWAP
        fx::glGetIntegerv = saved.glGetIntegerv;
    }
    ~NoopGl() {
#define NOOP_RESTORE(ret, name, params) fx::name = saved.name;
        FX_GL_ENTRY_POINTS(NOOP_RESTORE)
#undef NOOP_RESTORE
    }
    NoopGl(const NoopGl&) = delete;
    NoopGl& operator=(const NoopGl&) = delete;

private:
    struct Saved {
#define NOOP_SLOT(ret, name, params) fx::name##Fn name;
        FX_GL_ENTRY_POINTS(NOOP_SLOT)
#undef NOOP_SLOT
    } saved{};
};

// The effect's own render-thread CPU time per frame, with the default motion: every pose moves.
void OwnCpu(benchmark::State& state) {
    if (!bed().ready) return state.SkipWithError("no GL context");
    const int units = static_cast<int>(state.range(0));
    BenchVolumary effect;
    setLayout(effect, units);
    HostFrame frame = hostFrame();
    warmUp(effect, frame);
    NoopGl noop;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        effect.frame(frame);
        state.SetIterationTime(threadCpuSeconds() - start);
    }
    state.counters["units"] = effect.sliceGeom.unitCount();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<size_t>(p * static_cast<double>(samples.size() - 1))];
}

// Context switches of the calling thread so far: voluntary ones (it slept, e.g. on a lock) and
// involuntary ones (the scheduler gave its core to another thread).
struct Switches {
    long slept = 0, preempted = 0;
};

Switches switchesSoFar() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return Switches{usage.ru_nvcsw, usage.ru_nivcsw};
}

struct FrameTimes {
    std::vector<double> frames;
    std::vector<double> snapshots;         // every timed refresh
    std::vector<double> runningSnapshots;  // those during which the thread was never switched out
    std::vector<double> empties;           // the same timing around nothing: the machine's floor
    std::vector<double> firstSnapshots;    // the first of each burst: one a frame apart, as the effect takes them
    int slept = 0, preempted = 0;          // refreshes during which it slept / was preempted
};

// A burst of `count` refreshes of the feed's held set timed one by one on this thread, as the
// effect takes them.
void timeRefreshes(fx::SliceFeed& feed, int count, FrameTimes& t) {
    for (int k = 0; k < count; ++k) {
        const Switches before = switchesSoFar();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(feed.refresh());
        const double seconds = secondsSince(start);
        const Switches after = switchesSoFar();
        t.snapshots.push_back(seconds);
        if (k == 0) t.firstSnapshots.push_back(seconds);
        const bool slept = after.slept != before.slept;
        const bool preempted = after.preempted != before.preempted;
        t.slept += slept;
        t.preempted += preempted;
        if (!slept && !preempted) t.runningSnapshots.push_back(seconds);
        const auto emptyStart = std::chrono::steady_clock::now();
        t.empties.push_back(secondsSince(emptyStart));
    }
}

// `count` synchronised frames; before each, a burst of refreshes of the effect's own feed.
// `busy` asks the loader to read `preset` again before every frame.
void timeFrames(BenchVolumary& effect, HostFrame& frame, int count, bool busy, FrameTimes& t,
                const std::string& preset) {
    constexpr int kSnapshotsPerFrame = 1000;
    fx::SliceFeed& feed = effect.layoutBuilder.sliceFeed();
    for (int i = 0; i < count; ++i) {
        if (busy) feed.ask(preset, true);
        timeRefreshes(feed, kSnapshotsPerFrame, t);
        const auto start = std::chrono::steady_clock::now();
        effect.frame(frame);
        sync();
        t.frames.push_back(secondsSince(start));
    }
}

void LoaderBusy(benchmark::State& state) {
    if (!bed().ready) return state.SkipWithError("no GL context");
    const std::filesystem::path preset = std::filesystem::temp_directory_path() / "volumary-bench-40MiB.xml";
    {
        std::ofstream out(preset, std::ios::binary);
        out << bench::presetText();
        if (!out) return state.SkipWithError("cannot write the preset");
    }
    BenchVolumary effect;
    setRowValue(effect, kRowTarget, 1.0f);
    setRowValue(effect, kRowSlices, 0.0f);
    setRowValue(effect, kRowSliceFrom, 1.0f);  // frames draw 16 slices; the loader reads them all
    setRowValue(effect, kRowSliceTo, 16.0f);
    effect.SetTextParameter(static_cast<FFUInt32>(effect.firstParamOfRow(kRowPresetFile)), preset.u8string().c_str());
    HostFrame frame = hostFrame();
    warmUp(effect, frame);
    const fx::SliceFeed& feed = effect.layoutBuilder.sliceFeed();
    const auto loaded = [&] { return feed.set() && !feed.set()->slices.empty(); };
    const auto loadStart = std::chrono::steady_clock::now();
    while (!loaded() && secondsSince(loadStart) < 60.0) {
        effect.frame(frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!loaded()) return state.SkipWithError("the preset never loaded");
    const std::string presetPath = preset.u8string();
    // Long enough for a parse requested during a busy block, and the one after it, to end.
    const auto parseEnds = std::chrono::duration<double>(std::max(2.0, 3.0 * secondsSince(loadStart)));
    for (int i = 0; i < kWarmUpFrames; ++i) effect.frame(frame);  // the rebuild for the new set
    sync();

    // Idle and busy blocks take turns, so that a machine whose load drifts weighs on both alike.
    constexpr int kRounds = 6;
    constexpr int kFramesPerBlock = 20;
    FrameTimes idle, busy, control;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            timeFrames(effect, frame, kFramesPerBlock, false, idle, presetPath);
            timeFrames(effect, frame, kFramesPerBlock, true, busy, presetPath);
            std::this_thread::sleep_for(parseEnds);
            timeFrames(effect, frame, kFramesPerBlock, false, control, presetPath);
        }
    }
    std::filesystem::remove(preset);
    const double idleMedian = percentile(idle.frames, 0.5);
    const double idleWorst = percentile(idle.frames, 1.0);
    const double busyWorst = percentile(busy.frames, 1.0);
    state.counters["slices"] = static_cast<double>(feed.set()->slices.size());
    state.counters["snap_med_us"] = percentile(busy.snapshots, 0.5) * 1e6;
    state.counters["snap_worst_us"] = percentile(busy.snapshots, 1.0) * 1e6;
    state.counters["snap_per_frame_worst_us"] = percentile(busy.firstSnapshots, 1.0) * 1e6;
    state.counters["snap_worst_running_us"] = percentile(busy.runningSnapshots, 1.0) * 1e6;
    state.counters["snap_slept"] = busy.slept;
    state.counters["snap_preempted"] = busy.preempted;
    state.counters["empty_worst_us"] = percentile(busy.empties, 1.0) * 1e6;
    state.counters["idle_snap_worst_us"] = percentile(idle.snapshots, 1.0) * 1e6;
    state.counters["idle_snap_preempted"] = idle.preempted;
    state.counters["idle_frame_ms"] = idleMedian * 1e3;
    state.counters["idle_worst_ms"] = idleWorst * 1e3;
    state.counters["busy_frame_ms"] = percentile(busy.frames, 0.5) * 1e3;
    state.counters["busy_worst_ms"] = busyWorst * 1e3;
    state.counters["idle_p90_ms"] = percentile(idle.frames, 0.9) * 1e3;
    state.counters["busy_p90_ms"] = percentile(busy.frames, 0.9) * 1e3;
    state.counters["worst_vs_idle"] = busyWorst / idleWorst;
    state.counters["worst_vs_idle_med"] = busyWorst / idleMedian;
    state.counters["control_vs_idle"] = percentile(control.frames, 1.0) / idleWorst;
    effect.DeInitGL();
}

// CPU seconds so far of the threads that run only on idle cores: the slice loader's worker.
double idleThreadSeconds() {
    double seconds = 0.0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const int tid = std::atoi(task.path().filename().c_str());
        if (sched_getscheduler(tid) != SCHED_IDLE) continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        long ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i >= 14) ticks += std::atol(field.c_str());  // utime, stime
        seconds += static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return seconds;
}

// Four layers on four sources, drawn in turn on a target of their own: the 40 MiB preset, asked
// to be read again before every round; two small presets; the host's current output, found
// below a scratch $HOME. Before each layer's frame, a burst of refreshes of its own feed.
void LoaderBusyLayers(benchmark::State& state) {
    if (!bed().ready) return state.SkipWithError("no GL context");
    constexpr int kLayerWidth = 960, kLayerHeight = 540;
    constexpr int kRounds = 120;
    constexpr int kRefreshesPerFrame = 200;
    slicetest::TempDir home;
    const char* savedHome = std::getenv("HOME");
    const std::string saved = savedHome ? savedHome : "";
    setenv("HOME", home.root.c_str(), 1);
    const std::string big = home.write("big.xml", bench::presetText());
    home.write("Documents/Resolume Arena/Preferences/AdvancedOutput.xml", stageSlices(Stage::Mixed));
    const std::string files[] = {big, home.write("small.xml", stageSlices(Stage::Small)),
                                 home.write("whole.xml", stageSlices(Stage::Big)), ""};
    const std::string sources[] = {files[0], files[1], files[2],
                                   home.path("Documents/Resolume Arena/Preferences/AdvancedOutput.xml")};

    gltest::HostTarget target = gltest::createHostTarget(kLayerWidth, kLayerHeight);
    std::vector<Rgba8> picture(static_cast<size_t>(kLayerWidth * kLayerHeight), Rgba8{200, 120, 40, 255});
    const unsigned texture = gltest::createTexture(kLayerWidth, kLayerHeight, picture);
    HostFrame frame(texture, kLayerWidth, kLayerHeight, target.fbo);
    const FFGLViewportStruct viewport{0, 0, kLayerWidth, kLayerHeight};
    BenchVolumary layers[4];
    for (int i = 0; i < 4; ++i) {
        setRowValue(layers[i], kRowIntro, 0);
        setRowValue(layers[i], kRowTarget, 1.0f);
        setRowValue(layers[i], kRowSlices, 0.0f);
        setRowValue(layers[i], kRowSliceFrom, 1.0f);  // the big preset's layer draws 16 slices
        setRowValue(layers[i], kRowSliceTo, 16.0f);
        layers[i].SetTextParameter(static_cast<FFUInt32>(layers[i].firstParamOfRow(kRowPresetFile)),
                                   files[i].c_str());
        layers[i].InitGL(&viewport);
    }
    const auto ownSet = [&](int i) {
        const auto& set = layers[i].layoutBuilder.sliceFeed().set();
        return set && set->sourcePath == sources[i] && !set->slices.empty();
    };
    const bool loaded = slicetest::waitFor(
        [&] {
            bool all = true;
            for (int i = 0; i < 4; ++i) {
                layers[i].frame(frame);
                all = all && ownSet(i);
            }
            sync();
            return all;
        },
        60.0);

    FrameTimes times;
    std::vector<double> rounds;
    int notOwn = 0;
    const double loaderBefore = idleThreadSeconds();
    for (auto _ : state) {
        if (!loaded) break;
        for (int round = 0; round < kRounds; ++round) {
            layers[0].layoutBuilder.sliceFeed().ask(big, true);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 4; ++i) {
                timeRefreshes(layers[i].layoutBuilder.sliceFeed(), kRefreshesPerFrame, times);
                layers[i].frame(frame);
                gltest::readPixel(target.fbo, 0, 0);
                notOwn += !ownSet(i);
            }
            rounds.push_back(secondsSince(start));
            // A host waits for the display between rounds: the loader's idle cores.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    const double loaderSeconds = idleThreadSeconds() - loaderBefore;
    // Each layer drew something of its own.
    int drew = 0;
    for (int i = 0; i < 4 && loaded; ++i) {
        layers[i].frame(frame);
        const std::vector<Rgba8> out = gltest::readPixels(target.fbo, kLayerWidth, kLayerHeight);
        drew += std::any_of(out.begin(), out.end(), [](Rgba8 p) { return p.a != 0; });
    }
    for (BenchVolumary& layer : layers) layer.DeInitGL();
    gltest::deleteTexture(texture);
    gltest::releaseHostTarget(target);
    if (savedHome)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
    if (!loaded) return state.SkipWithError("a layer's source never loaded");
    if (drew != 4) return state.SkipWithError("a layer drew nothing");
    state.counters["snap_slept"] = times.slept;
    state.counters["snap_preempted"] = times.preempted;
    state.counters["snap_per_frame_worst_us"] = percentile(times.firstSnapshots, 1.0) * 1e6;
    state.counters["snap_worst_running_us"] = percentile(times.runningSnapshots, 1.0) * 1e6;
    state.counters["empty_worst_us"] = percentile(times.empties, 1.0) * 1e6;
    state.counters["round_ms"] = percentile(rounds, 0.5) * 1e3;
    state.counters["round_worst_ms"] = percentile(rounds, 1.0) * 1e3;
    state.counters["frames_not_own"] = notOwn;
    state.counters["loader_cpu_s"] = loaderSeconds;
}

}  // namespace

BENCHMARK(StraightMarch)
    ->ArgNames({"units", "quality"})
    ->ArgsProduct({{1, 64}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(4);
BENCHMARK(CoverageMapPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(EmblemSpin)
    ->ArgNames({"depth_percent", "straight"})
    ->ArgsProduct({{0, 30}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(12);
BENCHMARK(OwnCpu)->ArgName("units")->Arg(1)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(SteadyFrame)
    ->ArgNames({"units", "still"})
    ->ArgsProduct({{1, 0, 64, 1024}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(12);
BENCHMARK(LoaderBusy)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LoaderBusyLayers)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    struct EffectRow {
        const char* name;
        int units;
        Stage stage;
    };
    // The parts before the mixed stage, which divides by them.
    for (const EffectRow& row : {EffectRow{"whole", 1, Stage::None}, EffectRow{"grid8x8", 64, Stage::None},
                                 EffectRow{"big", 0, Stage::Big}, EffectRow{"small", 0, Stage::Small},
                                 EffectRow{"mixed", 0, Stage::Mixed}})
        benchmark::RegisterBenchmark((std::string("Effect/") + row.name).c_str(), Effect, row.units, row.stage)
            ->ArgName("quality")
            ->DenseRange(0, 2)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(4);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fx::SliceLoader::instance().shutdown();
    return 0;
}
