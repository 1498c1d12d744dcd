// Motion presets, phases and the value noise behind "Shake".
#include "effect/motion.h"

#include <cmath>
#include <iterator>

namespace effect {

namespace {

// How one channel of a preset moves with the phase p (f = fractional part, A = "Amount").
enum class Wave {
    None,
    Turns,   // size·p, whatever the amount
    Sine,    // size·A·sin(rate·2π·p + offset)
    Cosine,  // size·A·cos(rate·2π·p + offset)
    Noise,   // size·A·noise1(rate·p + offset)
    Flip,    // size·(floor(p) + smoothstep of the last 40 % of the cycle), whatever the amount
    Decay,   // size·A·(1 − f)³
};

struct Term {
    Wave wave = Wave::None;
    float size = 0.0f;
    float rate = 1.0f;
    float offset = 0.0f;
};

// Angles add in degrees; the scale channel multiplies the scale by 1 + its value.
struct Preset {
    Term yaw, pitch, roll, scale;
};

constexpr Term kStill{};
constexpr float kTumblePitchTurns = 0.618f * 360.0f;

const Preset kPresets[] = {
    /* None     */ {kStill, kStill, kStill, kStill},
    /* Spin Y   */ {{Wave::Turns, 360.0f}, {Wave::Sine, 12.0f, 0.5f}, kStill, kStill},
    /* Spin X   */ {kStill, {Wave::Turns, 360.0f}, kStill, kStill},
    /* Spin Z   */ {kStill, kStill, {Wave::Turns, 360.0f}, kStill},
    /* Swing    */ {{Wave::Sine, 60.0f}, kStill, kStill, kStill},
    /* Nod      */ {kStill, {Wave::Sine, 50.0f}, kStill, kStill},
    /* Wobble   */ {{Wave::Sine, 38.0f}, {Wave::Sine, 26.0f, 1.37f, 1.0f}, kStill, kStill},
    /* Orbit    */ {{Wave::Cosine, 36.0f}, {Wave::Sine, 36.0f}, kStill, kStill},
    /* Tumble   */ {{Wave::Turns, 360.0f}, {Wave::Turns, kTumblePitchTurns}, kStill, kStill},
    /* Flip     */ {{Wave::Flip, 180.0f}, kStill, kStill, kStill},
    /* Pendulum */ {kStill, kStill, {Wave::Sine, 30.0f}, kStill},
    /* Float    */ {{Wave::Sine, 16.0f, 0.5f}, {Wave::Sine, 11.0f, 0.37f, 0.6f}, kStill, {Wave::Sine, 0.04f}},
    /* Pulse    */ {kStill, kStill, kStill, {Wave::Decay, 0.25f}},
    /* Shake    */ {{Wave::Noise, 14.0f, 7.0f, 31.0f}, {Wave::Noise, 9.0f, 8.0f, 77.0f}, {Wave::Noise, 8.0f, 9.0f}, kStill},
};
static_assert(std::size(kPresets) == kMotionPresetCount, "one preset per motion");

// A flip holds still for 60 % of each cycle, then turns with a smooth start and stop.
float flipTurns(float p) {
    constexpr float kHold = 0.6f;
    const float whole = std::floor(p);
    const float f = p - whole;
    float e = 0.0f;
    if (f >= kHold) {
        const float s = (f - kHold) / (1.0f - kHold);
        e = s * s * (3.0f - 2.0f * s);
    }
    return whole + e;
}

float evaluate(const Term& t, float p, float amount) {
    switch (t.wave) {
        case Wave::None:
            return 0.0f;
        case Wave::Turns:
            return t.size * p;
        case Wave::Sine:
            return t.size * amount * std::sin(t.rate * kTwoPi * p + t.offset);
        case Wave::Cosine:
            return t.size * amount * std::cos(t.rate * kTwoPi * p + t.offset);
        case Wave::Noise:
            return t.size * amount * noise1(t.rate * p + t.offset);
        case Wave::Flip:
            return t.size * flipTurns(p);
        case Wave::Decay: {
            const float g = 1.0f - (p - std::floor(p));
            return t.size * amount * g * g * g;
        }
    }
    return 0.0f;
}

float fract(float y) { return y - std::floor(y); }

float hash1(float n) { return fract(std::sin(n * 127.1f + 3.7f) * 43758.547f); }

// Bounds a phase that rounding to float may have carried onto the wrap itself.
float insideWrap(float phase) { return std::fabs(phase) >= kPhaseWrap ? 0.0f : phase; }

}  // namespace

float noise1(float x) {
    const float i = std::floor(x);
    const float t = x - i;
    const float w = t * t * (3.0f - 2.0f * t);
    return (2.0f * hash1(i) - 1.0f) * (1.0f - w) + (2.0f * hash1(i + 1.0f) - 1.0f) * w;
}

float freePhase(float phase, float cyclesPerSecond, float dt) {
    return insideWrap(std::fmod(phase + cyclesPerSecond * dt, kPhaseWrap));
}

float beatPhase(double beats, int bpmSync) {
    // Beats per cycle for "8 Beats" … "1/2 Beat"; indices past the last option keep "1/2 Beat".
    static const double kBeatsPerCycle[] = {8.0, 4.0, 2.0, 1.0, 0.5};
    constexpr int kLast = static_cast<int>(std::size(kBeatsPerCycle)) - 1;
    const int k = bpmSync < 1 ? 0 : (bpmSync - 1 > kLast ? kLast : bpmSync - 1);
    return insideWrap(static_cast<float>(std::fmod(beats / kBeatsPerCycle[k], double{kPhaseWrap})));
}

void applyMotionPreset(UnitMotion& m, int motion, float amount, float phase) {
    if (motion < 0 || motion >= kMotionPresetCount) return;
    const Preset& preset = kPresets[motion];
    m.yaw += evaluate(preset.yaw, phase, amount);
    m.pitch += evaluate(preset.pitch, phase, amount);
    m.roll += evaluate(preset.roll, phase, amount);
    m.scale *= 1.0f + evaluate(preset.scale, phase, amount);
}

UnitMotion poseUnit(const MotionInputs& in, float phase, float progress) {
    UnitMotion m{in.rotateY, in.rotateX, in.rotateZ, in.scale, 1.0f};
    applyMotionPreset(m, in.motion, in.amount, phase);
    applyIntro(m, in.intro, progress);
    return m;
}

float staggerFor(float stagger, int unitCount) { return unitCount >= 2 ? stagger : 0.0f; }

float unitPhase(float motionPhase, float stagger, int index) {
    return motionPhase - 0.25f * stagger * static_cast<float>(index);
}

}  // namespace effect
