// Motion presets, phases, intros and stagger. Expected values are worked out by hand from the
// preset and intro formulas.
#include "effect/motion.h"
#include "effect/params.h"
#include "effect/volumary.h"
#include "testing/test_params.h"
#include "testing/volumary_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Stands for a broken clock or length value in the intro tables. It compares false with every
// number, so code that only tests for "below 0" or "above 1" would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The order is the option index. poseUnit takes the motion as a plain int, so None has to stay 0
// and Shake 13, and the preset table uses 14 as the first index past the end.
enum Preset { None, SpinY, SpinX, SpinZ, Swing, Nod, Wobble, Orbit, Tumble, Flip, Pendulum, Float, Pulse, Shake };
// Numbered like the intro option for the same reason: NoIntro is 0 and Pop is 6, so 7 is the first
// index without a curve.
enum Intro { NoIntro, ZoomIn, SpinIn, FlipIn, TwistIn, SwingIn, Pop };

// Angles are compared within the caller's tolerance, scale and opacity within a fixed 1e-4,
// because angles run to hundreds of degrees while the other two stay near 1.
void expectPose(const effect::UnitMotion& m, const effect::UnitMotion& want, float tol, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(m.yaw, want.yaw, tol);
    EXPECT_NEAR(m.pitch, want.pitch, tol);
    EXPECT_NEAR(m.roll, want.roll, tol);
    EXPECT_NEAR(m.scale, want.scale, 1e-4f);
    EXPECT_NEAR(m.opacity, want.opacity, 1e-4f);
}

// Braced poses list yaw, pitch, roll, scale and opacity in that order, angles in degrees.
struct PresetCase {
    const char* what;
    int motion;
    float amount, phase;
    effect::UnitMotion want;  // from rest: no rotation, scale 1; opacity 1 as no intro runs
    float tol = 2e-3f;
};

// Phase counts cycles, so a spin turns 360 degrees per whole phase and a negative phase turns it
// back. Spin Y also nods at half that rate by 12 degrees times the amount: at phase 0.25 this is
// 12 × sin 45° = 8.485, and at amount 0.5 and phase 1.5 it is 6 × sin 270° = -6.
TEST(MotionPresets, FollowTheirFormulas) {
    // Flip holds for 0.6 of a cycle and turns 180 degrees in the rest with a smoothstep. At 2.9
    // two flips are done and the third is (0.9 - 0.6) / 0.4 = 0.75 through, eased to 0.84375, so
    // yaw is 360 + 151.875 = 511.875. Pulse adds a quarter of the amount and lets it decay with
    // the cube of what remains of the cycle: half way, 0.25 × 0.125 = 0.03125. An index outside
    // the table leaves the pose at rest.
    const PresetCase cases[] = {
        {"None", None, 1, 0.3f, {0, 0, 0, 1, 1}},
        {"Spin Y quarter", SpinY, 1, 0.25f, {90, 8.485281f, 0, 1, 1}},
        {"Spin Y nod follows amount", SpinY, 0.5f, 1.5f, {540, -6, 0, 1, 1}},
        {"Spin X", SpinX, 0.2f, 0.75f, {0, 270, 0, 1, 1}},
        {"Spin Z backwards", SpinZ, 0, -0.5f, {0, 0, -180, 1, 1}},
        {"Swing", Swing, 0.5f, 0.25f, {30, 0, 0, 1, 1}},
        {"Swing back", Swing, 1, 0.75f, {-60, 0, 0, 1, 1}},
        {"Nod", Nod, 1, 0.25f, {0, 50, 0, 1, 1}},
        {"Wobble", Wobble, 1, 0.25f, {38, -0.270351f, 0, 1, 1}},
        {"Orbit start", Orbit, 1, 0, {36, 0, 0, 1, 1}},
        {"Orbit quarter", Orbit, 1, 0.25f, {0, 36, 0, 1, 1}},
        {"Orbit half, half amount", Orbit, 0.5f, 0.5f, {-18, 0, 0, 1, 1}},
        {"Tumble", Tumble, 0, 0.5f, {180, 111.24f, 0, 1, 1}},
        {"Flip holding", Flip, 1, 0.3f, {0, 0, 0, 1, 1}},
        {"Flip edge-on", Flip, 1, 0.8f, {90, 0, 0, 1, 1}},
        {"Flip second cycle holding", Flip, 0, 1.6f, {180, 0, 0, 1, 1}},
        {"Flip third cycle turning", Flip, 1, 2.9f, {511.875f, 0, 0, 1, 1}},
        {"Pendulum", Pendulum, 1, 0.25f, {0, 0, 30, 1, 1}},
        {"Float quarter", Float, 1, 0.25f, {11.313708f, 10.175665f, 0, 1.04f, 1}},
        {"Float half", Float, 1, 0.5f, {16, 10.798724f, 0, 1, 1}},
        {"Pulse cycle start", Pulse, 1, 3.0f, {0, 0, 0, 1.25f, 1}},
        {"Pulse half way", Pulse, 1, 0.5f, {0, 0, 0, 1.03125f, 1}},
        {"Pulse half amount", Pulse, 0.5f, 0.0f, {0, 0, 0, 1.125f, 1}},
        // Noise hashes run through 32-bit sines, so allow a few steps of their rounding.
        {"Shake at whole numbers", Shake, 1, 0, {6.890625f, 5.625f, -5.78125f, 1, 1}, 0.15f},
        {"Shake between", Shake, 0.5f, 0.5f, {-0.0546875f, 0.017578f, 2.078613f, 1, 1}, 0.15f},
        {"Out of the table", 14, 1, 0.25f, {0, 0, 0, 1, 1}},
        {"Negative index", -1, 1, 0.25f, {0, 0, 0, 1, 1}},
    };
    for (const PresetCase& c : cases) {
        effect::MotionInputs in;
        in.motion = c.motion;
        in.amount = c.amount;
        // The last argument is the intro progress. At 1 the intro is over, so the pose shows the
        // preset alone.
        expectPose(effect::poseUnit(in, c.phase, 1.0f), c.want, c.tol, c.what);
    }
}

