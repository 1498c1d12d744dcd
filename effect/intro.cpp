// The intro animations: how a unit enters while its progress v runs from 0 to 1.
#include "effect/motion.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace effect {

namespace {

constexpr float kFivePi = 15.707964f;
constexpr float kTwoThirdsPi = 2.0943952f;
constexpr float kShortestIntro = 0.1f;
constexpr float kStartDelayPerStagger = 0.35f;  // seconds between neighbouring units' starts

// Ease-out with a slight overshoot past 1: b(0) = 0, b(1) = 1.
float backEase(float v) {
    const float u = v - 1.0f;
    return 1.0f + 2.70158f * u * u * u + 1.70158f * u * u;
}

float cube(float x) { return x * x * x; }

float spinBack(float v) { return -540.0f * cube(1.0f - v); }
float flipBack(float v) { return 90.0f * (1.0f - backEase(v)); }
float twistBack(float v) { return 180.0f * cube(1.0f - v); }
float swingBack(float v) { return 90.0f * std::exp(-4.0f * v) * std::cos(kFivePi * v); }

float growWithOvershoot(float v) { return std::fmax(backEase(v), 0.0f); }
float growCubic(float v) { return 1.0f - cube(1.0f - v); }
float growSpring(float v) {
    if (v <= 0.0f) return 0.0f;
    return std::fmax(1.0f + std::exp2(-10.0f * v) * std::sin((10.0f * v - 0.75f) * kTwoThirdsPi), 0.0f);
}

enum class Axis { None, Yaw, Pitch, Roll };

constexpr float kInstant = std::numeric_limits<float>::infinity();

struct IntroStyle {
    Axis axis;
    float (*angle)(float v);   // degrees added on `axis`
    float (*grow)(float v);    // scale factor; null = unchanged
    float fadeRate;            // opacity min(rate·v, 1) once started, 0 at v = 0
};

const IntroStyle kIntros[] = {
    /* None     */ {Axis::None, nullptr, nullptr, 0.0f},
    /* Zoom In  */ {Axis::None, nullptr, growWithOvershoot, 4.0f},
    /* Spin In  */ {Axis::Yaw, spinBack, growCubic, 4.0f},
    /* Flip In  */ {Axis::Pitch, flipBack, nullptr, kInstant},
    /* Twist In */ {Axis::Roll, twistBack, growWithOvershoot, 4.0f},
    /* Swing In */ {Axis::Yaw, swingBack, nullptr, kInstant},
    /* Pop      */ {Axis::None, nullptr, growSpring, 6.0f},
};
static_assert(std::size(kIntros) == kIntroCount, "one style per intro");

bool isIntro(int intro) { return intro > 0 && intro < kIntroCount; }

float* channel(UnitMotion& m, Axis axis) {
    switch (axis) {
        case Axis::Yaw:
            return &m.yaw;
        case Axis::Pitch:
            return &m.pitch;
        case Axis::Roll:
            return &m.roll;
        case Axis::None:
            break;
    }
    return nullptr;
}

}  // namespace

void applyIntro(UnitMotion& m, int intro, float progress) {
    m.opacity = 1.0f;
    // Not a number counts as not started, as in introProgress.
    const float v = progress > 0.0f ? progress : 0.0f;
    if (v >= 1.0f || !isIntro(intro)) return;
    const IntroStyle& style = kIntros[intro];
    if (float* angle = channel(m, style.axis)) *angle += style.angle(v);
    if (style.grow) m.scale *= style.grow(v);
    m.opacity = v > 0.0f ? std::fmin(style.fadeRate * v, 1.0f) : 0.0f;
}

float introProgress(int intro, float introTime, float introSeconds, float stagger, int index) {
    if (!isIntro(intro)) return 1.0f;
    const float duration = std::fmax(introSeconds, kShortestIntro);
    const float v = (introTime - kStartDelayPerStagger * stagger * static_cast<float>(index)) / duration;
    if (!(v > 0.0f)) return 0.0f;
    return std::fmin(v, 1.0f);
}

}  // namespace effect
