// The render pass at 1920 x 1080 on the GL test bed (headless EGL, llvmpipe).
//
// Effect/<layout>/quality:<q>: wall time of one frame, synchronised by reading one pixel back,
//   and vs_copy, its ratio to the copy pass of the same frame measured in the same run. The
//   layouts: the whole frame, an 8 x 8 grid, and a stage of slices: one covering the whole
//   composition ("big"), 96 of 80 x 75 composition pixels ("small") and both at once
//   ("mixed", with vs_parts = mixed / (big + small) at the same quality). Two stages of 64 slices
//   of the same area, 14 400 composition pixels each, one in each cell of an 8 x 8 grid: 160 x 90
//   rectangles ("rect64") and triangles 240 wide and 120 high ("tri64", with vs_rect64 =
//   tri64 / rect64 at the same quality): what cutting each unit to its outline costs. Beside the
//   time, load-independent: fragments_k, the fragment shader invocations of one more frame
//   (thousands, discarded ones included; every pass of the frame), and drawn_k, the pixels it
//   covers; the triangles give both against the rectangles' (fragments_vs_rect64,
//   drawn_vs_rect64) and fail when they do not cover about the rectangles' area.
// TrianglesVsRectangles/quality:<q>: tri64 against rect64 with their frames taking turns in one
//   run, the steadier ratio on a loaded machine (counters at TrianglesVsRectangles() below).
// SteadyFrame/<units>: the render thread's CPU time inside the frame call (manual time), and
//   per frame: heap allocations on the render thread, unit rebuilds and pose texture uploads.
//   "still" variants have no motion, so their poses never change.
// OwnCpu/<units>: the same CPU time with every GL entry point a no-op, so that the driver's
//   work on the calling thread (llvmpipe runs vertex stages there) does not hide the effect's.
// MaskRebuild/<units>/<one>: the CPU time of rebuilding a layout of triangle slices, every
//   outline changed or only one (counters at MaskRebuild() below).
//
// StraightMarch/<layout>/<quality>: Effect with the march reading every sample, as before the
//   coverage map, in the same run.
// CoverageMapPass: the coverage map's passes alone at 1920 x 1080, vs_copy as above.
// EmblemSpin/<depth %>/<straight>: the built-in emblem spinning ("Spin Y") at 1280 x 720 over a
//   spread of angles; vs_depth0, its ratio to "Depth" 0 with the same march.
// MarchReads/<scene>/<straight>/<quality>: load-independent costs from a measuring build of the
//   extrusion program, scenes 0 whole frame, 1 8 x 8 grid (both as Effect), 2 and 3 the emblem
//   of EmblemSpin at "Depth" 0 and 0.3, 4 and 5 the stages rect64 and tri64; counters described
//   at MarchReads() below.
//
// Every row sets up the host's frame buffer and viewport before each frame, as a host does, and
// fails when its last frame did not draw what it should: a row's figure does not depend on
// which rows ran before it. Read a figure from a row run alone:
//   ./build/linux/bench_render --benchmark_filter='^Effect/whole/quality:1/'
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
#include "bench/count_buffer.h"
#include "bench/generated_preset.h"
#include "effect/params.h"
#include "effect/shaders.h"
#include "framework/framework.h"
#include "geometry/units.h"
#include "slices/slice_loader.h"
#include "testing/gl_test_bed.h"
#include "testing/march_probes.h"
#include "testing/reference_volumary.h"
#include "testing/volumary_probe.h"
#include "testing/slices_test_util.h"
#include "testing/test_params.h"
#include "tools/volumary-host/media/media.h"
#include "testing/picture_difference.h"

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
// A frame of the logo covers far more than this; one drawn into a corner of the target, less.
constexpr double kLeastDrawnShare = 0.005;
// Edge-on, the spinning emblem is a thin upright bar.
constexpr double kLeastEmblemShare = 0.002;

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

// What a host does before each frame: its frame buffer bound, the viewport over all of it (the
// output is the input's size in every row), so that no row measures what the one before left.
void hostSetUp(const HostFrame& host) {
    fx::glBindFramebuffer(fx::GL_FRAMEBUFFER, host.record.HostFBO);
    fx::glViewport(0, 0, static_cast<fx::GLsizei>(host.input.Width), static_cast<fx::GLsizei>(host.input.Height));
}

// Whether the last frame drew the picture over the whole target and not into a corner: its
// covered pixels reach past the middle both ways and cover at least `leastShare` of it.
bool drewPicture(const HostFrame& host, double leastShare, std::string& why) {
    const int w = static_cast<int>(host.input.Width), h = static_cast<int>(host.input.Height);
    const std::vector<Rgba8> pixels = gltest::readPixels(host.record.HostFBO, w, h);
    int right = -1, top = -1;
    long covered = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (pixels[static_cast<size_t>(y * w + x)].a != 0) {
                ++covered;
                right = std::max(right, x);
                top = std::max(top, y);
            }
    const double share = static_cast<double>(covered) / (static_cast<double>(w) * h);
    if (right >= w / 2 && top >= h / 2 && share >= leastShare) return true;
    why = "the frame drew " + std::to_string(share * 100.0) + " % of the target, up to " + std::to_string(right) +
          ", " + std::to_string(top);
    return false;
}