// Rotation from the preset is added to the user's angles, while its scale multiplies the user's
// scale.
TEST(MotionPresets, AddToTheTransform) {
    effect::MotionInputs in;
    in.rotateX = 10;
    in.rotateY = -20;
    in.rotateZ = 30;
    in.scale = 0.8f;
    in.motion = Pulse;
    in.amount = 1;
    // Pulse at phase 0 is a factor of 1.25, and 0.8 × 1.25 = 1.0. Adding the 0.25 instead would
    // give 1.05, so the row tells the two apart.
    expectPose(effect::poseUnit(in, 0, 1), {-20, 10, 30, 1.0f, 1}, 1e-4f, "pulse from 0.8");
    in.motion = Swing;
    // Full swing at a quarter cycle is 60 degrees, and -20 + 60 = 40. Scale is back at 0.8, which
    // shows that poseUnit keeps nothing of the pulse before it.
    expectPose(effect::poseUnit(in, 0.25f, 1), {40, 10, 30, 0.8f, 1}, 1e-3f, "swing adds to yaw");
}

TEST(Noise, StaysInRangeAndIsContinuous) {
    // Starting from the first sample makes the first difference 0, so the loop needs no special
    // case.
    float previous = effect::noise1(-50.0f);
    // About ten thousand samples on both sides of zero, crossing a hundred whole numbers, where
    // noise built from hashed lattice points would show a seam. The limit of 0.05 per 0.01 step
    // allows a slope of up to 5.
    for (float x = -50.0f; x < 50.0f; x += 0.01f) {
        const float n = effect::noise1(x);
        ASSERT_GE(n, -1.0f) << x;
        ASSERT_LE(n, 1.0f) << x;
        ASSERT_LT(std::fabs(n - previous), 0.05f) << x;
        previous = n;
    }
    // A constant would also pass the range and continuity checks, so one known value is pinned as
    // well.
    EXPECT_NEAR(effect::noise1(0.25f), -0.581665f, 0.02f);
}

struct BeatCase {
    int sync;
    double beats;
    float phase;
};

