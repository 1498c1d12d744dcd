/*
 * Builds the GLSL vertex stage that places each unit's tilted slab on screen and draws as little
 * around it as it can. The slab model gives the geometry, a pose step reads the unit's texel and
 * passes rotation, opacity, scale and camera on, and two bounds functions project the part of the
 * slab that may show picture. One yields a rectangle, the other a tighter convex polygon for
 * masked units, and it answers 0 to fall back on the rectangle. The C++ functions at the end join
 * the pieces, and their order matters because GLSL needs a name declared before its use.
 */
#include "effect/shaders.h"
#include "effect/coverage_map.h"
#include "effect/unit_boxes.h"

namespace effect {

// Shared by both stages, so that the quad bounds and the rays agree on where the slab is.
const char* const kSlabModel = R"glsl(
// Yaw about y, then pitch about x, then roll about z: R = Ry * Rx * Rz.
mat3 rotYXZ(vec3 a) {
    float cy = cos(a.x), sy = sin(a.x);
    float cp = cos(a.y), sp = sin(a.y);
    float cr = cos(a.z), sr = sin(a.z);
    mat3 ry = mat3(cy, 0.0, -sy, 0.0, 1.0, 0.0, sy, 0.0, cy);
    mat3 rx = mat3(1.0, 0.0, 0.0, 0.0, cp, sp, 0.0, -sp, cp);
    mat3 rz = mat3(cr, sr, 0.0, -sr, cr, 0.0, 0.0, 0.0, 1.0);
    return ry * rx * rz;
}

// In output pixels around the box centre, the screen at z = 0: the camera's height above it,
// the slab's half sizes and its offset by "Position". Never quite flat, so that rays still meet
// it; the least depth is a share of the box, not pixels, so that a render at any size draws the
// same slab.
float slabCameraZ(vec2 hs, float cameraFactor) { return cameraFactor * 2.0 * max(hs.x, hs.y); }
vec3 slabHalfSize(vec2 hs, float depth) { return vec3(hs.x, hs.y, max(depth, 1.0 / 256.0) * min(hs.x, hs.y)); }
vec3 slabOffset(vec2 hs, vec2 position) { return vec3(position.x * 2.0 * hs.x, position.y * 2.0 * hs.y, 0.0); }

// The unit's posed slab: rotation, opacity, scale, camera height, half sizes and offset.
struct Slab {
    mat3 R;
    float op;
    float sc;
    float camZ;
    vec3 B;
    vec3 T;
    vec3 screenX;  // an output pixel's step along the screen's x and y, in the box's frame:
    vec3 screenY;  // the fragment stage's only
};
)glsl";

// The slab's uniforms in the vertex stage, and the pose it hands to the fragment stage.
const char* const kSlabVsInterface = R"glsl(uniform float uDepth;
uniform float uCameraFactor;
uniform vec2 uPosition;  // offset in unit sizes
flat out mat3 vRot;
flat out vec2 vOpScale;
flat out vec3 vRayOrigin;
)glsl";

// A box point X lies on screen at T + sc * R * X, so the camera goes into the box's frame by the
// inverse: subtract T, divide by the scale, and multiply by the transpose, which is a rotation's
// inverse. With no rotation or offset, a camera at height 1000 and a scale of 0.5 give an origin
// at 2000. The flat outputs must be written even when nothing is drawn, so callers run this before
// any early return. A second call for the same unit writes the same values.
const char* const kSlabPoseVs = R"glsl(
// The unit's pose for the fragment stage, worked out once per unit instead of once per pixel:
// rotation, opacity and scale, and the camera in the box's frame.
Slab passSlab(vec2 hs, float unit) {
    vec4 pose = fxUnit(unit);
    Slab s;
    s.op = fxOpacity(pose);
    s.sc = fxScale(pose);
    s.R = rotYXZ(pose.xyz);
    s.camZ = slabCameraZ(hs, uCameraFactor);
    s.B = slabHalfSize(hs, uDepth);
    s.T = slabOffset(hs, uPosition);
    vRot = s.R;
    vOpScale = vec2(s.op, s.sc);
    // The scale shrinks the world instead of growing the box.
    vRayOrigin = transpose(s.R) * ((vec3(0.0, 0.0, s.camZ) - s.T) / s.sc);
    return s;
}
)glsl";