class BenchVolumary : public gltest::ReferenceVolumary {
public:
    BenchVolumary() : ReferenceVolumary(fx::FxPluginConfig{effect::kParams, effect::kParamCount, [this] { return now; }}) {}
    const effect::UnitBoxes& unitBoxes() const { return VolumaryProbe::unitBoxes(*this); }
    fx::GlProgram& extrusionProgram() { return VolumaryProbe::extrusionProgram(*this); }
    effect::CoverageMap& coverageMap() { return VolumaryProbe::coverageMap(*this); }
    effect::UnitLayoutBuilder& layoutBuilder() { return VolumaryProbe::layoutBuilder(*this); }
    FFResult frame(HostFrame& host) {
        now += kFrameStep;
        hostSetUp(host);
        return ProcessOpenGL(&host.record);
    }
    double now = 100.0;
};

// An effect that never sets up: every frame is the framework's copy of the input.
class CopyOnly : public fx::FxPlugin {
public:
    CopyOnly() : fx::FxPlugin(fx::FxPluginConfig{nullptr, 0}) {}

protected:
    bool initGL() override { return false; }
    void deinitGL() override {}
    void render(const fx::FrameContext&) override {}
};

HostFrame hostFrame() { return HostFrame(bed().texture, kWidth, kHeight, bed().host.fbo); }

const FFGLViewportStruct kViewport{0, 0, kWidth, kHeight};

// Per synchronised frame: wall seconds, and CPU seconds of the whole process, which counts
// llvmpipe's rendering threads too. The CPU figure moves far less with the machine's load.
struct FrameCost {
    double wall = 0.0, cpu = 0.0;
};

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The cost per frame of `frames` calls of `frame`, each followed by a read-back.
template <typename Frames>
FrameCost costOf(Frames frames) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    const int count = frames();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return FrameCost{took.count() / std::max(count, 1), (processCpuSeconds() - cpuStart) / std::max(count, 1)};
}

// Cost per synchronised frame over the benchmark's iterations.
template <typename Frame>
FrameCost costPerFrame(benchmark::State& state, Frame frame) {
    return costOf([&] {
        int count = 0;
        for (auto _ : state) {
            frame();
            sync();
            ++count;
        }
        return count;
    });
}

// Wall and CPU ratios of `cost` to `base`, as counters `name` and cpu_`name`.
void ratioCounters(benchmark::State& state, const std::string& name, FrameCost cost, FrameCost base) {
    if (base.wall > 0.0) state.counters[name] = cost.wall / base.wall;
    if (base.cpu > 0.0) state.counters["cpu_" + name] = cost.cpu / base.cpu;
}

// Cost of a synchronised copy frame, measured once per run.
FrameCost copyCost() {
    static const FrameCost cost = [] {
        CopyOnly copy;
        copy.InitGL(&kViewport);
        HostFrame frame = hostFrame();
        auto copyFrame = [&] {
            hostSetUp(frame);
            copy.ProcessOpenGL(&frame.record);
        };
        for (int i = 0; i < 5; ++i) copyFrame();
        sync();
        const FrameCost measured = costOf([&] {
            constexpr int kFrames = 40;
            for (int i = 0; i < kFrames; ++i) {
                copyFrame();
                sync();
            }
            return kFrames;
        });
        copy.DeInitGL();
        // The far side of the logo's ring, copied through.
        if (gltest::readPixel(bed().host.fbo, 1000, 540) != Rgba8{250, 140, 30, 255}) {
            std::fprintf(stderr, "the copy frame did not copy the input\n");
            std::abort();
        }
        return measured;
    }();
    return cost;
}

// Layouts by unit count: 1 = "Whole Frame", 0 = "Each Slice" without a preset (the whole frame
// again), n x n = a grid.
void setLayout(BenchVolumary& effect, int units) {
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(std::max(units, 1)))));
    setRowValue(effect, effect::kRowTarget, units == 1 ? 0.0f : 1.0f);
    setRowValue(effect, effect::kRowSlices, units == 0 ? 0.0f : 1.0f);
    setRowValue(effect, effect::kRowGridColumns, static_cast<float>(side));
    setRowValue(effect, effect::kRowGridRows, static_cast<float>(side));
    setRowValue(effect, effect::kRowGridGap, units > 64 ? 0.0f : 4.0f);
}

// Default look and motion, without the intro: a steady show.
void warmUp(BenchVolumary& effect, HostFrame& frame) {
    setRowValue(effect, effect::kRowIntro, 0);
    effect.InitGL(&kViewport);
    for (int i = 0; i < kWarmUpFrames; ++i) effect.frame(frame);
    sync();
}

// The stage: one slice over the whole 1920 x 1080 composition and 96 slices of 80 x 75 spread
// over it in 12 columns and 8 rows.
enum class Stage { None, Big, Small, Mixed, Rect64, Tri64 };
constexpr int kSmallColumns = 12, kSmallRows = 8;
constexpr int kCellsAcross = 8;