// Sync options 1 to 5 run 1/8, 1/4, 1/2, 1 and 2 cycles per beat: 10 beats at option 1 give 1.25,
// and 10.25 beats at option 5 give 20.5. Negative positions keep their sign. The row at eight
// wraps plus 3 beats comes to one whole wrap plus 0.375 and must return just the 0.375.
TEST(Phases, BeatLockedFromBeatPosition) {
    const BeatCase cases[] = {
        {1, 10.0, 1.25f},     {2, 10.0, 2.5f},     {3, 10.25, 5.125f},  {4, 10.25, 10.25f},
        {5, 10.25, 20.5f},    {4, -2.5, -2.5f},    {1, double{effect::kPhaseWrap} * 8 + 3, 0.375f},
        {9, 10.25, 20.5f},  // past the last option: as "1/2 Beat"
        {1000000, 1.0, 2.0f},
    };
    for (const BeatCase& c : cases) EXPECT_FLOAT_EQ(effect::beatPhase(c.beats, c.sync), c.phase) << c.sync << " " << c.beats;
    // Rounding to 32 bits must not land on the wrap itself.
    const float nearWrap = effect::beatPhase(double{effect::kPhaseWrap} - 1e-9, 4);
    // Checking the magnitude accepts both a value just under the wrap and a return to 0.
    EXPECT_LT(std::fabs(nearWrap), effect::kPhaseWrap);
}

