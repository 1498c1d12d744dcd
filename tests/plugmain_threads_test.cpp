// plugMain from two threads: one making and removing instances, one sending requests to an
// instance that stays. Run under ThreadSanitizer too (scripts/test.sh, stage tsan_loader).
#include "ffgl/kit.h"
#include "tests/seams/kit_seams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr FFUInt32 kNumSpeed = 12;

bool failed(FFMixed answer) { return answer.UIntValue == FF_FAIL; }

// An instance from the factory, live for plugMain; null when none could be made.
FFInstanceID adoptNew() {
    CFFGLPlugin* p = nullptr;
    if (!ffgl::registeredInfo() || ffgl::registeredInfo()->factory(&p) != FF_SUCCESS || !p) return nullptr;
    FFInstanceID handle = ffgl::adoptInstance(p);
    if (!handle) delete p;
    return handle;
}

// An initialise hook that sends a request from another thread and waits a while for its answer.
std::thread g_asker;
std::atomic<bool> g_asked{false};
bool g_answeredDuringHook = false;
FFResult askFromAnotherThread() {
    g_asker = std::thread([] {
        plugMain(ffcode::GetNumParameters, ffUInt(0), nullptr);
        g_asked = true;
    });
    for (int i = 0; i < 20 && !g_asked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    g_answeredDuringHook = g_asked;
    return FF_SUCCESS;
}

TEST(PlugMainThreads, NoRequestReachesThePrototypeBeforeItsInitialiseHookHasRun) {
    CFFGLPluginInfo* shipped = ffgl::replaceInfo(nullptr);
    ASSERT_NE(shipped, nullptr);
    CFFGLPluginInfo hooked(shipped->factory, "Hk01", "Hooked", 2, 1, 1, 0, FF_EFFECT, "", "", askFromAnotherThread,
                           nullptr, nullptr);  // registers itself in place of the shipped one
    plugMain(ffcode::Deinitialise, ffUInt(0), nullptr);
    EXPECT_FALSE(failed(plugMain(ffcode::Initialise, ffUInt(0), nullptr)));
    g_asker.join();
    EXPECT_TRUE(g_asked);
    EXPECT_FALSE(g_answeredDuringHook) << "a request was answered from a prototype whose hook had not run";
    plugMain(ffcode::Deinitialise, ffUInt(0), nullptr);
    ffgl::replaceInfo(shipped);
}

TEST(PlugMainThreads, RequestsOnOneThreadWhileAnotherMakesAndRemovesInstances) {
    ASSERT_FALSE(failed(plugMain(ffcode::Initialise, ffUInt(0), nullptr)));
    FFInstanceID kept = adoptNew();
    ASSERT_NE(kept, nullptr);
    std::atomic<bool> done{false};
    std::vector<FFInstanceID> gone;
    std::thread churn([&] {
        const FFGLViewportStruct viewport{0, 0, 64, 32};
        for (int i = 0; i < 2000; ++i) {
            FFInstanceID h = adoptNew();
            if (!h) break;
            SetParameterStruct set{kNumSpeed, ffUInt(0)};
            plugMain(ffcode::SetParameter, ffPtr(&set), h);
            // De-instantiation as the host asks for it: the instance is deleted.
            plugMain(ffcode::DeinstantiateGL, ffUInt(0), h);
            if (i % 100 == 0) {
                gone.push_back(h);
                // Without a context this fails, but runs the module's side of it.
                plugMain(ffcode::InstantiateGL, ffPtr(&viewport), nullptr);
            }
        }
        done = true;
    });
    int answered = 0;
    while (!done) {
        const FFMixed speed = plugMain(ffcode::GetParameter, ffUInt(kNumSpeed), kept);
        answered += !failed(speed);
        plugMain(ffcode::GetNumParameters, ffUInt(0), kept);
        plugMain(ffcode::GetInputStatus, ffUInt(0), kept);
    }
    churn.join();
    EXPECT_GT(answered, 0);
    for (FFInstanceID h : gone) EXPECT_TRUE(failed(plugMain(ffcode::GetInputStatus, ffUInt(0), h)));
    EXPECT_FALSE(failed(plugMain(ffcode::DeinstantiateGL, ffUInt(0), kept)));
}

TEST(PlugMainThreads, AnOldHandleIsRefusedAfterANewInstantiation) {
    FFInstanceID old = adoptNew();
    ASSERT_NE(old, nullptr);
    ASSERT_FALSE(failed(plugMain(ffcode::DeinstantiateGL, ffUInt(0), old)));
    // The allocator may well put the new instance where the old one was.
    FFInstanceID fresh = adoptNew();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old);
    EXPECT_TRUE(failed(plugMain(ffcode::GetInputStatus, ffUInt(0), old)));
    EXPECT_TRUE(failed(plugMain(ffcode::DeinstantiateGL, ffUInt(0), old)));
    EXPECT_FALSE(failed(plugMain(ffcode::GetInputStatus, ffUInt(0), fresh)));
    EXPECT_FALSE(failed(plugMain(ffcode::DeinstantiateGL, ffUInt(0), fresh)));
}

}  // namespace