// One slice of the 64 in cell (k, j) of the 8 x 8 grid over the composition.
std::string cellSlice(Stage stage, int k, int j) {
    const float x = 240.0f * static_cast<float>(k), y = 135.0f * static_cast<float>(j);
    if (stage == Stage::Rect64) return slicetest::slice("Cell", x + 40.0f, y + 22.5f, 160, 90);
    return "<Polygon uniqueId=\"9\"><Params name=\"Common\">" + slicetest::nameParam("Cell") + "</Params>" +
           slicetest::pointList("InputContour", {x, y + 127.5f, x + 240.0f, y + 127.5f, x + 120.0f, y + 7.5f}) +
           "</Polygon>";
}

std::string stageSlices(Stage stage) {
    std::string layers;
    if (stage == Stage::Big || stage == Stage::Mixed) layers += slicetest::slice("Big", 0, 0, 1920, 1080);
    if (stage == Stage::Small || stage == Stage::Mixed)
        for (int j = 0; j < kSmallRows; ++j)
            for (int k = 0; k < kSmallColumns; ++k)
                layers += slicetest::slice("Small", 40.0f + 160.0f * k, 40.0f + 130.0f * j, 80, 75);
    if (stage == Stage::Rect64 || stage == Stage::Tri64)
        for (int j = 0; j < kCellsAcross; ++j)
            for (int k = 0; k < kCellsAcross; ++k) layers += cellSlice(stage, k, j);
    return slicetest::preset(slicetest::screen(layers));
}

int stageUnits(Stage stage) {
    const int small = kSmallColumns * kSmallRows;
    if (stage == Stage::Rect64 || stage == Stage::Tri64) return kCellsAcross * kCellsAcross;
    return stage == Stage::Big ? 1 : stage == Stage::Small ? small : small + 1;
}

// "Each Slice" on a preset file with the stage; frames until the loader has delivered it.
bool loadStage(BenchVolumary& effect, HostFrame& frame, const slicetest::TempDir& dir, Stage stage) {
    const std::string file = dir.write("stage" + std::to_string(static_cast<int>(stage)) + ".xml", stageSlices(stage));
    setRowValue(effect, effect::kRowTarget, 1.0f);
    setRowValue(effect, effect::kRowSlices, 0.0f);
    effect.SetTextParameter(static_cast<FFUInt32>(effect.firstParamOfRow(effect::kRowPresetFile)), file.c_str());
    return slicetest::waitFor([&] {
        effect.frame(frame);
        sync();
        return effect.unitBoxes().unitCount() == stageUnits(stage);
    });
}

// Per stage and quality, what the Effect row measured: the mixed stage and the triangles divide
// by it.
struct StageFigures {
    FrameCost cost;
    double fragments = -1.0;  // fragment shader invocations of one frame; -1 when not counted
    double drawn = 0.0;       // pixels the frame covers
};
std::map<std::pair<Stage, int>, StageFigures>& stageFigures() {
    static std::map<std::pair<Stage, int>, StageFigures> figures;
    return figures;
}

// Pixels of the target the last frame covered.
double drawnPixels(const HostFrame& host) {
    const std::vector<Rgba8> pixels = gltest::readPixels(host.record.HostFBO, static_cast<int>(host.input.Width),
                                                         static_cast<int>(host.input.Height));
    return static_cast<double>(std::count_if(pixels.begin(), pixels.end(), [](Rgba8 p) { return p.a != 0; }));
}

// Effect frame time at one "Quality", for the whole frame (units 1), an 8 x 8 grid (64) or a
// stage of slices; beside it the fragments one more frame shades (fragments_k, thousands;
// load-independent) and the pixels it covers (drawn_k).
void Effect(benchmark::State& state, int units, Stage stage) {
    if (!bed().ready) return state.SkipWithError("no GL context");
    const int quality = static_cast<int>(state.range(0));
    BenchVolumary effect;
    setLayout(effect, units);
    setRowValue(effect, effect::kRowQuality, static_cast<float>(quality));
    HostFrame frame = hostFrame();
    warmUp(effect, frame);
    slicetest::TempDir dir;
    if (stage != Stage::None && !loadStage(effect, frame, dir, stage)) return state.SkipWithError("stage not loaded");
    const FrameCost copy = copyCost();
    StageFigures figures;
    figures.cost = costPerFrame(state, [&] { effect.frame(frame); });
    std::string why;
    if (!drewPicture(frame, kLeastDrawnShare, why)) state.SkipWithError(why.c_str());
    const unsigned query = bench::beginFragmentCount();
    effect.frame(frame);
    const int64_t fragments = bench::endFragmentCount(query);
    figures.fragments = static_cast<double>(fragments);
    figures.drawn = drawnPixels(frame);
    state.counters["units"] = effect.unitBoxes().unitCount();
    state.counters["copy_ms"] = copy.wall * 1e3;
    ratioCounters(state, "vs_copy", figures.cost, copy);
    if (fragments >= 0) state.counters["fragments_k"] = figures.fragments / 1e3;
    state.counters["drawn_k"] = figures.drawn / 1e3;
    stageFigures()[{stage, quality}] = figures;
    const auto measured = [&](Stage part) {
        const auto found = stageFigures().find({part, quality});
        return found == stageFigures().end() ? nullptr : &found->second;
    };
    if (stage == Stage::Mixed && measured(Stage::Big) && measured(Stage::Small)) {
        const FrameCost big = measured(Stage::Big)->cost, small = measured(Stage::Small)->cost;
        ratioCounters(state, "vs_parts", figures.cost, FrameCost{big.wall + small.wall, big.cpu + small.cpu});
    }
    if (const StageFigures* rectangles = stage == Stage::Tri64 ? measured(Stage::Rect64) : nullptr) {
        ratioCounters(state, "vs_rect64", figures.cost, rectangles->cost);
        if (fragments >= 0 && rectangles->fragments > 0.0)
            state.counters["fragments_vs_rect64"] = figures.fragments / rectangles->fragments;
        // The same area of picture: triangles that showed their whole boxes would cover far more.
        const double drawnRatio = figures.drawn / std::max(rectangles->drawn, 1.0);
        state.counters["drawn_vs_rect64"] = drawnRatio;
        if (drawnRatio < 0.7 || drawnRatio > 1.3) state.SkipWithError("the triangles do not cover the rectangles' area");
    }
    effect.DeInitGL();
    slices::SliceLoader::instance().shutdown();
}

