// The built-in picture: a ring around a five-pointed star with a round hole, and five dots
// between the points. Holes, curves and sharp corners all give the walls something to show.
#include "tools/volumary-host/media/picture.h"

#include <algorithm>
#include <cmath>

namespace vhost {
namespace {

struct V2 {
    float x, y;
};
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float length(V2 a) { return std::sqrt(dot(a, a)); }

struct Rgb {
    float r, g, b;
};
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

constexpr float kPi = 3.14159265f;

// Sizes in emblem units: the ring's outer edge is at 1.
constexpr float kRingRadius = 0.86f, kRingHalfWidth = 0.10f;
constexpr float kStarRadius = 0.64f, kStarInner = 0.42f, kStarRounding = 0.035f;
constexpr float kHoleRadius = 0.15f;
constexpr float kDotOrbit = 0.58f, kDotRadius = 0.065f;
constexpr float kEmblemFill = 0.92f;  // share of the shorter side the ring spans

const Rgb kRingTop{1.00f, 0.62f, 0.10f}, kRingBottom{0.91f, 0.16f, 0.45f};
const Rgb kStarTop{0.30f, 0.86f, 1.00f}, kStarBottom{0.16f, 0.34f, 0.98f};
const Rgb kDot{1.0f, 0.96f, 0.88f};

// Signed distance to a five-pointed star of tip radius r; rf sets how deep the valleys go.
float starDistance(V2 p, float r, float rf) {
    const V2 k1{0.809016994f, -0.587785252f};
    const V2 k2{-k1.x, k1.y};
    p.x = std::fabs(p.x);
    p = p - k1 * (2.0f * std::max(dot(k1, p), 0.0f));
    p = p - k2 * (2.0f * std::max(dot(k2, p), 0.0f));
    p.x = std::fabs(p.x);
    p.y -= r;
    const V2 ba = V2{-k1.y, k1.x} * rf - V2{0.0f, 1.0f};
    const float h = std::clamp(dot(p, ba) / dot(ba, ba), 0.0f, r);
    const float side = p.y * ba.x - p.x * ba.y;
    return length(p - ba * h) * (side < 0.0f ? -1.0f : 1.0f);
}

float dotsDistance(V2 p) {
    float d = 1e9f;
    for (int i = 0; i < 5; ++i) {
        const float a = kPi * 0.5f + kPi / 5.0f + i * 2.0f * kPi / 5.0f;
        d = std::min(d, length(p - V2{std::cos(a) * kDotOrbit, std::sin(a) * kDotOrbit}) - kDotRadius);
    }
    return d;
}

struct Layer {
    float distance;
    Rgb colour;
};

// Straight-alpha "over" of one anti-aliased shape onto the accumulated pixel.
void over(float& r, float& g, float& b, float& a, const Layer& layer, float pixel) {
    const float cover = std::clamp(0.5f - layer.distance / pixel, 0.0f, 1.0f);
    const float outA = cover + a * (1.0f - cover);
    if (outA <= 0.0f) return;
    r = (layer.colour.r * cover + r * a * (1.0f - cover)) / outA;
    g = (layer.colour.g * cover + g * a * (1.0f - cover)) / outA;
    b = (layer.colour.b * cover + b * a * (1.0f - cover)) / outA;
    a = outA;
}

uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

Picture drawEmblem(int width, int height) {
    Picture out = blankPicture(width, height);
    const float unit = 0.5f * kEmblemFill * static_cast<float>(std::min(width, height));
    const float pixel = 1.0f / unit;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const V2 p{(x + 0.5f - width * 0.5f) / unit, (height * 0.5f - y - 0.5f) / unit};
            const float shade = std::clamp(0.5f - p.y * 0.5f, 0.0f, 1.0f);  // 0 at the top, 1 at the bottom
            const float ring = std::fabs(length(p) - kRingRadius) - kRingHalfWidth;
            const float star = std::max(starDistance(p, kStarRadius - kStarRounding, kStarInner) - kStarRounding,
                                        kHoleRadius - length(p));
            float r = 0, g = 0, b = 0, a = 0;
            over(r, g, b, a, {ring, mix(kRingTop, kRingBottom, shade)}, pixel);
            over(r, g, b, a, {star, mix(kStarTop, kStarBottom, shade)}, pixel);
            over(r, g, b, a, {dotsDistance(p), kDot}, pixel);
            uint8_t* px = &out.rgba[(static_cast<size_t>(y) * width + x) * 4];
            px[0] = toByte(r);
            px[1] = toByte(g);
            px[2] = toByte(b);
            px[3] = toByte(a);
        }
    }
    return out;
}

}  // namespace vhost
