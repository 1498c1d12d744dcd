// The tool's virtual clock as a loaded library sees it: the render thread reads the frame's
// time through std::chrono::steady_clock and clock_gettime; other threads and clocks do not.
#include "tools/volumary-host/os/os.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <thread>

namespace {

using SteadyFn = int64_t (*)();
using ClockFn = int64_t (*)(clockid_t);

// The members initialise in the order declared, so lib is set before the two lookups use it. If
// dlopen fails, both pointers are null, and the test's single check covers that as well as a
// missing symbol.
struct Probe {
    void* lib = dlopen(VOLUMARY_CLOCK_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    SteadyFn steady = lib ? reinterpret_cast<SteadyFn>(dlsym(lib, "probeSteadyNanoseconds")) : nullptr;
    ClockFn clock = lib ? reinterpret_cast<ClockFn>(dlsym(lib, "probeClockNanoseconds")) : nullptr;
};

TEST(VirtualClock, LoadedLibraryReadsTheFrameTimeOnTheRenderThreadOnly) {
    Probe probe;
    ASSERT_TRUE(probe.steady && probe.clock) << dlerror();
    const int64_t frame3 = vhost::frameNanoseconds(3, 25.0);
    // Frame 0 lies at one second and a frame at 25 fps lasts 40 ms, so frame 3 is 1 s + 3 x 40 ms
    // = 1.12 s.
    EXPECT_EQ(frame3, 1000000000 + 120000000);
    {
        vhost::VirtualTimeScope time(frame3);
        EXPECT_EQ(probe.steady(), frame3);
        EXPECT_EQ(probe.clock(CLOCK_MONOTONIC), frame3);
        EXPECT_GT(probe.clock(CLOCK_REALTIME), int64_t{1600000000} * 1000000000);  // the wall clock stays real

        // Asked while the scope is still open on this thread; join() ends the other thread before
        // its answer is compared.
        int64_t otherThread = 0;
        std::thread([&] { otherThread = probe.steady(); }).join();
        EXPECT_NE(otherThread, frame3);
        {
            vhost::VirtualTimeScope nested(frame3 + 5);
            EXPECT_EQ(probe.steady(), frame3 + 5);
        }
        // Closing the inner scope must bring back the outer time, not the real clock.
        EXPECT_EQ(probe.steady(), frame3);
    }
    EXPECT_NE(probe.steady(), frame3);
}

TEST(VirtualClock, FramesAreOneFrameApartFromOneSecond) {
    EXPECT_EQ(vhost::frameNanoseconds(0, 30.0), 1000000000);
    EXPECT_EQ(vhost::frameNanoseconds(50, 50.0) - vhost::frameNanoseconds(49, 50.0), 20000000);
    EXPECT_EQ(vhost::frameNanoseconds(60, 60.0), 2000000000);
}

}  // namespace