// The step is speed times frame time, added to the old phase: 1 + 0.5 × 0.1 = 1.05. Reaching the
// wrap exactly gives 0, and going past it keeps the excess, so -0.25 + 0.5 leaves 0.25.
TEST(Phases, FreeRunningWrapsAtTheWrap) {
    EXPECT_FLOAT_EQ(effect::freePhase(1.0f, 0.5f, 0.1f), 1.05f);
    EXPECT_FLOAT_EQ(effect::freePhase(effect::kPhaseWrap - 0.25f, 0.5f, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(effect::freePhase(effect::kPhaseWrap - 0.25f, 1.0f, 0.5f), 0.25f);
    // Running backwards wraps at the negative end and stays negative: 0.25 - 0.5 is -0.25 beyond
    // the wrap, and that remainder is kept.
    EXPECT_FLOAT_EQ(effect::freePhase(0.25f - effect::kPhaseWrap, -1.0f, 0.5f), -0.25f);
    EXPECT_FLOAT_EQ(effect::freePhase(12.5f, 0.0f, 0.1f), 12.5f);
}

// The largest change between two poses: angles on the circle in degrees, scale in percent.
float poseChange(const effect::UnitMotion& a, const effect::UnitMotion& b) {
    // Takes the shorter way round, so 359 against 1 degree is a change of 2, and a whole turn
    // counts as none. Without it every spin would seem to jump when its phase returns to 0.
    auto onCircle = [](float d) {
        const float r = std::fmod(std::fabs(d), 360.0f);
        return std::min(r, 360.0f - r);
    };
    // With scale in percent, a change of 0.01 weighs as much as one degree. Opacity is left out.
    return std::max({onCircle(a.yaw - b.yaw), onCircle(a.pitch - b.pitch), onCircle(a.roll - b.roll),
                     100.0f * std::fabs(a.scale - b.scale)});
}

// Both clocks stop half a step short of the wrap and then take one full step over it. A preset
// passes if that step changes the pose no more than the same step taken around phase 0, which
// holds when each of its waves completes whole cycles within the wrap.
TEST(Phases, NoPresetJumpsAcrossTheWrap) {
    // One frame at 60 fps across the wrap: free at "Speed" 4, and "1/2 Beat" at 120 BPM.
    constexpr float kFreeStep = 4.0f / 60.0f;
    // 120 BPM is 2 beats a second. At two cycles per beat this equals the free step of 4/60 cycle.
    constexpr double kBeatStep = 2.0 / 60.0;
    // Option 5 runs two cycles per beat, so half as many beats as cycles bring it to the wrap.
    const double wrapBeats = double{effect::kPhaseWrap} * 0.5;
    struct Clock {
        const char* what;
        float before, after;
    };
    const Clock clocks[] = {
        {"free", effect::kPhaseWrap - 0.5f * kFreeStep, effect::freePhase(effect::kPhaseWrap - 0.5f * kFreeStep, 4.0f, 1.0f / 60.0f)},
        {"beat", effect::beatPhase(wrapBeats - 0.5 * kBeatStep, 5), effect::beatPhase(wrapBeats + 0.5 * kBeatStep, 5)},
    };
    for (const Clock& clock : clocks) {
        // Without a real crossing the comparison below would hold trivially and prove nothing.
        ASSERT_LT(clock.after, clock.before) << clock.what << ": the step must cross the wrap";
        // Bounded by the effect's own count, so a preset added to the table is checked here too.
        for (int motion = 0; motion < effect::kMotionPresetCount; ++motion) {
            if (motion == Shake) continue;  // noise, allowed to change at the wrap
            SCOPED_TRACE(::testing::Message() << clock.what << ", preset " << motion);
            effect::MotionInputs in;
            in.motion = motion;
            in.amount = 1.0f;
            const effect::UnitMotion after = effect::poseUnit(in, clock.after, 1.0f);
            // The same step without a wrap in between: an ordinary frame step.
            const float ordinary = poseChange(effect::poseUnit(in, clock.before - effect::kPhaseWrap, 1.0f), after);
            // The limit is relative because a fast preset moves far in any frame: a spin covers
            // 360 × 4/60 = 24 degrees. The extra 0.5 leaves room for the coarser float steps at a
            // large phase.
            EXPECT_LE(poseChange(effect::poseUnit(in, clock.before, 1.0f), after), ordinary + 0.5f);
        }
    }
}

// A lone unit has nothing to trail, so its stagger is forced to 0. Otherwise each unit lags the
// one before by a quarter cycle times the stagger: unit 3 at 0.5 has phase 1 - 3 × 0.5 × 0.25 =
// 0.625.
TEST(Stagger, SingleUnitIgnoresItAndUnitsTrailByQuarterCycles) {
    EXPECT_EQ(effect::staggerFor(0.5f, 1), 0.0f);
    EXPECT_EQ(effect::staggerFor(0.5f, 4), 0.5f);
    EXPECT_FLOAT_EQ(effect::unitPhase(1.0f, effect::staggerFor(0.5f, 4), 3), 0.625f);
    EXPECT_FLOAT_EQ(effect::unitPhase(1.0f, effect::staggerFor(0.5f, 1), 0), 1.0f);
    EXPECT_FLOAT_EQ(effect::unitPhase(2.0f, 1.0f, 2), 1.5f);
}

struct IntroCase {
    const char* what;
    int intro;
    float v;
    effect::UnitMotion want;  // from rest, no motion
};

// Spin In leaves the cube of the remaining part: half way, -540 × 0.125 = -67.5 degrees and scale
// 1 - 0.125 = 0.875. Zoom In and Twist In overshoot full scale before settling, and Flip In
// overshoots in angle, hence -9 degrees at 0.58.
TEST(Intros, FollowTheirCurves) {
    // Fades differ by curve. Zoom, Spin and Twist In are opaque after a quarter, so 0.1 gives 0.4;
    // Pop takes a sixth, so 0.05 gives 0.3. Flip In and Swing In start edge-on at 90 degrees and
    // are opaque at once after the start. Progress that is not a number must hide the unit,
    // whereas an unknown intro must leave it whole.
    const IntroCase cases[] = {
        {"None keeps the pose", NoIntro, 0.3f, {0, 0, 0, 1, 1}},
        {"Zoom In start", ZoomIn, 0, {0, 0, 0, 0, 0}},
        {"Zoom In early", ZoomIn, 0.1f, {0, 0, 0, 0.408828f, 0.4f}},
        {"Zoom In opaque at a quarter", ZoomIn, 0.25f, {0, 0, 0, 0.817410f, 1}},
        {"Zoom In overshoot", ZoomIn, 0.58f, {0, 0, 0, 1.100004f, 1}},
        {"Zoom In done", ZoomIn, 1, {0, 0, 0, 1, 1}},
        {"Spin In start", SpinIn, 0, {-540, 0, 0, 0, 0}},
        {"Spin In early", SpinIn, 0.1f, {-393.66f, 0, 0, 0.271f, 0.4f}},
        {"Spin In half", SpinIn, 0.5f, {-67.5f, 0, 0, 0.875f, 1}},
        {"Flip In start", FlipIn, 0, {0, 90, 0, 1, 0}},
        {"Flip In opaque once started", FlipIn, 0.01f, {0, 85.825963f, 0, 1, 1}},
        {"Flip In overshoot", FlipIn, 0.58f, {0, -9.000365f, 0, 1, 1}},
        {"Twist In start", TwistIn, 0, {0, 0, 180, 0, 0}},
        {"Twist In half", TwistIn, 0.5f, {0, 0, 22.5f, 1.087698f, 1}},
        {"Swing In start", SwingIn, 0, {90, 0, 0, 1, 0}},
        {"Swing In early", SwingIn, 0.05f, {52.103706f, 0, 0, 1, 1}},
        {"Swing In first crossing", SwingIn, 0.1f, {0, 0, 0, 1, 1}},
        {"Swing In swung past", SwingIn, 0.2f, {-40.439607f, 0, 0, 1, 1}},
        {"Pop start", Pop, 0, {0, 0, 0, 0, 0}},
        {"Pop tiny", Pop, 0.01f, {0, 0, 0, 0.087356f, 0.06f}},
        {"Pop early", Pop, 0.05f, {0, 0, 0, 0.646447f, 0.3f}},
        {"Pop spring", Pop, 0.1f, {0, 0, 0, 1.25f, 0.6f}},
        {"Pop opaque by a sixth", Pop, 1.0f / 6.0f, {0, 0, 0, 1.295985f, 1}},
        {"Pop settles", Pop, 0.3f, {0, 0, 0, 0.875f, 1}},
        {"Pop done", Pop, 1, {0, 0, 0, 1, 1}},
        {"Not a number is not started", ZoomIn, kNaN, {0, 0, 0, 0, 0}},
        {"Out of the table", 7, 0.2f, {0, 0, 0, 1, 1}},
    };
    for (const IntroCase& c : cases) {
        effect::MotionInputs in;
        in.intro = c.intro;
        expectPose(effect::poseUnit(in, 0, c.v), c.want, 1e-3f, c.what);
    }
}

TEST(Intros, WorkOnTopOfTheMotion) {
    effect::MotionInputs in;
    in.scale = 2;
    in.motion = Swing;
    in.amount = 1;
    in.intro = SpinIn;
    // Swing gives 60 degrees at a quarter cycle and Spin In still lacks 67.5, so yaw is -7.5.
    // Scale is the user's 2 times the intro's 0.875.
    expectPose(effect::poseUnit(in, 0.25f, 0.5f), {-7.5f, 0, 0, 1.75f, 1}, 1e-3f, "spin in over swing");
}

struct ProgressCase {
    const char* what;
    int intro;
    float time, seconds, stagger;
    int index;
    float want;
};

// Progress is the time since the unit's own start, divided by the intro length and clamped to
// 0..1. Unit 2 at full stagger starts at 2 × 0.35 = 0.7 s, so at 1.2 s it stands at 0.5 / 1.2 =
// 0.416667, and at 0.6 s it is held at 0 rather than going negative.
TEST(Intros, ProgressPerUnit) {
    // Lengths under 0.1 s, zero and not a number all run as 0.1 s, which avoids a division by
    // zero: 0.05 s is then half way. With no intro the result is 1 even at time 0, or units would
    // stay invisible.
    const ProgressCase cases[] = {
        {"None is always done", NoIntro, 0, 1.2f, 0, 0, 1},
        {"Out of the table is done", 9, 0, 1.2f, 0, 0, 1},
        {"Start", ZoomIn, 0, 1.2f, 0, 0, 0},
        {"Half", ZoomIn, 0.6f, 1.2f, 0, 0, 0.5f},
        {"Done", ZoomIn, 5, 1.2f, 0, 0, 1},
        {"Unit 1 starts 0.35 s later", ZoomIn, 1.2f, 1.2f, 1, 1, 0.708333f},
        {"Unit 2 starts 0.7 s later", ZoomIn, 1.2f, 1.2f, 1, 2, 0.416667f},
        {"Unit 2 not started", ZoomIn, 0.6f, 1.2f, 1, 2, 0},
        {"Unit 2 done at 1.9 s", ZoomIn, 1.9f, 1.2f, 1, 2, 1},
        {"Below 0.1 s runs 0.1 s", Pop, 0.05f, 0.02f, 0, 0, 0.5f},
        {"Zero length runs 0.1 s", Pop, 0.05f, 0, 0, 0, 0.5f},
        {"Time not a number", ZoomIn, kNaN, 1.2f, 0, 0, 0},
        {"Length not a number", ZoomIn, 0.05f, kNaN, 0, 0, 0.5f},
    };
    for (const ProgressCase& c : cases)
        EXPECT_NEAR(effect::introProgress(c.intro, c.time, c.seconds, c.stagger, c.index), c.want, 1e-5f) << c.what;
}

// Reaches the effect's clocks and poses the way the render pass does.
class ClockedVolumary : public effect::Volumary {
public:
    // Uses the effect's real parameter table, so rows a test does not set keep their shipped
    // defaults.
    ClockedVolumary() : effect::Volumary(FxPluginConfig{effect::kParams, effect::kParamCount}) {}
    // Returned by reference so that a test can also place the clock at a chosen phase.
    float& motionPhase() { return VolumaryProbe::motionPhase(*this); }
    float shine() { return VolumaryProbe::shinePhase(*this); }
    float intro() { return VolumaryProbe::introTime(*this); }

    // The poses the render pass packs for the GPU this frame, unpacked as its shaders do.
    std::vector<effect::UnitMotion> posed(int unitCount) {
        const std::vector<float>& values = VolumaryProbe::poseUnits(*this, unitCount);
        std::vector<effect::UnitMotion> poses;
        for (int i = 0; i < unitCount; ++i) {
            // Four floats per unit: three angles in radians, then opacity and scale packed into
            // one number.
            const float* texel = &values[static_cast<size_t>(4 * i)];
            // The remainder by the weight is the scale and the whole multiples are the opacity
            // step. For example, 4080.8 with weight 16 and 255 steps splits into scale 0.8 and
            // opacity 255 / 255. Opacity therefore comes back in steps of 1/255.
            poses.push_back({texel[0] / effect::kRadiansPerDegree, texel[1] / effect::kRadiansPerDegree, texel[2] / effect::kRadiansPerDegree,
                             std::fmod(texel[3], geometry::kPoseOpacityWeight),
                             std::floor(texel[3] / geometry::kPoseOpacityWeight) / geometry::kPoseOpacitySteps});
        }
        return poses;
    }
};

fx::FrameContext frameOf(float dt, double beats = 0.0, bool restarted = false) {
    fx::FrameContext f;
    f.dt = dt;
    f.beats = beats;
    f.restarted = restarted;
    return f;
}

TEST(VolumaryMotion, BeatLockedSpinReadsParameters) {
    ClockedVolumary fx;
    ASSERT_EQ(setRowValue(fx, effect::kRowMotion, SpinY), FF_SUCCESS);
    ASSERT_EQ(setRowValue(fx, effect::kRowBpmSync, 4), FF_SUCCESS);  // "1 Beat"
    ASSERT_EQ(setRowValue(fx, effect::kRowRotateY, 10), FF_SUCCESS);
    ASSERT_EQ(setRowValue(fx, effect::kRowScale, 1), FF_SUCCESS);
    ASSERT_EQ(setRowValue(fx, effect::kRowAmount, 0), FF_SUCCESS);
    fx.advancePhases(frameOf(0.05f, 10.25));
    EXPECT_FLOAT_EQ(fx.motionPhase(), 10.25f);
    const effect::UnitMotion m = fx.posed(1)[0];
    EXPECT_NEAR(m.yaw, 3700.0f, 2e-3f);
    EXPECT_NEAR(m.pitch, 0.0f, 1e-4f);
    EXPECT_NEAR(m.scale, 1.0f, 1e-5f);
    // The shine runs free at its default 0.35 cycles per second.
    EXPECT_NEAR(fx.shine(), 0.35f * 0.05f, 1e-6f);
}

// Speed scales each step and never the accumulated phase: 2 × 0.1 gives 0.2, speed 0 holds it, and
// 0.05 s at speed 2 brings it to 0.3. Multiplying total time by speed would jump at every change.
TEST(VolumaryMotion, SpeedZeroFreezesAndResumesWithoutJump) {
    ClockedVolumary fx;
    ASSERT_EQ(setRowValue(fx, effect::kRowSpeed, 1), FF_SUCCESS);
    fx.advancePhases(frameOf(0.1f));
    fx.advancePhases(frameOf(0.1f));
    EXPECT_NEAR(fx.motionPhase(), 0.2f, 1e-4f);
    ASSERT_EQ(setRowValue(fx, effect::kRowSpeed, 0), FF_SUCCESS);
    // The beat position moves to 50 here, which a free-running phase must ignore.
    fx.advancePhases(frameOf(0.1f, 50.0));
    EXPECT_NEAR(fx.motionPhase(), 0.2f, 1e-4f);
    ASSERT_EQ(setRowValue(fx, effect::kRowSpeed, 2), FF_SUCCESS);
    fx.advancePhases(frameOf(0.05f));
    EXPECT_NEAR(fx.motionPhase(), 0.3f, 1e-4f);
}

TEST(VolumaryMotion, IdentityPoseAtRest) {
    ClockedVolumary fx;
    ASSERT_EQ(setRowValue(fx, effect::kRowMotion, None), FF_SUCCESS);
    ASSERT_EQ(setRowValue(fx, effect::kRowScale, 1), FF_SUCCESS);
    // An arbitrary phase shows that None does not read it. The intro clock of a new effect stands
    // at its limit, so the unit is already opaque.
    fx.motionPhase() = 123.4f;
    expectPose(fx.posed(1)[0], {0, 0, 0, 1, 1}, 1e-4f, "rest");
}

TEST(VolumaryIntro, ClipStartPressAndLimit) {
    ClockedVolumary fx;
    // A new effect starts at the limit, meaning "long finished", so no intro plays until something
    // triggers it.
    EXPECT_EQ(fx.intro(), 1000.0f);
    // The triggering frame sets the clock to 0 and does not add its own 0.02 s.
    fx.advanceIntro(frameOf(0.02f, 0, true));  // first frame of an instance
    EXPECT_EQ(fx.intro(), 0.0f);
    expectPose(fx.posed(1)[0], {0, 0, 0, 0, 0}, 1e-4f, "\"Zoom In\" starts invisible, at scale 0");
    fx.advanceIntro(frameOf(0.12f));
    // A tenth of the default "Intro Time" 1.2: "Zoom In" fades in four times as fast.
    EXPECT_NEAR(fx.posed(1)[0].opacity, 0.4f, 0.5f / 255.0f);
    // A press during a running intro starts it over; the press is used up.
    ASSERT_EQ(setRowValue(fx, effect::kRowPlayIntro, 1), FF_SUCCESS);
    // The button is already released before the next frame, so the press has to be remembered
    // until advanceIntro sees it.
    ASSERT_EQ(setRowValue(fx, effect::kRowPlayIntro, 0), FF_SUCCESS);
    fx.advanceIntro(frameOf(0.1f));
    EXPECT_EQ(fx.intro(), 0.0f);
    EXPECT_EQ(fx.posed(1)[0].opacity, 0.0f);
    // Had the press not been used up, the clock would be back at 0 here instead of 0.1.
    fx.advanceIntro(frameOf(0.1f));
    EXPECT_NEAR(fx.intro(), 0.1f, 1e-6f);
    // Without "Intro On Clip Start" a restart does not replay it.
    ASSERT_EQ(setRowValue(fx, effect::kRowIntroOnClipStart, 0), FF_SUCCESS);
    fx.advanceIntro(frameOf(0.1f, 0, true));
    EXPECT_NEAR(fx.intro(), 0.2f, 1e-6f);
    // Adds 2000 s in all, twice the limit. The clock must stop there, as an ever-growing float
    // would lose its small steps.
    for (int i = 0; i < 20000; ++i) fx.advanceIntro(frameOf(0.1f));
    EXPECT_EQ(fx.intro(), 1000.0f);
}

// Each unit starts 0.35 × "Stagger" seconds after the one before; without an intro every unit
// is whole at once.
TEST(VolumaryIntro, StaggeredUnitsStartOneAfterAnother) {
    ClockedVolumary fx;
    // With no motion, differences in scale between the units come from the intro alone.
    ASSERT_EQ(setRowValue(fx, effect::kRowMotion, None), FF_SUCCESS);
    ASSERT_EQ(setRowValue(fx, effect::kRowStagger, 1), FF_SUCCESS);
    fx.advanceIntro(frameOf(0.0f, 0, true));
    for (int i = 0; i < 8; ++i) fx.advanceIntro(frameOf(0.1f));
    fx.advanceIntro(frameOf(0.02f));  // 0.82 s: units 0 and 1 are opaque, unit 2 a tenth in
    const std::vector<effect::UnitMotion> poses = fx.posed(3);
    EXPECT_EQ(poses[0].opacity, 1.0f);
    EXPECT_EQ(poses[1].opacity, 1.0f);
    EXPECT_NEAR(poses[2].opacity, 0.4f, 0.5f / 255.0f);
    // Unit 2 is at 0.1 of its curve and unit 1 at 0.47 / 1.2, about 0.39, where the scale has
    // already risen past full size.
    EXPECT_LT(poses[2].scale, poses[1].scale);
    ASSERT_EQ(setRowValue(fx, effect::kRowIntro, NoIntro), FF_SUCCESS);
    // The clock is not advanced in between: the intro choice takes effect when the poses are made.
    // 0.8 is the default scale.
    for (const effect::UnitMotion& m : fx.posed(3)) expectPose(m, {0, 0, 0, 0.8f, 1}, 1e-4f, "no intro");
}

}  // namespace
