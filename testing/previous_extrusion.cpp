// The extrusion program as it was before the wall's halvings and lighting reads were merged
// into one loop and the unit's pose moved to the vertex stage; kept for the test that shows
// the shipped program draws the very same bytes. Not part of the shipped library.
#include "testing/previous_extrusion.h"

#include "effect/shaders.h"
#include "testing/march_probes.h"
#include "effect/unit_boxes.h"

namespace gltest {

namespace {

// Every pixel poses its unit from the pose texel; the vertex stage only bounds the quad.
const char* const kPreviousQuadBounds = R"glsl(
uniform float uDepth;
uniform float uCameraFactor;
uniform vec2 uPosition;
#define uObj vec4(uDepth, uCameraFactor, uPosition)

// The rectangle of every pixel whose ray meets the posed slab: the bounds of its eight corners
// seen from the camera (the slab is convex, so its silhouette is their hull), plus the margin.
// A corner at or behind the camera leaves the silhouette unbounded: the cap then.
vec4 fxQuadBounds(vec2 hs, float unit) {
    float cap = uView.x + uView.y + kQuadMargin;
    vec4 most = vec4(-hs - cap, hs + cap);
    vec4 pose = fxUnit(unit);
    if (fxOpacity(pose) <= 0.0) return vec4(0.0);
    mat3 R = rotYXZ(pose.xyz);
    float sc = fxScale(pose);
    float camZ = slabCameraZ(hs, uObj.y);
    vec3 B = slabHalfSize(hs, uObj.x);
    vec3 T = slabOffset(hs, uObj.zw);
    vec2 lo = vec2(1e30);
    vec2 hi = vec2(-1e30);
    for (int i = 0; i < 8; ++i) {
        vec3 side = vec3((i & 1) == 0 ? -1.0 : 1.0, (i & 2) == 0 ? -1.0 : 1.0, (i & 4) == 0 ? -1.0 : 1.0);
        vec3 corner = T + sc * (R * (B * side));
        float ahead = camZ - corner.z;
        if (ahead * 1e4 <= camZ) return most;
        vec2 seen = corner.xy * (camZ / ahead);
        lo = min(lo, seen);
        hi = max(hi, seen);
    }
    vec4 r = vec4(max(lo - kQuadMargin, most.xy), min(hi + kQuadMargin, most.zw));
    return all(lessThanEqual(r.xy, r.zw)) ? r : vec4(0.0);
}
)glsl";

// The wall's halvings in a loop of their own, then five straight-line lighting reads.
const char* const kPreviousExtrusionFs = R"glsl(
uniform sampler2D uSrc;
uniform vec2 uView;
// The uniforms the shipped program has, read through the packed vectors this text was written
// for.
uniform vec2 uPictureMaxUv;
uniform int uKeyMode;
uniform float uKeyThreshold;
uniform float uKeySoftness;
uniform int uBackFace;
uniform float uMarchStride;
uniform float uMarchSteps;
uniform float uDepth;
uniform float uCameraFactor;
uniform vec2 uPosition;
uniform float uSideDarkness;
uniform float uSideTint;
uniform float uDepthShade;
uniform vec3 uSideColour;
uniform float uLightAmount;
uniform vec3 uLightDir;
uniform float uShineAmount;
uniform vec2 uShineBand;
uniform float uFxOpacity;
#define uSrcP vec4(uPictureMaxUv, float(uKeyMode), float(uBackFace))
#define uKey vec4(uKeyThreshold, uKeySoftness, uMarchStride, uMarchSteps)
#define uObj vec4(uDepth, uCameraFactor, uPosition)
#define uSide vec4(uSideDarkness, uSideTint, uDepthShade, uLightAmount)
#define uSideCol vec4(uSideColour, 1.0)
#define uLight vec4(uLightDir, uShineAmount)
#define uShine vec4(uShineBand, uFxOpacity, 0.0)
out vec4 oCol;

// Texture coordinate of the output pixel at q in the unit's frame.
vec2 uvOf(vec2 q) {
    vec2 ax = vFrame.zw;
    return (vFrame.xy + ax * q.x + vec2(-ax.y, ax.x) * q.y) / uView * uSrcP.xy;
}

// Straight colour and keyed coverage of a premultiplied sample.
vec4 keyed(vec4 s) {
    vec3 c = s.a > 1e-4 ? s.rgb / s.a : s.rgb;
    float a = s.a;
    int mode = int(uSrcP.z + 0.5);
    if (mode == 1) {
        a *= smoothstep(uKey.x, uKey.x + uKey.y + 1e-4, max(c.r, max(c.g, c.b)));
    } else if (mode == 2) {
        a *= 1.0 - smoothstep(1.0 - uKey.x - uKey.y - 1e-4, 1.0 - uKey.x, min(c.r, min(c.g, c.b)));
    }
    return vec4(c, a);
}

// Level 0 explicitly: the march samples inside a loop that stops per pixel.
vec4 keyedAt(vec2 q) {
    noteInputRead();
    return keyed(textureLod(uSrc, uvOf(q), 0.0));
}
float alphaAt(vec2 q) { return keyedAt(q).a; }

// Where along the march sample i of n lies, jittered by j; one expression for every use.
float marchFr(int i, float j, float n) { return (float(i) + 0.35 + 0.3 * j) / n; }

// Slab now comes from kSlabModel.
Slab poseSlab() {
    vec4 w = fxUnit(vIdx.y);
    Slab s;
    s.op = fxOpacity(w);
    s.sc = fxScale(w);
    s.R = rotYXZ(w.xyz);
    vec2 hs = vHalf;
    s.camZ = slabCameraZ(hs, uObj.y);
    s.B = slabHalfSize(hs, uObj.x);
    s.T = slabOffset(hs, uObj.zw);
    return s;
}

// The pixel's ray in the box's frame and its span inside the box, from p0 at t0 to p1 at t1.
struct Ray {
    vec3 o;
    vec3 d;
    vec3 tn;
    float t0;
    float t1;
    vec3 p0;
    vec3 p1;
};

// False when the ray misses the box.
bool castRay(Slab s, out Ray r) {
    mat3 Rt = transpose(s.R);
    // The scale shrinks the world instead of growing the box.
    r.o = Rt * ((vec3(0.0, 0.0, s.camZ) - s.T) / s.sc);
    vec2 q = fxBoxPoint();
    r.d = Rt * normalize(vec3(q.x, q.y, -s.camZ));

    vec3 dSafe = mix(r.d, vec3(1e-6), lessThanEqual(abs(r.d), vec3(1e-6)));
    vec3 inv = 1.0 / dSafe;
    vec3 tA = (-s.B - r.o) * inv;
    vec3 tB = (s.B - r.o) * inv;
    r.tn = min(tA, tB);
    vec3 tf = max(tA, tB);
    r.t0 = max(max(r.tn.x, r.tn.y), r.tn.z);
    r.t1 = min(min(tf.x, tf.y), tf.z);
    return s.op > 0.0 && r.t1 > max(r.t0, 0.0);
}

// Entry face: 0 x side, 1 y side, 2 front or back, 3 camera inside the box. Moves t0 and p0 to
// where the ray starts inside the box.
int entryFace(inout Ray r) {
    int face = r.tn.z >= max(r.tn.x, r.tn.y) ? 2 : (r.tn.x >= r.tn.y ? 0 : 1);
    if (r.t0 <= 0.0) face = 3;
    r.t0 = max(r.t0, 0.0);
    r.p0 = r.o + r.d * r.t0;
    r.p1 = r.o + r.d * r.t1;
    return face;
}

// Soft outline: fade over the last screen pixel before an edge beyond which the box ends.
float hullCoverage(Slab s, Ray r, int face) {
    vec3 d = r.d;
    vec3 p0 = r.p0;
    vec3 B = s.B;
    float fo = max(r.t0 / max(s.camZ, 1.0), 1e-4);
    float hull = 1.0;
    if (face == 2) {
        float fw = fo / max(abs(d.z), 0.05);
        if (d.x * p0.x >= 0.0) hull = min(hull, (B.x - abs(p0.x)) / fw + 0.5);
        if (d.y * p0.y >= 0.0) hull = min(hull, (B.y - abs(p0.y)) / fw + 0.5);
    } else if (face == 0) {
        float fw = fo / max(abs(d.x), 0.05);
        float e = d.z < 0.0 ? p0.z + B.z : B.z - p0.z;
        hull = min(hull, e / fw + 0.5);
        if (d.y * p0.y >= 0.0) hull = min(hull, (B.y - abs(p0.y)) / fw + 0.5);
    } else if (face == 1) {
        float fw = fo / max(abs(d.y), 0.05);
        float e = d.z < 0.0 ? p0.z + B.z : B.z - p0.z;
        hull = min(hull, e / fw + 0.5);
        if (d.x * p0.x >= 0.0) hull = min(hull, (B.x - abs(p0.x)) / fw + 0.5);
    }
    return clamp(hull, 0.0, 1.0);
}

// The lit front or back face where the ray enters through it: premultiplied colour, alpha.
vec4 shadeFace(Slab s, Ray r, vec3 L) {
    vec3 p0 = r.p0;
    vec4 k = keyedAt(p0.xy);
    bool front = r.d.z < 0.0;
    vec3 nw = s.R * vec3(0.0, 0.0, front ? 1.0 : -1.0);
    float lit = mix(1.0, 0.55 + 0.6 * max(dot(nw, L), 0.0), uSide.w);
    vec3 fc = k.rgb * lit;
    if (front) {
        // The shine band runs diagonally across the face.
        float sx = (p0.x / s.B.x * 0.5 + 0.5) + p0.y / s.B.y * 0.25;
        float band = (sx - uShine.x) / max(uShine.y, 0.001);
        fc += vec3(uLight.w * exp(-band * band));
    } else {
        int bm = int(uSrcP.w + 0.5);
        if (bm == 1) {
            fc = k.rgb * 0.22;
        } else if (bm == 2) {
            fc = uSideCol.rgb * lit;
        } else {
            fc = k.rgb * lit * 0.8;
        }
    }
    return vec4(fc * k.a, k.a);
}

// What the march found between p0 (fraction 0) and p1 (fraction 1): the first sample whose
// coverage reaches one half (fHit, -1 for none) and the sample before it, else the most
// covered sample.
struct March {
    float n;
    float fPrev;
    float fHit;
    float aMax;
    float fMax;
};

// March the picture's alpha between entry and exit to find the wall of the shape.
March marchWall(Ray r, float lat) {
    vec3 p0 = r.p0;
    vec3 p1 = r.p1;
    March m;
    m.n = clamp(ceil(lat / uKey.z), 1.0, uKey.w);
    float n = m.n;
    float j = h21(gl_FragCoord.xy);
    m.fPrev = 0.0;
    m.fHit = -1.0;
    m.aMax = 0.0;
    m.fMax = 0.0;
    // Shorter marches gain less from skipping than the look-ups cost.
    const float kLeastSkippedSteps = 6.0;
    // Sample positions in texels, to step over samples in empty cells of the coverage map.
    vec2 texels = vec2(textureSize(uSrc, 0));
    vec2 xa = uvOf(p0.xy) * texels - 0.5;
    vec2 xd = uvOf(p1.xy) * texels - 0.5 - xa;
    ivec2 held = ivec2(-1);
    for (int i = 0; i < 96; ++i) {
        // Look-ups are cheap next to samples: step over every empty run before the next sample.
        while (uMapOn != 0 && n >= kLeastSkippedSteps && float(i) < n) {
            // The sample's position on the march's line: within kRunMargin of where it reads.
            vec2 at = xa + xd * marchFr(i, j, n);
            int run = emptyRunEnd(at, xa, xd, i, n, 0.35 + 0.3 * j, held);
            if (run < i) break;
            // Each skipped sample would have keyed to 0: it would only have moved fPrev.
            m.fPrev = marchFr(run, j, n);
            i = run + 1;
        }
        if (float(i) >= n) break;
        float fr = marchFr(i, j, n);
        float a = alphaAt(mix(p0.xy, p1.xy, fr));
        if (a >= 0.5) {
            m.fHit = fr;
            break;
        }
        if (a > m.aMax) {
            m.aMax = a;
            m.fMax = fr;
        }
        m.fPrev = fr;
    }
    return m;
}

// Where the wall lies along the march and how much of the pixel it covers: the hit refined by
// halving, or, where the ray only grazes an edge, a soft outline at the most covered sample.
vec2 placeWall(Ray r, March m) {
    if (m.fHit < 0.0) return vec2(m.fMax, clamp(2.0 * m.aMax, 0.0, 1.0));
    float lo = m.fPrev;
    float hi = m.fHit;
    for (int k = 0; k < 5; ++k) {
        float mid = (lo + hi) * 0.5;
        if (alphaAt(mix(r.p0.xy, r.p1.xy, mid)) >= 0.5) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return vec2(hi, 1.0);
}

// The lit side wall at fraction fWall of the march, straight colour.
vec3 shadeWall(Slab s, Ray r, float lat, float fWall, vec3 L) {
    vec3 p = mix(r.p0, r.p1, fWall);
    vec2 dir = lat > 0.001 ? (r.p1.xy - r.p0.xy) / lat : vec2(0.0);
    vec4 k = keyedAt(p.xy + dir * 1.25);
    float e = 1.5;
    vec2 g = vec2(alphaAt(p.xy + vec2(e, 0.0)) - alphaAt(p.xy - vec2(e, 0.0)),
                  alphaAt(p.xy + vec2(0.0, e)) - alphaAt(p.xy - vec2(0.0, e)));
    vec3 nw = dot(g, g) > 1e-6 ? s.R * vec3(-normalize(g), 0.0) : s.R * vec3(-dir, 0.0);
    float wl = mix(1.0, 0.5 + 0.75 * max(dot(nw, L), 0.0), uSide.w);
    float zf = clamp((s.B.z - p.z) / (2.0 * s.B.z), 0.0, 1.0);
    return mix(k.rgb, uSideCol.rgb, uSide.y) * (1.0 - uSide.x) * mix(1.0, 1.0 - uSide.z, zf) * wl;
}

void main() {
    Slab s = poseSlab();
    Ray r;
    if (!castRay(s, r)) {
        notePath(kPathDiscarded);
        discard;
    }
    int face = entryFace(r);
    float hull = hullCoverage(s, r, face);

    vec3 L = normalize(uLight.xyz);
    vec4 front = face == 2 ? shadeFace(s, r, L) : vec4(0.0);
    vec3 C = front.rgb;
    float A = front.a;

    int path = kPathFaceOnly;
    if (A < 0.985) {
        float lat = length(r.p1.xy - r.p0.xy);
        March m = marchWall(r, lat);
        vec2 wall = placeWall(r, m);
        float cov = wall.y;
        path = m.fHit >= 0.0 ? kPathWallHit : (cov > 0.003 ? kPathGraze : kPathNoWall);
        if (cov > 0.003) {
            vec3 wc = shadeWall(s, r, lat, wall.x, L);
            C += (1.0 - A) * cov * wc;
            A += (1.0 - A) * cov;
        }
    }
    notePath(path);

    oCol = vec4(min(C, vec3(A)), A) * (hull * s.op * uShine.z);
}
)glsl";

}  // namespace