// The stages tri64 and rect64 of the Effect rows, each in an instance of its own, their frames
// taking turns: load that comes and goes falls on both alike. vs_rect64 and cpu_vs_rect64, the
// triangles' wall and CPU time per frame over the rectangles'.
void TrianglesVsRectangles(benchmark::State& state) {
    if (!bed().ready) return state.SkipWithError("no GL context");
    HostFrame frame = hostFrame();
    slicetest::TempDir dir;
    BenchVolumary rectangles, triangles;
    const std::pair<BenchVolumary*, Stage> stages[] = {{&rectangles, Stage::Rect64}, {&triangles, Stage::Tri64}};
    for (const auto& [effect, stage] : stages) {
        setRowValue(*effect, effect::kRowQuality, static_cast<float>(state.range(0)));
        warmUp(*effect, frame);
        if (!loadStage(*effect, frame, dir, stage)) return state.SkipWithError("stage not loaded");
    }
    FrameCost costs[2];
    for (auto _ : state)
        for (int k = 0; k < 2; ++k) {
            const FrameCost one = costOf([&] {
                stages[k].first->frame(frame);
                sync();
                return 1;
            });
            costs[k].wall += one.wall;
            costs[k].cpu += one.cpu;
        }
    std::string why;
    if (!drewPicture(frame, kLeastDrawnShare, why)) state.SkipWithError(why.c_str());
    ratioCounters(state, "vs_rect64", costs[1], costs[0]);
    for (const auto& [effect, stage] : stages) effect->DeInitGL();
    slices::SliceLoader::instance().shutdown();
}

// Effect, with the march reading every sample.
void StraightMarch(benchmark::State& state) {
    if (!bed().ready) return state.SkipWithError("no GL context");
    BenchVolumary effect;
    effect.straightMarch = true;
    setLayout(effect, static_cast<int>(state.range(0)));
    setRowValue(effect, effect::kRowQuality, static_cast<float>(state.range(1)));
    HostFrame frame = hostFrame();
    warmUp(effect, frame);
    ratioCounters(state, "vs_copy", costPerFrame(state, [&] { effect.frame(frame); }), copyCost());
    std::string why;
    if (!drewPicture(frame, kLeastDrawnShare, why)) state.SkipWithError(why.c_str());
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
    const FrameCost copy = copyCost();
    const FrameCost cost = costPerFrame(state, [&] {
        hostSetUp(host);
        effect.coverageMap().build(frame, 0, 0.08f);
    });
    ratioCounters(state, "vs_copy", cost, copy);
    hostSetUp(host);
    // The logo's transparent corner is empty, its ring is not.
    const fx::GlTexture& cells = effect.coverageMap().texture(effect::CoveragePass::Cells);
    const std::vector<Rgba8> map = gltest::readTexture(cells.name, cells.width, cells.height);
    auto cell = [&](int x, int y) { return map[static_cast<size_t>((y / effect::kMapCell) * cells.width + x / effect::kMapCell)].r; };
    if (effect.coverageMap().status() != effect::CoverageMapStatus::Ready || cell(40, 40) != 0 || cell(1000, 540) != 255)
        state.SkipWithError("the coverage map does not show the logo");
    effect.DeInitGL();
}

constexpr int kEmblemWidth = 1280, kEmblemHeight = 720;

// The built-in emblem at 1280 x 720, and a host target of its size.
HostFrame emblemFrame() {
    constexpr int kW = kEmblemWidth, kH = kEmblemHeight;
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
    return HostFrame(emblem, kW, kH, target.fbo);
}

// "Spin Y" at "Depth" depthPercent / 100, no intro; frames step by kAngleStep seconds more, so that
// they spread over the turn, the same angles in every row.
constexpr double kAngleStep = 0.37;
void spinEmblem(BenchVolumary& effect, HostFrame& frame, int depthPercent) {
    setRowValue(effect, effect::kRowMotion, 1);  // "Spin Y"
    setRowValue(effect, effect::kRowSpeed, 1);
    setRowValue(effect, effect::kRowDepth, static_cast<float>(depthPercent) / 100.0f);
    setRowValue(effect, effect::kRowIntro, 0);
    const FFGLViewportStruct viewport{0, 0, kEmblemWidth, kEmblemHeight};
    effect.InitGL(&viewport);
    effect.frame(frame);
}

