// Frame step, restart flag and beat position, driven by a fake clock and host beat info.
#include "framework/fx_plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Replaces the host's time with a settable number and makes tickClocks callable from a test. The
// GL hooks do nothing, so no context is needed.
class ClockedEffect : public fx::FxPlugin {
public:
    // The clock function holds a pointer to this object, so an instance must not be copied or
    // moved while its clock is in use.
    ClockedEffect() : fx::FxPlugin(fx::FxPluginConfig{nullptr, 0, [this] { return now; }}) {}
    double now = 0.0;

    fx::FrameContext tick(double at) {
        // The time has to be set first, because tickClocks reads it through the clock function.
        now = at;
        fx::FrameContext frame;
        tickClocks(frame);
        return frame;
    }

protected:
    bool initGL() override { return true; }
    void deinitGL() override {}
    void render(const fx::FrameContext&) override {}
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One frame: time, tempo and bar phase go in, and the remaining three fields are expected back.
struct Step {
    double time;
    float bpm, barPhase;  // as the host last reported them
    float dt;
    bool restarted;
    double beats;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
};

// A step is capped at 0.1 s and is 0 on the first frame or when time runs backwards. A 0.7 s gap
// also reports a restart, a 0.3 s gap does not. Beats advance by the capped step, so 0.3 s at 120
// BPM adds 0.1 × 2 = 0.2.
TEST(FrameClock, FollowsTheTableOfCases) {
    const double f = 1.0 / 60.0;
    // Tempos of 0, 1, 1000, infinity and NaN count as 120, giving 0.05 × 2 = 0.1 beats, while
    // 999.9 is used as it is. Once the bar phase has moved off 0, beats follow it at four to the
    // bar: falling from 0.9 to 0.1 is a new bar, (0.1 + 1) × 4 = 4.4, but 0.6 to 0.2 is a step
    // back.
    const Case cases[] = {
        {"first frame", {{5.0, 120, 0, 0.0f, true, 0.0}}},
        {"frames 1/60 s apart",
         {{5.0, 120, 0, 0.0f, true, 0.0}, {5.0 + f, 120, 0, float(f), false, 2 * f}, {5.0 + 2 * f, 120, 0, float(f), false, 4 * f}}},
        {"a 0.3 s hitch is a long step, not a restart", {{5.0, 120, 0, 0.0f, true, 0.0}, {5.3, 120, 0, 0.1f, false, 0.2}}},
        {"a 0.7 s pause is a restart that still steps", {{5.0, 120, 0, 0.0f, true, 0.0}, {5.7, 120, 0, 0.1f, true, 0.2}}},
        {"a clock going backwards", {{5.0, 120, 0, 0.0f, true, 0.0}, {4.9, 120, 0, 0.0f, false, 0.0}}},
        {"tempo 0", {{1.0, 0, 0, 0.0f, true, 0.0}, {1.05, 0, 0, 0.05f, false, 0.1}}},
        {"tempo 1", {{1.0, 1, 0, 0.0f, true, 0.0}, {1.05, 1, 0, 0.05f, false, 0.1}}},
        {"tempo 1000", {{1.0, 1000, 0, 0.0f, true, 0.0}, {1.05, 1000, 0, 0.05f, false, 0.1}}},
        {"tempo infinite", {{1.0, kInf, 0, 0.0f, true, 0.0}, {1.05, kInf, 0, 0.05f, false, 0.1}}},
        {"tempo NaN", {{1.0, kNaN, 0, 0.0f, true, 0.0}, {1.05, kNaN, 0, 0.05f, false, 0.1}}},
        {"tempo 999.9", {{1.0, 999.9f, 0, 0.0f, true, 0.0}, {1.05, 999.9f, 0, 0.05f, false, 999.9f * 0.05f / 60.0}}},
        {"phase held at 0 runs free at tempo 128",
         {{1.0, 128, 0, 0.0f, true, 0.0}, {1.0 + f, 128, 0, float(f), false, 128 * f / 60}, {1.0 + 2 * f, 128, 0, float(f), false, 2 * 128 * f / 60}}},
        {"phase wrapping 0.9 -> 0.1 adds a bar",
         {{1.0, 120, 0.9f, 0.0f, true, 0.9 * 4}, {1.0 + f, 120, 0.1f, float(f), false, (0.1 + 1) * 4}}},
        {"phase stepping back 0.6 -> 0.2 adds no bar",
         {{1.0, 120, 0.6f, 0.0f, true, 0.6 * 4}, {1.0 + f, 120, 0.2f, float(f), false, 0.2 * 4}}},
        {"a frozen phase after the host moved it freezes the beats",
         {{1.0, 120, 0.25f, 0.0f, true, 1.0}, {1.0 + f, 120, 0.25f, float(f), false, 1.0}, {1.0 + 2 * f, 120, 0.25f, float(f), false, 1.0}}},
        {"a NaN phase is ignored",
         {{1.0, 120, 0.25f, 0.0f, true, 1.0}, {1.0 + f, 120, kNaN, float(f), false, 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh effect per case, since the last time, the phase and the bar count carry over
        // between frames.
        ClockedEffect effect;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE(::testing::Message() << "frame " << i);
            // Beat info comes before the tick, which turns it into this frame's beats.
            effect.SetBeatInfo(s.bpm, s.barPhase);
            const fx::FrameContext frame = effect.tick(s.time);
            EXPECT_NEAR(frame.dt, s.dt, 1e-6);
            EXPECT_EQ(frame.restarted, s.restarted);
            EXPECT_NEAR(frame.beats, s.beats, 1e-5);
        }
    }
}

// The phase falls far enough twice, 0.9 to 0.2 and 0.8 to 0.1, so two bars are counted and the end
// is (0.3 + 2) × 4 = 9.2 beats. A restart that cleared the count would give 1.2.
TEST(FrameClock, BarsKeepCountingAcrossRestarts) {
    ClockedEffect effect;
    const float phases[] = {0.5f, 0.9f, 0.2f, 0.8f, 0.1f};
    double t = 1.0;
    for (float phase : phases) {
        effect.SetBeatInfo(120, phase);
        effect.tick(t);
        t += 1.0;  // every frame a restart
    }
    effect.SetBeatInfo(120, 0.3f);
    const fx::FrameContext frame = effect.tick(t);
    EXPECT_TRUE(frame.restarted);
    EXPECT_NEAR(frame.beats, (0.3 + 2) * 4, 1e-5);
}

}  // namespace