// Bits 0, 1 and 2 of i pick the x, y and z side, so i = 5 is the right, lower corner of the +z
// face. Dividing by the distance ahead projects it onto z = 0: with the camera at 1000 and a
// corner at z = 200, x = 100 is seen at 125. The test on ahead comes before that division, as a
// corner level with the camera would divide by zero and one behind it would flip sides. An
// all-zero rectangle puts the four vertices on one point, which rasterises nothing, and so serves
// for zero opacity and empty content.
const char* const kSlabQuadBounds = R"glsl(
// The rectangle of every pixel whose ray meets the posed slab where it can show picture: the
// bounds of the eight corners of that part of the slab seen from the camera (it is convex, so
// its silhouette is their hull), plus the margin. A ray that misses it reads only samples that
// key to nothing, and draws nothing. A corner at or behind the camera leaves the silhouette
// unbounded: the cap then.
vec4 fxQuadBounds(vec2 hs, float unit) {
    float cap = uView.x + uView.y + kQuadMargin;
    vec4 most = vec4(-hs - cap, hs + cap);
    Slab s = passSlab(hs, unit);
    vec4 content = contentRect(hs);
    if (s.op <= 0.0 || any(greaterThan(content.xy, content.zw))) return vec4(0.0);
    vec2 lo = vec2(1e30);
    vec2 hi = vec2(-1e30);
    for (int i = 0; i < 8; ++i) {
        vec3 side = vec3((i & 1) == 0 ? -1.0 : 1.0, (i & 2) == 0 ? -1.0 : 1.0, (i & 4) == 0 ? -1.0 : 1.0);
        vec3 part = vec3(mix(content.xy, content.zw, step(0.0, side.xy)), s.B.z * side.z);
        vec3 corner = s.T + s.sc * (s.R * part);
        float ahead = s.camZ - corner.z;
        if (ahead * 1e4 <= s.camZ) return most;
        vec2 seen = corner.xy * (s.camZ / ahead);
        lo = min(lo, seen);
        hi = max(hi, seen);
    }
    vec4 r = vec4(max(lo - kQuadMargin, most.xy), min(hi + kQuadMargin, most.zw));
    return all(lessThanEqual(r.xy, r.zw)) ? r : vec4(0.0);
}
)glsl";

// The define switches on the polygon branch in the box shader's main(), so this text must precede
// it. In the clip, a crossing has one distance at or above zero and one below, so its division
// never meets zero. Popping turns <= 0 drops repeated and collinear points and leaves the hull
// counter-clockwise, which makes (e.y, -e.x) point outward; its last entry repeats the first,
// hence n = k - 1. At a right angle d is 1 and the corner moves by 2 pixels along each normal; at
// the 0.02 limit it would already move 20.
const char* const kSlabOutlineSilhouette = R"glsl(
#define FX_OUTLINE_SILHOUETTE
// A convex polygon cut by a rectangle gains at most one corner a side.
#define CLIPPED_CORNERS (COVER_CORNERS + 4)

