// What plugMain's check of the instance handle costs, with 1 to 1024 live instances:
// `lookup_ns`, one look-up in a registry of that many handles; `plugMain_ns`, a cheap instance
// request (GetInputStatus) through plugMain, and `direct_ns`, the same request made on the
// instance itself, in one run; each in thread CPU time per call.
//
//   cmake --build build/linux --target bench_dispatch && ./build/linux/bench_dispatch
#include "ffgl/instance_registry.h"
#include "ffgl/plugin.h"
#include "testing/kit_seams.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

namespace {

struct Live {
    std::vector<std::unique_ptr<CFFGLPlugin>> instances;
    std::vector<FFInstanceID> handles;
    explicit Live(int count) {
        const CFFGLPluginInfo* info = ffgl::registeredInfo();
        for (int i = 0; i < count && info; ++i) {
            CFFGLPlugin* p = nullptr;
            if (info->factory(&p) != FF_SUCCESS || !p) break;
            instances.emplace_back(p);
            handles.push_back(ffgl::adoptInstance(p));
        }
    }
    ~Live() {
        for (FFInstanceID h : handles) ffgl::releaseInstance(h);
    }
};

constexpr int kCalls = 1 << 16;

// Thread CPU time: on a shared machine wall time mostly measures other processes.
double cpuNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

double nanosecondsPerLookup(const ffgl::InstanceRegistry& registry, FFInstanceID target) {
    const double start = cpuNanoseconds();
    for (int i = 0; i < kCalls; ++i) {
        FFInstanceID id = target;
        benchmark::DoNotOptimize(id);
        benchmark::DoNotOptimize(registry.live(id));
    }
    return (cpuNanoseconds() - start) / kCalls;
}

double nanosecondsPerCall(CFFGLPlugin* target, FFInstanceID handle, bool throughPlugMain) {
    const double start = cpuNanoseconds();
    for (int i = 0; i < kCalls; ++i) {
        FFUInt32 answer;
        if (throughPlugMain)
            answer = plugMain(ffcode::GetInputStatus, ffUInt(0), handle).UIntValue;
        else
            answer = target->GetInputStatus(0);
        benchmark::DoNotOptimize(answer);
    }
    return (cpuNanoseconds() - start) / kCalls;
}

void InstanceRequest(benchmark::State& state) {
    Live live(static_cast<int>(state.range(0)));
    if (live.instances.empty()) return state.SkipWithError("no instances");
    ffgl::InstanceRegistry registry;
    std::vector<FFInstanceID> own;
    for (auto& p : live.instances) own.push_back(registry.add(p.get()));
    const size_t middle = live.instances.size() / 2;
    CFFGLPlugin* target = live.instances[middle].get();
    double lookup = 0, viaPlugMain = 0, direct = 0;
    for (auto _ : state) {
        lookup = nanosecondsPerLookup(registry, own[middle]);
        viaPlugMain = nanosecondsPerCall(target, live.handles[middle], true);
        direct = nanosecondsPerCall(target, live.handles[middle], false);
    }
    state.counters["lookup_ns"] = lookup;
    state.counters["plugMain_ns"] = viaPlugMain;
    state.counters["direct_ns"] = direct;
}

}  // namespace

BENCHMARK(InstanceRequest)->ArgName("live")->Arg(1)->Arg(16)->Arg(1024)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