// The built-in emblem, spinning, at 1280 x 720.
void EmblemSpin(benchmark::State& state) {
    if (!bed().ready) return state.SkipWithError("no GL context");
    static FrameCost depth0[2];  // by straight
    const int depthPercent = static_cast<int>(state.range(0));
    const bool straight = state.range(1) != 0;
    BenchVolumary effect;
    effect.straightMarch = straight;
    HostFrame frame = emblemFrame();
    spinEmblem(effect, frame, depthPercent);
    const FrameCost cost = costPerFrame(state, [&] {
        effect.now += kAngleStep;
        effect.frame(frame);
        gltest::readPixel(frame.record.HostFBO, 0, 0);
    });
    std::string why;
    if (!drewPicture(frame, kLeastEmblemShare, why)) state.SkipWithError(why.c_str());
    state.counters["ms"] = cost.wall * 1e3;
    state.counters["cpu_ms"] = cost.cpu * 1e3;
    if (depthPercent == 0) depth0[straight] = cost;
    ratioCounters(state, "vs_depth0", cost, depth0[straight]);
    effect.DeInitGL();
}

// The emblem, drawn at w x h, as a premultiplied texture (rows bottom first).
unsigned emblemTexture(int w, int h) {
    vhost::Picture picture = vhost::drawEmblem(w, h);
    vhost::premultiply(picture.rgba);
    std::vector<Rgba8> pixels(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &picture.rgba[static_cast<size_t>(4 * ((h - 1 - y) * w + x))];
            pixels[static_cast<size_t>(y * w + x)] = Rgba8{p[0], p[1], p[2], p[3]};
        }
    return gltest::createTexture(w, h, pixels);
}

// One still frame of the emblem at w x h with `settings`, read back premultiplied, rows bottom first.
vhost::Picture stillEmblem(const std::vector<std::pair<int, float>>& settings, int w, int h) {
    const unsigned texture = emblemTexture(w, h);
    gltest::HostTarget target = gltest::createHostTarget(w, h);
    HostFrame frame(texture, w, h, target.fbo);
    BenchVolumary effect;
    for (const auto& [row, value] : settings) setRowValue(effect, row, value);
    const FFGLViewportStruct viewport{0, 0, static_cast<fx::GLuint>(w), static_cast<fx::GLuint>(h)};
    effect.InitGL(&viewport);
    effect.frame(frame);
    vhost::Picture out{w, h, {}};
    for (const Rgba8& p : gltest::readPixels(target.fbo, w, h)) out.rgba.insert(out.rgba.end(), {p.r, p.g, p.b, p.a});
    effect.DeInitGL();
    gltest::releaseHostTarget(target);
    fx::glDeleteTextures(1, reinterpret_cast<const fx::GLuint*>(&texture));
    return out;
}

// The picture's error against its own render at 4 x 4 the size, box-filtered down, over the
// pixels the object covers: the 99th percentile (p99, out of 255) and the share of pixels off
// by more than 8/255 (off_pct). Still emblem scenes at 640 x 360 by "Quality" (0 Low, 1
// Medium, 2 High): 0 turned, 1 deep walls, 2 a still 3 x 2 grid. Load-independent figures.
void PictureError(benchmark::State& state) {
    if (!bed().ready) return state.SkipWithError("no GL context");
    constexpr int kW = 640, kH = 360, kFactor = 4;
    const std::vector<std::pair<int, float>> still = {
        {effect::kRowIntro, 0}, {effect::kRowMotion, 0}, {effect::kRowIntroOnClipStart, 0}, {effect::kRowQuality, float(state.range(1))}};
    const std::vector<std::pair<int, float>> scenes[] = {
        {{effect::kRowRotateY, 40}, {effect::kRowRotateX, -20}, {effect::kRowDepth, 0.3f}},
        {{effect::kRowRotateY, 55}, {effect::kRowRotateX, 15}, {effect::kRowDepth, 0.8f}},
        {{effect::kRowTarget, 1}, {effect::kRowSlices, 1}, {effect::kRowGridColumns, 3}, {effect::kRowGridRows, 2}, {effect::kRowRotateY, 30},
         {effect::kRowRotateX, 10}, {effect::kRowDepth, 0.4f}},
    };
    std::vector<std::pair<int, float>> settings = still;
    const auto& scene = scenes[state.range(0)];
    settings.insert(settings.end(), scene.begin(), scene.end());
    testpic::CoverageError e;
    for (auto _ : state) {
        const vhost::Picture normal = stillEmblem(settings, kW, kH);
        const vhost::Picture large = stillEmblem(settings, kW * kFactor, kH * kFactor);
        vhost::Picture reference{kW, kH, {}};
        vhost::boxFilterDown(large.rgba, kW, kH, kFactor, reference.rgba);
        e = testpic::compareCovered(normal, reference, 8);
    }
    state.counters["p99"] = e.p99;
    state.counters["off_pct"] = e.offShare * 100.0;
    state.counters["covered"] = static_cast<double>(e.covered);
}

