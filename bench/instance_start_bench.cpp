// Instances starting during a show, through plugMain as a host makes them, at 1280 x 720 on
// the GL test bed (its own host target and input, set up here):
//
// InstanceStart: wall time of InstantiateGL plus the first frame, for the first instance of a
//   context (`first_ms`), a second one in the same context (`second_ms`, which shares the
//   first's programs), and one in another context (`other_context_ms`: it builds its own, as
//   every instance did before programs were shared); `steady_ms`, a frame of a running
//   instance; `second_vs_steady` (target: <= 2). Each frame is synchronised by a read-back and
//   must have drawn. Mesa's shader cache is off for this program, so that every build is one.
// InstanceCycles: resident memory growth per instantiate / frame / de-instantiate cycle over
//   60 cycles after 10 to warm up (`rss_KiB_per_cycle`; it should be about 0), beside one
//   instance that stays, as on a stage where clips come and go (the programs are then shared;
//   the context's last instance releasing them is InstanceStart's every run).
#include "ffgl/ffgl.h"
#include "testing/gl_test_bed.h"
#include "tools/volumary-host/media/media.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <vector>

namespace {

// Before any context exists: a build the cache answered would not be a build.
const bool kShaderCacheOff = setenv("MESA_SHADER_CACHE_DISABLE", "true", 1) == 0;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr FFUInt32 kNumMotion = 11, kNumIntro = 24;

struct StartBed {
    gltest::HostTarget host;
    unsigned texture = 0;
    bool ready = false;
};

// A host target and the built-in emblem as input, in the context current when first asked.
StartBed makeBed() {
    StartBed bed;
    bed.host = gltest::createHostTarget(kWidth, kHeight);
    vhost::Picture emblem = vhost::drawEmblem(kWidth, kHeight);
    vhost::premultiply(emblem.rgba);
    std::vector<gltest::Rgba8> pixels(static_cast<size_t>(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = &emblem.rgba[static_cast<size_t>(4 * ((kHeight - 1 - y) * kWidth + x))];
            pixels[static_cast<size_t>(y * kWidth + x)] = gltest::Rgba8{p[0], p[1], p[2], p[3]};
        }
    bed.texture = gltest::createTexture(kWidth, kHeight, pixels);
    bed.ready = true;
    return bed;
}

void releaseBed(StartBed& bed) {
    gltest::deleteTexture(bed.texture);
    gltest::releaseHostTarget(bed.host);
    bed = StartBed{};
}

// Like a host: instantiate, then nothing moving, so that every frame draws the emblem.
FFInstanceID instantiate() {
    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    const FFMixed answer = plugMain(ffcode::InstantiateGL, ffPtr(&viewport), nullptr);
    if (answer.UIntValue == FF_FAIL) return nullptr;
    for (FFUInt32 number : {kNumMotion, kNumIntro}) {
        SetParameterStruct none{number, ffUInt(0)};
        plugMain(ffcode::SetParameter, ffPtr(&none), answer.PointerValue);
    }
    return answer.PointerValue;
}

// One frame into the bed, synchronised; false when it failed or drew nothing.
bool frame(FFInstanceID instance, StartBed& bed) {
    gltest::fillTarget(bed.host, gltest::Rgba8{});
    gltest::setViewport(0, 0, kWidth, kHeight);
    gltest::HostFrame host(bed.texture, kWidth, kHeight, bed.host.fbo);
    if (plugMain(ffcode::ProcessOpenGL, ffPtr(&host.record), instance).UIntValue != FF_SUCCESS) return false;
    return gltest::readPixel(bed.host.fbo, kWidth / 2, kHeight / 2).a != 0 ||
           gltest::readPixel(bed.host.fbo, kWidth / 3, kHeight / 2).a != 0;
}

void deinstantiate(FFInstanceID instance) { plugMain(ffcode::DeinstantiateGL, ffUInt(0), instance); }

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Instantiate and first frame; null (and `ms` untouched) when either failed.
FFInstanceID start(StartBed& bed, double& ms) {
    const auto t0 = std::chrono::steady_clock::now();
    FFInstanceID instance = instantiate();
    if (!instance) return nullptr;
    if (!frame(instance, bed)) {
        deinstantiate(instance);
        return nullptr;
    }
    ms = msSince(t0);
    return instance;
}

void InstanceStart(benchmark::State& state) {
    std::string why;
    if (!kShaderCacheOff || !gltest::contextCurrent(&why)) return state.SkipWithError(("no GL context: " + why).c_str());
    gltest::OtherContext other;
    if (!other.valid()) return state.SkipWithError("no second context");
    StartBed bed = makeBed();
    double first = 0, second = 0, otherContext = 0, steady = 0;
    int runs = 0;
    for (auto _ : state) {
        double a = 0, b = 0, c = 0;
        FFInstanceID one = start(bed, a);
        FFInstanceID two = one ? start(bed, b) : nullptr;
        if (!two) {
            if (one) deinstantiate(one);
            state.SkipWithError("an instance did not start or drew nothing");
            break;
        }
        constexpr int kSteadyFrames = 5;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteadyFrames; ++i) frame(two, bed);
        const double s = msSince(t0) / kSteadyFrames;

        other.makeCurrent();
        StartBed otherBed = makeBed();
        FFInstanceID three = start(otherBed, c);
        if (three) deinstantiate(three);
        releaseBed(otherBed);
        gltest::OtherContext::mainCurrent();
        deinstantiate(two);
        deinstantiate(one);  // the context's last instance: its programs go, the next run builds
        if (!three) {
            state.SkipWithError("the instance in the other context did not start");
            break;
        }
        first += a, second += b, otherContext += c, steady += s;
        ++runs;
    }
    releaseBed(bed);
    if (runs == 0) return;
    state.counters["first_ms"] = first / runs;
    state.counters["second_ms"] = second / runs;
    state.counters["other_context_ms"] = otherContext / runs;
    state.counters["steady_ms"] = steady / runs;
    state.counters["second_vs_steady"] = second / steady;
}

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

void InstanceCycles(benchmark::State& state) {
    std::string why;
    if (!gltest::contextCurrent(&why)) return state.SkipWithError(("no GL context: " + why).c_str());
    StartBed bed = makeBed();
    FFInstanceID stays = instantiate();
    const auto cycle = [&bed] {
        FFInstanceID instance = instantiate();
        const bool drew = instance && frame(instance, bed);
        if (instance) deinstantiate(instance);
        return drew;
    };
    constexpr int kWarmUp = 10, kCycles = 60;
    long growth = 0;
    for (auto _ : state) {
        bool drew = true;
        for (int i = 0; i < kWarmUp; ++i) drew = cycle() && drew;
        const long before = residentKiB();
        for (int i = 0; i < kCycles; ++i) drew = cycle() && drew;
        growth = residentKiB() - before;
        if (!drew || !stays) state.SkipWithError("a cycle drew nothing");
    }
    if (stays) deinstantiate(stays);
    releaseBed(bed);
    state.counters["rss_KiB_per_cycle"] = static_cast<double>(growth) / kCycles;
}

}  // namespace

BENCHMARK(InstanceStart)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(InstanceCycles)->Unit(benchmark::kMillisecond)->Iterations(1);