std::string previousExtrusionVertexShader() {
    // The order of the pieces matters: fxQuadBounds uses kQuadMargin and calls slabCameraZ,
    // slabHalfSize and slabOffset without declaring them, so they must stand before it. The
    // fragment text calls the same three slab functions with the same uniforms. Quad and rays
    // therefore agree on where the slab lies only while both stages share one model; a change to
    // one side alone could cut off pixels whose rays still meet the box.
    return effect::boxVertexShader((effect::quadMarginConstant() + effect::kSlabModel + kPreviousQuadBounds).c_str());
}

// The old text calls the probes itself, so it needs the empty ones to compile. A face alpha of
// 0.985 or more skips the march. Otherwise sample i of n lies at (i + 0.35 + 0.3j) / n, so i = 3,
// n = 10, j = 0.5 gives 0.35. Five halvings then cut a bracket 0.1 wide to 0.1 / 32, about 0.003,
// and keep `hi` on the side where alpha reaches one half. Without a hit, a peak alpha of 0.3 gives
// cover 0.6; behind a face of alpha 0.5 that brings A to 0.8, before hull and opacity scale it.
std::string previousExtrusionFragmentBody() { return extrusionFragmentBodyWithProbes(kMarchProbesOff, kPreviousExtrusionFs); }

}  // namespace gltest