// The measuring build of the extrusion program: per path (kMarchPathNames), the fragments that
// end on it, the input reads and the coverage map look-ups they made, summed in a storage buffer;
// after the paths, the reads and look-ups made by blocks of pixels shaded together (a read a
// block makes counts once, however many of its pixels take part), the block's size, and the
// slice mask reads of all fragments and of their blocks.
constexpr int kCountsPerPath = 3;
constexpr int kBlockCounts = 5;
constexpr int kCounts = kMarchPathCount * kCountsPerPath + kBlockCounts;
const char* const kCountingProbes = R"glsl(
layout(std430, binding = 0) buffer MarchCounts { uint counts[]; };
int gInputReads = 0;
int gMapReads = 0;
int gMaskReads = 0;
int gBlockReads = 0;
int gBlockMapReads = 0;
int gBlockMaskReads = 0;
// The pixel that counts for its block: the first one taking part.
bool countsForBlock() { return BLOCK_LEAD; }
void noteInputRead() {
    ++gInputReads;
    if (countsForBlock()) ++gBlockReads;
}
void noteMapRead() {
    ++gMapReads;
    if (countsForBlock()) ++gBlockMapReads;
}
void noteMaskRead() {
    ++gMaskReads;
    if (countsForBlock()) ++gBlockMaskReads;
}
void notePath(int path) {
    atomicAdd(counts[3 * path], 1u);
    atomicAdd(counts[3 * path + 1], uint(gInputReads));
    atomicAdd(counts[3 * path + 2], uint(gMapReads));
    int blocks = BLOCK_COUNTS_AT;
    atomicAdd(counts[blocks], uint(gBlockReads));
    atomicAdd(counts[blocks + 1], uint(gBlockMapReads));
    atomicMax(counts[blocks + 2], uint(BLOCK_SIZE));
    atomicAdd(counts[blocks + 3], uint(gMaskReads));
    atomicAdd(counts[blocks + 4], uint(gBlockMaskReads));
}
)glsl";
static_assert(kCountsPerPath == 3 && kBlockCounts == 5, "the probes above lay out the counts");

// Blocks from the subgroup ballot where the context has it; else no block counts.
const char* const kBallotBlocks =
    "#extension GL_ARB_shader_ballot : require\n#extension GL_ARB_gpu_shader_int64 : require\n"
    "#define BLOCK_LEAD (findLSB(uint(ballotARB(true))) == int(gl_SubGroupInvocationARB))\n"
    "#define BLOCK_SIZE gl_SubGroupSizeARB\n";
const char* const kNoBlocks = "#define BLOCK_LEAD false\n#define BLOCK_SIZE 0\n";

// Scenes of the read counts: the rows above, by the same set-up.
enum class ReadScene { Whole, Grid8x8, Emblem0, Emblem30, Rect64, Tri64 };

// Frames the measuring build draws in each scene; the figures are per frame.
constexpr int kCountedFrames = 12;

