// plugMain from two threads: one making and removing instances, one sending requests to an
// instance that stays. Run under ThreadSanitizer too (scripts/test.sh, stage tsan_loader).
#include "effect/params.h"
#include "ffgl/kit.h"
#include "framework/fx_plugin.h"
#include "testing/kit_seams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr FFUInt32 kNumSpeed = 12;

constexpr float kZero = 0.0f, kOne = 1.0f;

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

// A host's parameter requests on one thread while a frame of the same instance reads the values
// and texts on another: what each reads is whole (and, under ThreadSanitizer, not a race).
TEST(PlugMainThreads, ParameterRequestsWhileAFrameReadsTheValues) {
    CFFGLPlugin* made = nullptr;
    ASSERT_EQ(ffgl::registeredInfo()->factory(&made), FF_SUCCESS);
    auto* effect = dynamic_cast<fx::FxPlugin*>(made);
    ASSERT_NE(effect, nullptr);
    FFInstanceID handle = ffgl::adoptInstance(made);
    ASSERT_NE(handle, nullptr);
    const char* paths[] = {"a.xml", "a much longer path to another preset file.xml"};
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; i < 2000; ++i) {
            SetParameterStruct speed{effect::hostNumber(effect::kRowSpeed), ffUInt(0)};
            std::memcpy(&speed.NewParameterValue.UIntValue, i % 2 ? &kOne : &kZero, sizeof(float));
            plugMain(ffcode::SetParameter, ffPtr(&speed), handle);
            SetParameterStruct hue{effect::hostNumber(effect::kRowSideColor), speed.NewParameterValue};
            plugMain(ffcode::SetParameter, ffPtr(&hue), handle);
            SetParameterStruct path{effect::hostNumber(effect::kRowPresetFile), ffPtr(paths[i % 2])};
            plugMain(ffcode::SetParameter, ffPtr(&path), handle);
            const FFMixed text = plugMain(ffcode::GetParameter, ffUInt(effect::hostNumber(effect::kRowPresetFile)), handle);
            EXPECT_STREQ(static_cast<const char*>(text.PointerValue), paths[i % 2]);
            plugMain(ffcode::GetParameterDisplay, ffUInt(effect::hostNumber(effect::kRowSpeed)), handle);
        }
        done = true;
    });
    std::string path;
    while (!done) {
        const float speed = effect->value(effect::kRowSpeed);
        // Sent as 0 or 1, normalised or in the row's units: the host may have asked for ranges.
        EXPECT_TRUE(speed == effect::kParams[effect::kRowSpeed].defaultValue || speed == 0.0f || speed == 1.0f ||
                    speed == effect::kParams[effect::kRowSpeed].maxValue)
            << speed;
        effect->colorRgba(effect::kRowSideColor);
        effect->textValue(effect::kRowPresetFile, path);
        EXPECT_TRUE(path.empty() || path == paths[0] || path == paths[1]) << path;
    }
    host.join();
    EXPECT_FALSE(failed(plugMain(ffcode::DeinstantiateGL, ffUInt(0), handle)));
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