float turnOf(vec2 o, vec2 a, vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The convex cover cut to the rectangle r (left, bottom, right, top), one side after another.
int clipToRect(vec2 cover[COVER_CORNERS], vec4 r, out vec2 a[CLIPPED_CORNERS]) {
    vec2 b[CLIPPED_CORNERS];
    // Corners repeated to fill the cover count once.
    int n = 1;
    a[0] = cover[0];
    for (int i = 1; i < COVER_CORNERS; ++i)
        if (cover[i] != a[n - 1]) a[n++] = cover[i];
    for (int side = 0; side < 4 && n > 0; ++side) {
        int axis = side & 1;
        float bound = side == 0 ? r.x : side == 1 ? r.y : side == 2 ? r.z : r.w;
        float inward = side < 2 ? 1.0 : -1.0;
        int m = 0;
        for (int i = 0; i < n; ++i) {
            vec2 at = a[i];
            vec2 before = a[i == 0 ? n - 1 : i - 1];
            float dAt = inward * (at[axis] - bound);
            float dBefore = inward * (before[axis] - bound);
            if ((dAt >= 0.0) != (dBefore >= 0.0) && m < CLIPPED_CORNERS) b[m++] = mix(before, at, dBefore / (dBefore - dAt));
            if (dAt >= 0.0 && m < CLIPPED_CORNERS) b[m++] = at;
        }
        n = m;
        for (int i = 0; i < n; ++i) a[i] = b[i];
    }
    return n;
}

// The silhouette of the part of a masked unit's slab over its outline's cover and over picture
// that may hold coverage, seen from the camera, plus the margin: the hull of that convex
// polygon's corners at both faces, each hull corner moved out along both its edges' normals.
// Every ray that meets the outline's part of the slab falls inside; the others read only
// samples outside the outline or over empty picture, which key to nothing. 0 (the rectangle
// serves) without a cover, when a corner lies at or behind the camera, when a corner is too sharp
// to move out by the margin, or when the hull has more corners than the strip.
int fxOutlineSilhouette(vec2 hs, float unit, vec2 cover[COVER_CORNERS], out vec2 corners[OUTLINE_STRIP_VERTICES]) {
    if (cover[0] == vec2(0.0) && cover[1] == vec2(0.0) && cover[2] == vec2(0.0)) return 0;
    Slab s = passSlab(hs, unit);
    vec4 content = contentRect(hs);
    if (s.op <= 0.0 || any(greaterThan(content.xy, content.zw))) return 0;
    vec2 base[CLIPPED_CORNERS];
    int nBase = clipToRect(cover, content, base);
    if (nBase < 3) return 0;
    vec2 p[2 * CLIPPED_CORNERS];
    int np = 2 * nBase;
    for (int i = 0; i < np; ++i) {
        vec3 corner = s.T + s.sc * (s.R * vec3(base[i >> 1], ((i & 1) == 0 ? -1.0 : 1.0) * s.B.z));
        float ahead = s.camZ - corner.z;
        if (ahead * 1e4 <= s.camZ) return 0;
        p[i] = corner.xy * (s.camZ / ahead);
    }
    // Monotone chain: sorted by x then y, the lower hull, then the upper.
    for (int i = 1; i < np; ++i) {
        vec2 key = p[i];
        int j = i - 1;
        while (j >= 0 && (p[j].x > key.x || (p[j].x == key.x && p[j].y > key.y))) {
            p[j + 1] = p[j];
            --j;
        }
        p[j + 1] = key;
    }
    vec2 h[2 * CLIPPED_CORNERS + 1];
    int k = 0;
    for (int i = 0; i < np; ++i) {
        while (k >= 2 && turnOf(h[k - 2], h[k - 1], p[i]) <= 0.0) --k;
        h[k++] = p[i];
    }
    for (int i = np - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && turnOf(h[k - 2], h[k - 1], p[i]) <= 0.0) --k;
        h[k++] = p[i];
    }
    int n = k - 1;
    if (n < 3 || n > OUTLINE_STRIP_VERTICES) return 0;
    for (int i = 0; i < n; ++i) {
        vec2 prev = h[(i + n - 1) % n];
        vec2 next = h[(i + 1) % n];
        vec2 e1 = normalize(h[i] - prev);
        vec2 e2 = normalize(next - h[i]);
        vec2 n1 = vec2(e1.y, -e1.x);
        vec2 n2 = vec2(e2.y, -e2.x);
        float d = 1.0 + dot(n1, n2);
        if (d < 0.02) return 0;
        corners[i] = h[i] + (n1 + n2) * (kQuadMargin / d);
    }
    return n;
}
)glsl";

// std::to_string writes a float with six decimals, so the text reads 2.000000, which GLSL takes as
// a float literal. Sharing the number keeps the C++ and shader margins equal.
std::string quadMarginConstant() { return "const float kQuadMargin = " + std::to_string(kQuadMargin) + ";\n"; }

// The margin comes along with the uniforms because both bounds functions read it. Adding to the
// std::string it returns is also what makes the + join text.
std::string slabVertexInterface() { return quadMarginConstant() + kSlabVsInterface; }

// The model goes first, since passSlab() uses its Slab type and helpers. The std::string wrapper
// is needed because two plain character pointers can't be added.
std::string slabVertexPrelude() { return kSlabModel + std::string(kSlabPoseVs); }

std::string extrusionVertexShader() {
    // The first argument holds declarations, the second functions. Within the second,
    // contentRect() must stand before the two bounds functions that call it, and passSlab() before
    // them as well. The map's defines lead, as the content look-up depends on them.
    return boxVertexShader(coverageMapDefines() + slabVertexInterface() + kCoverageContentVsInterface,
                           slabVertexPrelude() + kCoverageContentVs + kSlabQuadBounds + kSlabOutlineSilhouette);
}

}  // namespace effect