// Per scene and path: fragments per frame (k<path>, thousands; fragments_k, all of them), mean
// input reads (r<path>) and map look-ups (m<path>) per fragment of the path, and over every
// fragment not discarded ("covered"): mean input reads (reads/covered), mean map look-ups
// (map/covered) and input reads per frame (reads_M, millions); the slice mask reads of all
// fragments per frame (mask_k, thousands). Load-independent: the same figures on any machine and
// in any run. Where the context can tell which pixels are shaded together (a subgroup ballot),
// the input reads, map look-ups and mask reads their blocks made per frame (block_reads_k,
// block_map_k, block_mask_k, thousands) and the block's size in pixels (block_px): what a
// renderer that runs a block's pixels in lockstep pays. The row's time includes building the
// measuring program: not a figure.
void MarchReads(benchmark::State& state) {
    if (!bed().ready) return state.SkipWithError("no GL context");
    const ReadScene scene = static_cast<ReadScene>(state.range(0));
    const bool straight = state.range(1) != 0;
    const int quality = static_cast<int>(state.range(2));
    BenchVolumary effect;
    effect.straightMarch = straight;
    const bool emblem = scene == ReadScene::Emblem0 || scene == ReadScene::Emblem30;
    HostFrame frame = emblem ? emblemFrame() : hostFrame();
    setRowValue(effect, effect::kRowQuality, static_cast<float>(quality));
    if (emblem) {
        spinEmblem(effect, frame, scene == ReadScene::Emblem30 ? 30 : 0);
    } else {
        setLayout(effect, scene == ReadScene::Whole ? 1 : 64);
        warmUp(effect, frame);
    }
    slicetest::TempDir dir;
    const bool stage = scene == ReadScene::Rect64 || scene == ReadScene::Tri64;
    if (stage && !loadStage(effect, frame, dir, scene == ReadScene::Rect64 ? Stage::Rect64 : Stage::Tri64))
        return state.SkipWithError("stage not loaded");
    const unsigned buffer = bench::createCountBuffer(kCounts);
    if (!buffer) return state.SkipWithError("no storage buffers: GL 4.3 needed");
    fx::GlProgram measuring;
    std::string log;
    // The build the row's "Quality" draws with.
    const auto fragment = [quality](const char* blocks) {
        return std::string("#version 430 core\n") + blocks + "#define BLOCK_COUNTS_AT " +
               std::to_string(kCountsPerPath * kMarchPathCount) + "\n" + fx::kFragPrelude +
               probedExtrusionFragmentBody(kCountingProbes, effect::kMarchQualities[quality].rays);
    };
    if (!measuring.build(effect::extrusionVertexShader().c_str(), fragment(kBallotBlocks).c_str(), &log) &&
        !measuring.build(effect::extrusionVertexShader().c_str(), fragment(kNoBlocks).c_str(), &log)) {
        bench::deleteCountBuffer(buffer);
        return state.SkipWithError(("the measuring build failed: " + log).c_str());
    }
    std::swap(effect.extrusionProgram(), measuring);
    std::vector<double> sums(kCounts, 0.0);
    for (auto _ : state) {
        for (int i = 0; i < kCountedFrames; ++i) {
            bench::zeroCounts(buffer, kCounts);
            if (emblem) effect.now += kAngleStep;
            effect.frame(frame);
            const std::vector<uint32_t> counts = bench::readCounts(buffer, kCounts);
            for (int k = 0; k < kCounts; ++k) sums[static_cast<size_t>(k)] += counts[static_cast<size_t>(k)];
        }
    }
    std::swap(effect.extrusionProgram(), measuring);
    measuring.release();
    bench::deleteCountBuffer(buffer);
    std::string why;
    if (!drewPicture(frame, emblem ? kLeastEmblemShare : kLeastDrawnShare, why)) state.SkipWithError(why.c_str());
    const double frames = static_cast<double>(kCountedFrames * std::max<benchmark::IterationCount>(state.iterations(), 1));
    double covered = 0.0, reads = 0.0, lookUps = 0.0;
    for (int p = 0; p < kMarchPathCount; ++p) {
        const double fragments = sums[static_cast<size_t>(kCountsPerPath * p)] / frames;
        const double pathReads = sums[static_cast<size_t>(kCountsPerPath * p + 1)] / frames;
        const double pathLookUps = sums[static_cast<size_t>(kCountsPerPath * p + 2)] / frames;
        const std::string name = kMarchPathNames[p];
        state.counters["k" + name] = fragments / 1e3;
        if (p != 0) {
            state.counters["r" + name] = fragments > 0.0 ? pathReads / fragments : 0.0;
            state.counters["m" + name] = fragments > 0.0 ? pathLookUps / fragments : 0.0;
            covered += fragments;
            reads += pathReads;
            lookUps += pathLookUps;
        }
    }
    state.counters["fragments_k"] = (covered + sums[0] / frames) / 1e3;
    state.counters["reads/covered"] = covered > 0.0 ? reads / covered : 0.0;
    state.counters["map/covered"] = covered > 0.0 ? lookUps / covered : 0.0;
    state.counters["reads_M"] = reads / 1e6;
    const size_t blocks = kCountsPerPath * kMarchPathCount;
    const double blockSize = sums[blocks + 2] / frames;  // the same every frame
    state.counters["mask_k"] = sums[blocks + 3] / frames / 1e3;
    if (blockSize > 0.0) {
        state.counters["block_reads_k"] = sums[blocks] / frames / 1e3;
        state.counters["block_map_k"] = sums[blocks + 1] / frames / 1e3;
        state.counters["block_mask_k"] = sums[blocks + 4] / frames / 1e3;
        state.counters["block_px"] = blockSize;
    }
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
        setRowValue(effect, effect::kRowMotion, 0);
        setRowValue(effect, effect::kRowShineSpeed, 0);
    }
    HostFrame frame = hostFrame();
    warmUp(effect, frame);
    g_texSubImage = fx::glTexSubImage2D;
    gltest::ScopedEntryPoint<fx::glTexSubImage2DFn> counting(fx::glTexSubImage2D, countedTexSubImage);
    g_poseUploads = 0;
    long allocations = 0, rebuilds = 0;
    std::string key = effect.unitBoxes().contourKey();
    for (auto _ : state) {
        gltest::countAllocations(true);
        const double start = threadCpuSeconds();
        effect.frame(frame);
        const double cpu = threadCpuSeconds() - start;
        gltest::countAllocations(false);
        allocations += gltest::allocationsCounted();
        state.SetIterationTime(cpu);
        if (effect.unitBoxes().contourKey() != key) {
            ++rebuilds;
            key = effect.unitBoxes().contourKey();
        }
        sync();
    }
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["units"] = effect.unitBoxes().unitCount();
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
    state.counters["units"] = effect.unitBoxes().unitCount();
}

// A layout of triangle slices, one in each cell of a side x side grid over 1920 x 1080, each
// moved `shift` pixels to the right, and slice `moved` (none when -1) one more.
slices::SliceSet triangleLayout(int side, float shift, int moved) {
    slices::SliceSet set;
    set.compositionWidth = kWidth;
    set.compositionHeight = kHeight;
    const float w = static_cast<float>(kWidth) / side, h = static_cast<float>(kHeight) / side;
    for (int j = 0; j < side; ++j)
        for (int k = 0; k < side; ++k) {
            const float x = w * k + shift + (j * side + k == moved ? 1.0f : 0.0f), y = h * j;
            set.slices.push_back({"Cell", 1, true, false, {x, y + 0.95f * h, x + w, y + 0.95f * h, x + 0.5f * w, y + 0.05f * h}});
        }
    return set;
}

