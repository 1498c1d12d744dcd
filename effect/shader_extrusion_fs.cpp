#include "effect/shaders.h"
#include "effect/coverage_map.h"
#include "geometry/slice_geom.h"

const char* const kExtrusionFs = R"glsl(
uniform sampler2D uSrc;
uniform vec2 uView;
uniform vec4 uSrcP;     // max uv xy, key mode, back face mode
uniform vec4 uKey;      // threshold, softness, march stride (pixels), most march steps
uniform vec4 uObj;      // depth, camera distance factor, position offset xy (unit sizes)
uniform vec4 uSide;     // side darkness, side tint, depth shade, light amount
uniform vec4 uSideCol;
uniform vec4 uLight;    // light direction xyz, shine amount
uniform vec4 uShine;    // band position, band width, output opacity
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
vec4 keyedAt(vec2 q) { return keyed(textureLod(uSrc, uvOf(q), 0.0)); }
float alphaAt(vec2 q) { return keyedAt(q).a; }

// Where along the march sample i of n lies, jittered by j; one expression for every use.
float marchFr(int i, float j, float n) { return (float(i) + 0.35 + 0.3 * j) / n; }

void main() {
    vec4 w = fxUnit(vIdx.y);
    float op = fxOpacity(w);
    float sc = fxScale(w);
    mat3 R = rotYXZ(w.xyz);
    mat3 Rt = transpose(R);

    vec2 hs = vHalf;
    float camZ = slabCameraZ(hs, uObj.y);
    vec3 B = slabHalfSize(hs, uObj.x);
    vec3 T = slabOffset(hs, uObj.zw);

    // The ray in the box's frame; the scale shrinks the world instead of growing the box.
    vec3 o = Rt * ((vec3(0.0, 0.0, camZ) - T) / sc);
    vec2 q = fxBoxPoint();
    vec3 d = Rt * normalize(vec3(q.x, q.y, -camZ));

    vec3 dSafe = mix(d, vec3(1e-6), lessThanEqual(abs(d), vec3(1e-6)));
    vec3 inv = 1.0 / dSafe;
    vec3 tA = (-B - o) * inv;
    vec3 tB = (B - o) * inv;
    vec3 tn = min(tA, tB);
    vec3 tf = max(tA, tB);
    float t0 = max(max(tn.x, tn.y), tn.z);
    float t1 = min(min(tf.x, tf.y), tf.z);
    if (op <= 0.0 || t1 <= max(t0, 0.0)) discard;

    // Entry face: 0 x side, 1 y side, 2 front or back, 3 camera inside the box.
    int face = tn.z >= max(tn.x, tn.y) ? 2 : (tn.x >= tn.y ? 0 : 1);
    if (t0 <= 0.0) face = 3;
    t0 = max(t0, 0.0);
    vec3 p0 = o + d * t0;
    vec3 p1 = o + d * t1;

    // Soft outline: fade over the last screen pixel before an edge beyond which the box ends.
    float fo = max(t0 / max(camZ, 1.0), 1e-4);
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
    hull = clamp(hull, 0.0, 1.0);

    vec3 L = normalize(uLight.xyz);
    vec3 C = vec3(0.0);
    float A = 0.0;

    if (face == 2) {
        vec4 s = keyedAt(p0.xy);
        bool front = d.z < 0.0;
        vec3 nw = R * vec3(0.0, 0.0, front ? 1.0 : -1.0);
        float lit = mix(1.0, 0.55 + 0.6 * max(dot(nw, L), 0.0), uSide.w);
        vec3 fc = s.rgb * lit;
        if (front) {
            // The shine band runs diagonally across the face.
            float sx = (p0.x / B.x * 0.5 + 0.5) + p0.y / B.y * 0.25;
            float band = (sx - uShine.x) / max(uShine.y, 0.001);
            fc += vec3(uLight.w * exp(-band * band));
        } else {
            int bm = int(uSrcP.w + 0.5);
            if (bm == 1) {
                fc = s.rgb * 0.22;
            } else if (bm == 2) {
                fc = uSideCol.rgb * lit;
            } else {
                fc = s.rgb * lit * 0.8;
            }
        }
        C = fc * s.a;
        A = s.a;
    }

    if (A < 0.985) {
        // March the picture's alpha between entry and exit to find the wall of the shape.
        float lat = length(p1.xy - p0.xy);
        float n = clamp(ceil(lat / uKey.z), 1.0, uKey.w);
        float j = h21(gl_FragCoord.xy);
        float fPrev = 0.0;
        float fHit = -1.0;
        float aMax = 0.0;
        float fMax = 0.0;
        // Shorter marches gain less from skipping than the look-ups cost.
        const float kLeastSkippedSteps = 6.0;
        // Sample positions in texels, to step over samples in empty cells of the coverage map.
        vec2 texels = vec2(textureSize(uSrc, 0));
        vec2 xa = uvOf(p0.xy) * texels - 0.5;
        vec2 xd = uvOf(p1.xy) * texels - 0.5 - xa;
        for (int i = 0; i < 96; ++i) {
            // Look-ups are cheap next to samples: step over every empty run before the next sample.
            while (uMapOn != 0 && n >= kLeastSkippedSteps && float(i) < n) {
                vec2 at = uvOf(mix(p0.xy, p1.xy, marchFr(i, j, n))) * texels - 0.5;
                int run = emptyRunEnd(at, xa, xd, i, n, 0.35 + 0.3 * j);
                if (run < 0) break;
                // Each skipped sample would have keyed to 0: it would only have moved fPrev.
                fPrev = marchFr(run, j, n);
                i = run + 1;
            }
            if (float(i) >= n) break;
            float fr = marchFr(i, j, n);
            float a = alphaAt(mix(p0.xy, p1.xy, fr));
            if (a >= 0.5) {
                fHit = fr;
                break;
            }
            if (a > aMax) {
                aMax = a;
                fMax = fr;
            }
            fPrev = fr;
        }

        float fWall;
        float cov;
        if (fHit >= 0.0) {
            float lo = fPrev;
            float hi = fHit;
            for (int k = 0; k < 5; ++k) {
                float mid = (lo + hi) * 0.5;
                if (alphaAt(mix(p0.xy, p1.xy, mid)) >= 0.5) {
                    hi = mid;
                } else {
                    lo = mid;
                }
            }
            fWall = hi;
            cov = 1.0;
        } else {
            // The ray only grazes an edge: a soft outline.
            fWall = fMax;
            cov = clamp(2.0 * aMax, 0.0, 1.0);
        }

        if (cov > 0.003) {
            vec3 p = mix(p0, p1, fWall);
            vec2 dir = lat > 0.001 ? (p1.xy - p0.xy) / lat : vec2(0.0);
            vec4 s = keyedAt(p.xy + dir * 1.25);
            float e = 1.5;
            vec2 g = vec2(alphaAt(p.xy + vec2(e, 0.0)) - alphaAt(p.xy - vec2(e, 0.0)),
                          alphaAt(p.xy + vec2(0.0, e)) - alphaAt(p.xy - vec2(0.0, e)));
            vec3 nw = dot(g, g) > 1e-6 ? R * vec3(-normalize(g), 0.0) : R * vec3(-dir, 0.0);
            float wl = mix(1.0, 0.5 + 0.75 * max(dot(nw, L), 0.0), uSide.w);
            float zf = clamp((B.z - p.z) / (2.0 * B.z), 0.0, 1.0);
            vec3 wc = mix(s.rgb, uSideCol.rgb, uSide.y) * (1.0 - uSide.x) * mix(1.0, 1.0 - uSide.z, zf) * wl;
            C += (1.0 - A) * cov * wc;
            A += (1.0 - A) * cov;
        }
    }

    oCol = vec4(min(C, vec3(A)), A) * (hull * op * uShine.z);
}
)glsl";

std::string extrusionFragmentBody() {
    return coverageMapDefines() + fx::unitFragPrelude() + kSlabModel + kCoverageLookupFs + kExtrusionFs;
}