// The CPU side of a rebuild of a layout of triangles (polygons, boxes and masks; what
// SliceGeom::update does before its uploads), taking turns between two layouts: every outline
// moved (one:0), or one (one:1). ms per rebuild, and fields/rebuild, the masks computed anew;
// the others are copied from the last build.
void MaskRebuild(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    const bool one = state.range(1) != 0;
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(units))));
    slices::UnitLayout layout;
    layout.mode = slices::UnitLayout::Slices;
    layout.width = kWidth;
    layout.height = kHeight;
    const slices::SliceSet layouts[2] = {triangleLayout(side, 0.0f, -1), triangleLayout(side, one ? 0.0f : 1.0f, one ? units / 2 : -1)};
    std::vector<geometry::OutlinePolygon> polygons;
    std::vector<geometry::UnitBox> boxes;
    geometry::SliceMaskAtlas atlas;
    const auto rebuild = [&](const slices::SliceSet& set) {
        geometry::unitPolygons(layout, &set, polygons);
        geometry::unitBoxes(polygons, boxes);
        atlas.build(polygons, boxes);
    };
    // The first build computes every field, whatever the row: not timed.
    rebuild(layouts[1]);
    long rebuilds = 0, computed = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        rebuild(layouts[rebuilds % 2]);
        state.SetIterationTime(threadCpuSeconds() - start);
        computed += atlas.fieldsComputed;
        ++rebuilds;
    }
    state.counters["units"] = static_cast<double>(polygons.size());
    state.counters["fields/rebuild"] = static_cast<double>(computed) / static_cast<double>(std::max(rebuilds, 1L));
    state.counters["atlas_Mpx"] = static_cast<double>(atlas.width) * atlas.height / 1e6;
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
void timeRefreshes(slices::SliceFeed& feed, int count, FrameTimes& t) {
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
    slices::SliceFeed& feed = effect.layoutBuilder().sliceFeed();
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
    setRowValue(effect, effect::kRowTarget, 1.0f);
    setRowValue(effect, effect::kRowSlices, 0.0f);
    setRowValue(effect, effect::kRowSliceFrom, 1.0f);  // frames draw 16 slices; the loader reads them all
    setRowValue(effect, effect::kRowSliceTo, 16.0f);
    effect.SetTextParameter(static_cast<FFUInt32>(effect.firstParamOfRow(effect::kRowPresetFile)), preset.u8string().c_str());
    HostFrame frame = hostFrame();
    warmUp(effect, frame);
    const slices::SliceFeed& feed = effect.layoutBuilder().sliceFeed();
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
        setRowValue(layers[i], effect::kRowIntro, 0);
        setRowValue(layers[i], effect::kRowTarget, 1.0f);
        setRowValue(layers[i], effect::kRowSlices, 0.0f);
        setRowValue(layers[i], effect::kRowSliceFrom, 1.0f);  // the big preset's layer draws 16 slices
        setRowValue(layers[i], effect::kRowSliceTo, 16.0f);
        layers[i].SetTextParameter(static_cast<FFUInt32>(layers[i].firstParamOfRow(effect::kRowPresetFile)),
                                   files[i].c_str());
        layers[i].InitGL(&viewport);
    }
    const auto ownSet = [&](int i) {
        const auto& set = layers[i].layoutBuilder().sliceFeed().set();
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
            layers[0].layoutBuilder().sliceFeed().ask(big, true);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 4; ++i) {
                timeRefreshes(layers[i].layoutBuilder().sliceFeed(), kRefreshesPerFrame, times);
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
BENCHMARK(TrianglesVsRectangles)
    ->ArgName("quality")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(16);
BENCHMARK(CoverageMapPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(EmblemSpin)
    ->ArgNames({"depth_percent", "straight"})
    ->ArgsProduct({{0, 30}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(12);
BENCHMARK(MarchReads)
    ->ArgNames({"scene", "straight", "quality"})
    ->ArgsProduct({{static_cast<int>(ReadScene::Whole), static_cast<int>(ReadScene::Grid8x8),
                    static_cast<int>(ReadScene::Emblem0), static_cast<int>(ReadScene::Emblem30),
                    static_cast<int>(ReadScene::Rect64), static_cast<int>(ReadScene::Tri64)},
                   {0, 1},
                   {1, 2}})
    ->Iterations(1);
BENCHMARK(PictureError)
    ->ArgNames({"scene", "quality"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(MaskRebuild)
    ->ArgNames({"units", "one"})
    ->ArgsProduct({{64, 1024}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(9);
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
                                 EffectRow{"mixed", 0, Stage::Mixed}, EffectRow{"rect64", 0, Stage::Rect64},
                                 EffectRow{"tri64", 0, Stage::Tri64}})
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
    slices::SliceLoader::instance().shutdown();
    return 0;
}
