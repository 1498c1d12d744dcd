#include "effect/shaders.h"
#include "effect/coverage_map.h"
#include "effect/unit_boxes.h"

#include <string>
#include <utility>

namespace effect {

// The flat inputs have to match the vertex stage's outputs in name and type; flat hands a whole
// triangle one vertex's value instead of a blend, so vRot stays the matrix that was written.
// uMarchStride divides the march's length and must be above zero. uMarchSteps must lie between 1
// and kMostMarchSteps: the loop stops at kMostMarchSteps, while a long march reads the exit as
// sample number uMarchSteps, so a larger value could lose the exit's alpha. uLightDir may have any
// length but zero, since main() normalises it. A vOpScale.x of zero or less discards the pixel.
const char* const kExtrusionFsInterface = R"glsl(uniform sampler2D uSrc;
uniform vec2 uView;
uniform vec2 uPictureMaxUv;  // the picture's share of the texture
uniform int uKeyMode;        // kKey*
uniform float uKeyThreshold;
uniform float uKeySoftness;
uniform int uBackFace;        // kBack*
uniform float uMarchStride;   // output pixels between samples
uniform float uMarchSteps;    // at most, up to kMostMarchSteps
uniform float uDepth;
uniform float uCameraFactor;  // camera height over the box's larger size, halved
uniform vec2 uPosition;       // offset in unit sizes
uniform float uSideDarkness;
uniform float uSideTint;
uniform float uDepthShade;
uniform vec3 uSideColour;     // straight rgb
uniform float uLightAmount;   // "Light"
uniform vec3 uLightDir;
uniform float uShineAmount;
uniform vec2 uShineBand;      // position and width across the face
uniform float uFxOpacity;
out vec4 oCol;
flat in mat3 vRot;
flat in vec2 vOpScale;
flat in vec3 vRayOrigin;
)glsl";

// With four samples and a jitter of 0.5, marchFr() gives 0.125, 0.375, 0.625 and exactly 1.0;
// marchWall() tests along == 1.0, so that last value must stay exact. A hit at 0.375 leaves a
// bracket 0.25 wide, which five halvings cut to about 0.008. litWall() returns only what a nested
// face leaves: face 0.5 and outline 0.75 give 0.5, and shadeRay() blends 0.5 + 0.5 * 0.5 back to
// 0.75. shadeFace() returns premultiplied colour but litWall() straight colour, so only the wall's
// is multiplied by its cover. Capping colour at alpha keeps the added shine within premultiplied
// range.
const char* const kExtrusionFs = R"glsl(
// Texture coordinate of the output pixel at q in the unit's frame.
vec2 uvOf(vec2 q) {
    vec2 ax = vFrame.zw;
    return (vFrame.xy + ax * q.x + vec2(-ax.y, ax.x) * q.y) / uView * uPictureMaxUv;
}

// Straight colour and keyed coverage of a premultiplied sample. One smoothstep, its edges and
// its input chosen by the mode: a software rasteriser runs both sides of an `if`, and every
// face, march and wall read keys a sample.
vec4 keyed(vec4 s) {
    vec3 c = s.a > 1e-4 ? s.rgb / s.a : s.rgb;
    bool white = uKeyMode == kKeyWhite;
    vec2 edges = white ? vec2(1.0 - uKeyThreshold - uKeySoftness - 1e-4, 1.0 - uKeyThreshold)
                       : vec2(uKeyThreshold, uKeyThreshold + uKeySoftness + 1e-4);
    float k = smoothstep(edges.x, edges.y, white ? min(c.r, min(c.g, c.b)) : max(c.r, max(c.g, c.b)));
    float kept = uKeyMode == kKeyBlack ? k : white ? 1.0 - k : 1.0;
    return vec4(c, s.a * kept);
}

// The picture's keyed colour and alpha at q in the unit's frame, cut to the slice's outline so
// that walls follow the cut as they follow the picture's own alpha: the one place every face,
// wall and march sample reads it. Level 0 explicitly: the march samples inside a loop that stops
// per pixel.
vec4 keyedSample(vec2 q) {
    return sliceCut(keyed(textureLod(uSrc, uvOf(q), 0.0)), q);
}
float alphaAt(vec2 q) { return keyedSample(q).a; }

// The share of a pixel `extent` wide and high (along the screen's x and y) that lies inside an
// edge `inside` pixels from its centre, the edge's normal on the screen `across`: a box filter.
// The spread of the signed distance over the box is a trapezoid, the two extents' boxes
// convolved; its integral, the difference of four quadratic ramps, is the cover. A soft edge,
// its own alpha a ramp `soft` pixels wide, is a third box: the two narrower of the three are
// taken as one box of the same spread, so that the ramp's ends stay as smooth as the filtered
// ramp's. Where the narrow box is a step, a plain ramp.
float ramp2(float x) { return 0.5 * max(x, 0.0) * max(x, 0.0); }
float boxCover(float inside, vec2 across, float extent, float soft) {
    vec2 spans = abs(across) * extent;
    float wide = max(max(spans.x, spans.y), soft);
    float narrow = sqrt(max(dot(spans, spans) + soft * soft - wide * wide, 0.0));
    if (narrow < 0.02 * wide) return clamp(0.5 + inside / wide, 0.0, 1.0);
    float outer = 0.5 * (wide + narrow);
    float inner = 0.5 * (wide - narrow);
    // Past the trapezoid the cover is whole or none; the squares would only lose it to rounding.
    inside = clamp(inside, -outer, outer);
    return clamp((ramp2(inside + outer) - ramp2(inside + inner) - ramp2(inside - inner) + ramp2(inside - outer)) /
                     (wide * narrow), 0.0, 1.0);
}
float boxCover(float inside, vec2 across, float extent) { return boxCover(inside, across, extent, 0.0); }

// A sharp edge of the picture near a point: how far inside it the point lies and how much
// wider than a sharp edge's the picture's own ramp is, both in box units, and the way inside.
struct PictureEdge {
    float distance;
    float softness;
    vec2 inside;
};

// At least this alpha within a few texels makes a ramp an opaque shape's edge. A translucent
// shape's edge says nothing of where a sharp edge lies: it stays as the picture draws it.
const float kOpaqueShape = 0.98;
// Texels inside the ramp where the shape's alpha is read.
const float kShapeInset = 2.0;

// Where a point lies on the picture's edge: the sharp edge it stands for. The picture's texels
// already filter its shapes; read as a sharp edge, a face filters it again through the
// screen's pixels, at whatever size and slant it shows. Of the four texels around the point
// (alpha `a` at (0, 1), (1, 1), (1, 0), (0, 0), as textureGather() gives them; the point `f` past
// the last), each one on the ramp tells how far its centre is from the edge, and the point's
// position along the alpha's gradient carries that to the point. A sharp edge's ramp, filtered
// and read between texels, takes up to two texels: a wider one is the picture's own softness,
// kept. `toInside` is the way inside in texels. False off every ramp.
bool edgeOfTexels(vec4 a, vec2 f, out PictureEdge e, out vec2 toInside) {
    vec2 gradient = vec2(mix(a.z - a.w, a.y - a.x, f.y), mix(a.x - a.w, a.y - a.z, f.x));
    vec4 onRamp = step(1.0 / 512.0, a) * step(a, vec4(1.0 - 1.0 / 512.0));
    vec4 nearness = vec4((1.0 - f.x) * f.y, f.x * f.y, f.x * (1.0 - f.y), (1.0 - f.x) * (1.0 - f.y));
    vec4 weight = onRamp * (nearness + 1e-3);
    float total = dot(weight, vec4(1.0));
    e.distance = 0.0;
    e.softness = 0.0;
    e.inside = vec2(0.0);
    toInside = vec2(0.0);
    if (dot(gradient, gradient) < 1e-8 || total <= 0.0) return false;
    toInside = normalize(gradient);
    vec2 n = toInside;
    // The ramp's width from the pairs of texels both on it: how far apart they lie across the
    // edge over how far their alphas do. A texel beside a full or an empty one tells nothing:
    // a sharp edge just short of a texel's centre leaves 0.98 beside 1.
    vec4 bothOnRamp = onRamp.wxwz * onRamp.zyxy;
    float apart = dot(vec4(abs(n.xx), abs(n.yy)) * bothOnRamp, vec4(1.0));
    float rise = dot(abs(vec4(a.z - a.w, a.y - a.x, a.x - a.w, a.y - a.z)) * bothOnRamp, vec4(1.0));
    float width = apart > 0.5 ? apart / max(rise, 1e-3) : 1.0;
    vec4 across = vec4(dot(n, f - vec2(0.0, 1.0)), dot(n, f - vec2(1.0, 1.0)), dot(n, f - vec2(1.0, 0.0)), dot(n, f));
    float texels = dot(weight, (a - 0.5) * max(width - 1.0, 1.0) + across) / total;
    // Texel steps per box unit along the box's x and y.
    vec2 ax = vFrame.zw;
    vec2 perUnit = vec2(textureSize(uSrc, 0)) * uPictureMaxUv / uView;
    mat2 toTexels = mat2(ax * perUnit, vec2(-ax.y, ax.x) * perUnit);
    vec2 nq = transpose(toTexels) * n;
    float perTexel = 1.0 / length(nq);
    e.distance = texels * perTexel;
    e.softness = max(width - 2.0, 0.0) * perTexel;
    e.inside = nq * perTexel;  // a unit vector
    return true;
}

// The bilinear sample position of q: the texel below and left of it, and how far past it q lies.
vec2 texelsBelow(vec2 q, out vec2 f) {
    vec2 tc = uvOf(q) * vec2(textureSize(uSrc, 0)) - 0.5;
    vec2 base = floor(tc);
    f = tc - base;
    return base;
}

// The largest of four alphas.
float most(vec4 a) { return max(max(a.x, a.y), max(a.z, a.w)); }

// The alphas of the four texels around q, as edgeOfTexels() takes them, with texelsBelow()'s base
// and f, and `own`, the picture's alpha at q as the sampler filters it: one read.
vec4 alphasAround(vec2 q, out vec2 base, out vec2 f, out float own) {
    base = texelsBelow(q, f);
    vec4 a = textureGather(uSrc, (base + 1.0) / vec2(textureSize(uSrc, 0)), 3);
    own = mix(mix(a.w, a.z, f.x), mix(a.x, a.y, f.x), f.y);
    return a;
}

// Whether the shape whose ramp lies at base + f, inside along toInside (texels), is opaque.
bool opaqueInside(vec2 base, vec2 f, vec2 toInside) {
    return textureLod(uSrc, (base + f + 0.5 + toInside * kShapeInset) / vec2(textureSize(uSrc, 0)), 0.0).a >= kOpaqueShape;
}

// edgeOfTexels() at q, for an opaque shape only; `own` is the picture's alpha there, before the
// key and the cut.
bool pictureEdge(vec2 q, out PictureEdge e, out float own) {
    vec2 base, f;
    vec4 a = alphasAround(q, base, f, own);
    vec2 toInside;
    if (!edgeOfTexels(a, f, e, toInside)) return false;
    return most(a) >= kOpaqueShape || opaqueInside(base, f, toInside);
}

// How much of a pixel's box, `footprint` pixels wide, the sharp edge `e` covers, where one output
// pixel along the screen's x and y moves a point `grad` box units across it.
float filteredEdge(PictureEdge e, vec2 grad, float footprint) {
    float unitsPerPixel = max(length(grad), 1e-6);
    return boxCover(e.distance / unitsPerPixel, grad / unitsPerPixel, footprint, e.softness / unitsPerPixel);
}

// How much of the pixel whose middle is q the picture's shapes cover, the pixel's steps on the
// screen `stepX` and `stepY` in box units, `footprint` pixels of it, and where to read its colour.
// Each quarter of the pixel reads the four texels around its middle: a sharp edge there (as
// pictureEdge() finds it) is filtered over the quarter, elsewhere the picture's own alpha counts.
// From the pixel's middle alone, a picture shown smaller than its texels shows no edge to a pixel
// whose middle lies over a texel from it; and four estimates of an edge, each over its quarter,
// err less than one over the whole. A pixel mostly outside the shapes reads its colour at its
// most covered quarter: the shape's colour, not the empty picture's. `onEdge` where a quarter
// lies on a sharp edge.
float faceCover(vec2 q, vec2 stepX, vec2 stepY, float footprint, vec2 halfSize, out bool onEdge, out vec2 colourAt) {
    float alphas[4];
    float covers[4];
    bool sharp[4];
    bool nearOpaque[4];
    float mostAlpha = -1.0;
    vec2 fullest = q;
    // Where to look for the opaque shape's inside: from the most covered quarter whose texels hold
    // no opaque one, along the way it sees inside.
    float probeAlpha = -1.0;
    vec2 probeBase = vec2(0.0), probeF = vec2(0.0), probeInside = vec2(0.0);
    for (int i = 0; i < 4; ++i) {
        // Within the reach that the quads' slack around the picture's content holds, and inside the
        // box: beyond it lies the next unit's picture, and the box's own outline cuts it.
        vec2 offset = (stepX * (i % 2 == 0 ? -0.25 : 0.25) + stepY * (i < 2 ? -0.25 : 0.25)) * footprint;
        offset *= min(1.0, FACE_READS_REACH / max(length(offset), 1e-6));
        vec2 quarter = clamp(q + offset, -halfSize, halfSize);
        vec2 base, f;
        vec4 a = alphasAround(quarter, base, f, alphas[i]);
        PictureEdge e;
        vec2 toInside;
        sharp[i] = edgeOfTexels(a, f, e, toInside);
        covers[i] = filteredEdge(e, vec2(dot(e.inside, stepX), dot(e.inside, stepY)), 0.5 * footprint);
        nearOpaque[i] = most(a) >= kOpaqueShape;
        if (sharp[i] && !nearOpaque[i] && alphas[i] > probeAlpha) {
            probeAlpha = alphas[i];
            probeBase = base;
            probeF = f;
            probeInside = toInside;
        }
        if (alphas[i] > mostAlpha) {
            mostAlpha = alphas[i];
            fullest = quarter;
        }
    }
    // Where a quarter's texels hold no opaque one, one read for the pixel tells an opaque shape's
    // edge from a translucent one's.
    bool opaqueShape = false;
    if (probeAlpha >= 0.0) {
        opaqueShape = opaqueInside(probeBase, probeF, probeInside);
    }
    float sum = 0.0;
    onEdge = false;
    for (int i = 0; i < 4; ++i) {
        bool edge = sharp[i] && (nearOpaque[i] || opaqueShape);
        sum += edge ? covers[i] : alphas[i];
        onEdge = onEdge || edge;
    }
    float cover = 0.25 * sum;
    colourAt = onEdge && cover < 0.5 ? fullest : q;
    return cover;
}

// Where along the march sample i of n lies, as a fraction of the step after it: jittered by j.
float marchOffset(float j) { return 0.35 + 0.3 * j; }
// Where along the march sample i of n lies; the last one at the exit, so that the outline the
// slab's far side draws follows the picture's own soft edge there instead of a jittered sample.
float marchFr(int i, float j, float n) { return float(i) + 1.0 >= n ? 1.0 : (float(i) + marchOffset(j)) / n; }

// The unit's posed slab: its pose from the vertex stage, its sizes from the box's.
Slab poseSlab() {
    Slab s;
    s.R = vRot;
    s.op = vOpScale.x;
    s.sc = vOpScale.y;
    vec2 hs = vHalf;
    s.camZ = slabCameraZ(hs, uCameraFactor);
    s.B = slabHalfSize(hs, uDepth);
    s.T = slabOffset(hs, uPosition);
    vec2 ax = vFrame.zw;
    s.screenX = transpose(s.R) * vec3(ax.x, -ax.y, 0.0);
    s.screenY = transpose(s.R) * vec3(ax.y, ax.x, 0.0);
    return s;
}

// The pixel's ray in the box's frame and its span inside the box, from p0 at t0 to p1 at t1;
// tn and tf, where it enters and leaves each axis' slab.
struct Ray {
    vec3 o;
    vec3 d;
    vec3 tn;
    vec3 tf;
    float t0;
    float t1;
    vec3 p0;
    vec3 p1;
    float pixelPerT;  // a screen pixel's width across the ray, per unit of distance along it
};

// From the camera to the point `offset` output pixels from the pixel's centre on the screen.
vec3 toScreenPoint(Slab s, vec2 offset) {
    vec2 ax = vFrame.zw;
    vec2 q = fxBoxPoint() + vec2(dot(offset, ax), dot(offset, vec2(-ax.y, ax.x)));
    return vec3(q.x, q.y, -s.camZ);
}

// The ray `offset` output pixels from the pixel's centre, and its span in the box. False when it
// misses the box.
bool castRay(Slab s, vec2 offset, out Ray r) {
    r.o = vRayOrigin;
    vec3 toPixel = toScreenPoint(s, offset);
    r.d = transpose(s.R) * normalize(toPixel);
    r.pixelPerT = 1.0 / length(toPixel);

    vec3 dSafe = mix(r.d, vec3(1e-6), lessThanEqual(abs(r.d), vec3(1e-6)));
    vec3 inv = 1.0 / dSafe;
    vec3 tA = (-s.B - r.o) * inv;
    vec3 tB = (s.B - r.o) * inv;
    r.tn = min(tA, tB);
    r.tf = max(tA, tB);
    r.t0 = max(max(r.tn.x, r.tn.y), r.tn.z);
    r.t1 = min(min(r.tf.x, r.tf.y), r.tf.z);
    return s.op > 0.0 && r.t1 > max(r.t0, 0.0);
}

// The ray's span in the box grown by `grow` on every side, as castRay() finds it. False when it
// misses that box.
bool growRay(Slab s, float grow, inout Ray r) {
    vec3 reach = grow / max(abs(r.d), vec3(1e-6));
    r.tn -= reach;
    r.tf += reach;
    r.t0 = max(max(r.tn.x, r.tn.y), r.tn.z);
    r.t1 = min(min(r.tf.x, r.tf.y), r.tf.z);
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

// How far, in box units, the point `t` along the ray moves as the ray moves one output pixel along
// the screen's x (`stepX`) and y (`stepY`): held on the box's plane across `plane` (its slant and
// the camera's perspective both in it), or, at -1, the ray's line moved across itself, as a graze
// of a wall sees it.
void pixelStepsOn(Slab s, Ray r, float t, int plane, out vec3 stepX, out vec3 stepY) {
    if (plane >= 0) {
        float da = abs(r.d[plane]) > 1e-4 ? r.d[plane] : 1e-4;
        stepX = s.screenX - r.d * (s.screenX[plane] / da);
        stepY = s.screenY - r.d * (s.screenY[plane] / da);
    } else {
        stepX = s.screenX - r.d * dot(s.screenX, r.d);
        stepY = s.screenY - r.d * dot(s.screenY, r.d);
    }
    stepX *= t * r.pixelPerT;
    stepY *= t * r.pixelPerT;
}
// Those steps along `along`.
vec2 unitsPerPixelOn(Slab s, Ray r, float t, int plane, vec3 along) {
    vec3 stepX, stepY;
    pixelStepsOn(s, r, t, plane, stepX, stepY);
    return vec2(dot(along, stepX), dot(along, stepY));
}

// The box's plane the ray leaves it by: 0 and 1 its sides, 2 its front or back.
int exitPlane(Ray r) { return r.tf.x <= min(r.tf.y, r.tf.z) ? 0 : r.tf.y <= r.tf.z ? 1 : 2; }

// How much of the pixel, `footprint` wide, lies inside an edge of the box across `axis`, where
// the ray meets the box's face across `face` `inside` box units inside that edge: the
// distance taken into pixels on that face, along the edge's own axis.
float boxEdgeCover(Slab s, Ray r, int face, int axis, float inside, float footprint) {
    vec3 along = vec3(0.0);
    along[axis] = 1.0;
    vec2 grad = unitsPerPixelOn(s, r, max(r.t0, 0.0), face, along);
    float unitsPerPixel = max(length(grad), 1e-6);
    return boxCover(inside / unitsPerPixel, grad / unitsPerPixel, footprint);
}

// How much of a ray's share of the pixel, `footprint` pixels wide, the picture's edge `e` covers
// where the ray passes `t` along it, on the box's plane across `plane` or at a graze (-1), as
// unitsPerPixelOn() takes it: filtered by the pixel's box. `keyedShare` scales it as the key and
// the slice's cut scale the picture's own alpha.
float sharpEdgeCover(Slab s, PictureEdge e, Ray r, float t, int plane, float footprint, float keyedShare) {
    return filteredEdge(e, unitsPerPixelOn(s, r, t, plane, vec3(e.inside, 0.0)), footprint) * clamp(keyedShare, 0.0, 1.0);
}

// How much of the ray's share of the pixel a soft edge of the picture covers where the picture
// keys to `alpha`, taken for the edge's own ramp, one pixel wide.
float softEdgeCover(float alpha, float footprint) { return clamp(0.5 + (alpha - 0.5) / footprint, 0.0, 1.0); }

// The picture's cover at q as the sharp edge it stands for (sharpEdgeCover()); else its
// soft one.
float edgeCoverAt(Slab s, vec2 q, float alpha, Ray r, float t, int plane, float footprint) {
    PictureEdge e;
    float own;
    bool sharp = alpha > 0.0 && alpha < 1.0 && pictureEdge(q, e, own) && own > 0.0;
    return sharp ? sharpEdgeCover(s, e, r, t, plane, footprint, alpha / own) : softEdgeCover(alpha, footprint);
}

// How much of the pixel, `footprint` wide, the box covers, from the ray through its centre: the
// pixel's box filter across the silhouette, on both sides of it, so that rays that just miss
// the box draw its outer half. Across the face the ray enters by, the distance to the edge it
// leaves another slab by (negative inside) is the span between the two times the ray's slant
// to that slab; the face's run on the screen turns it into pixels. Before entryFace(): t0 is
// where the ray enters.
float outlineCoverage(Slab s, Ray r, float footprint) {
    // As castRay() divides by it: a ray parallel to a slab's faces lies at a finite distance.
    vec3 d = max(abs(r.d), vec3(1e-6));
    vec3 beyond = (r.t0 - r.tf) * d;
    // Not the face's own slab: the ray leaves it through the opposite face, not over an edge.
    int face = r.tn.z >= max(r.tn.x, r.tn.y) ? 2 : r.tn.x >= r.tn.y ? 0 : 1;
    beyond[face] = -1e30;
    int edge = beyond.x >= max(beyond.y, beyond.z) ? 0 : beyond.y >= beyond.z ? 1 : 2;
    return boxEdgeCover(s, r, face, edge, -beyond[edge], footprint);
}

// The outward normal of the box's side across `axis` nearest p, in the box's frame.
vec3 sideNormalAt(int axis, vec3 p) {
    vec3 n = vec3(0.0);
    n[axis] = p[axis] < 0.0 ? -1.0 : 1.0;
    return n;
}

// A wall's straight colour where the picture's colour beside it is `picture`, its normal (in the
// screen's frame) `normal`, at `depthFromFront` of the slab's depth from its front.
vec3 wallColour(vec3 picture, vec3 normal, vec3 light, float depthFromFront) {
    float lit = mix(1.0, 0.5 + 0.75 * max(dot(normal, light), 0.0), uLightAmount);
    vec3 tinted = mix(picture, uSideColour, uSideTint) * (1.0 - uSideDarkness);
    return tinted * mix(1.0, 1.0 - uDepthShade, depthFromFront) * lit;
}

// The share of the pixel past the edge across `axis` of the box's face the ray enters by (across
// `face`), when the box's face beyond that edge faces the camera too: a unit's cut beside the
// picture's face, say, which one ray would give wholly to one of them.
float beyondEdgeShare(Slab s, Ray r, int face, int axis, float footprint) {
    float side = r.p0[axis] < 0.0 ? -1.0 : 1.0;
    float share = 1.0 - boxEdgeCover(s, r, face, axis, s.B[axis] - abs(r.p0[axis]), footprint);
    return r.d[axis] * side < 0.0 ? share : 0.0;
}

// The front or back face's straight colour, lit, where the picture's colour is `picture`, at p.
vec3 faceColour(Slab s, vec3 picture, vec3 p, bool front, vec3 light) {
    vec3 normal = s.R * vec3(0.0, 0.0, front ? 1.0 : -1.0);
    float lit = mix(1.0, 0.55 + 0.6 * max(dot(normal, light), 0.0), uLightAmount);
    if (front) {
        // The shine band runs diagonally across the face.
        float across = (p.x / s.B.x * 0.5 + 0.5) + p.y / s.B.y * 0.25;
        float band = (across - uShineBand.x) / max(uShineBand.y, 0.001);
        return picture * lit + vec3(uShineAmount * exp(-band * band));
    }
    if (uBackFace == kBackDark) return picture * 0.22;
    if (uBackFace == kBackSideColour) return uSideColour * lit;
    return picture * lit * 0.8;
}

// The lit front or back face where the ray enters through it: premultiplied colour, alpha;
// `onEdge` where it lies on an edge of the picture or of the slice's cut. A side of the box
// that shares the pixel takes its share of the colour, lit as litWall() lights it.
vec4 shadeFace(Slab s, Ray r, vec3 light, float footprint, out bool onEdge) {
    vec3 p0 = r.p0;
    vec3 stepX, stepY;
    pixelStepsOn(s, r, r.t0, 2, stepX, stepY);
    bool onPictureEdge;
    vec2 colourAt;
    float cover = faceCover(p0.xy, stepX.xy, stepY.xy, footprint, s.B.xy, onPictureEdge, colourAt);
    vec4 own = textureLod(uSrc, uvOf(colourAt), 0.0);
    vec4 keyedPicture = keyed(own);
    // The key scales the shapes' cover as it scales the picture's own alpha.
    keyedPicture.a = cover * (own.a > 0.0 ? keyedPicture.a / own.a : 1.0);
    vec4 picture = sliceCut(keyedPicture, p0.xy);
    onPictureEdge = onPictureEdge && picture.a > 0.0;
    // The slice's cut draws an edge too: the wall behind it nests in it as in the picture's.
    onEdge = onPictureEdge || picture.a < keyedPicture.a;
    bool front = r.d.z < 0.0;
    vec3 colour = faceColour(s, picture.rgb, p0, front, light);
    // The nearer of its edges beside a side of the box.
    int axis = s.B.x - abs(p0.x) < s.B.y - abs(p0.y) ? 0 : 1;
    colour = mix(colour, wallColour(picture.rgb, s.R * sideNormalAt(axis, p0), light, front ? 0.0 : 1.0),
                 beyondEdgeShare(s, r, 2, axis, footprint));
    return vec4(colour * picture.a, picture.a);
}

// What the march found between p0 (fraction 0) and p1 (fraction 1): the first sample whose
// coverage reaches one half (fHit, -1 for none) and the sample before it, else the most
// covered sample.
struct March {
    float n;
    float fPrev;
    float aPrev;
    float fHit;
    float aHit;
    float aMax;
    float fMax;
    float aExit;
};

// March the picture's alpha between entry and exit to find the wall of the shape.
March marchWall(Ray r, float lateral) {
    vec3 p0 = r.p0;
    vec3 p1 = r.p1;
    March m;
    m.n = clamp(ceil(lateral / uMarchStride), 1.0, uMarchSteps);
    float n = m.n;
    float jitter = h21(gl_FragCoord.xy);
    m.fPrev = 0.0;
    m.aPrev = 0.0;
    m.fHit = -1.0;
    m.aHit = 0.0;
    m.aMax = 0.0;
    m.fMax = 0.0;
    m.aExit = 0.0;
    // Shorter marches gain less from skipping than the look-ups cost.
    const float kLeastSkippedSteps = 6.0;
    // Sample positions in texels, to step over samples in empty cells of the coverage map.
    vec2 texels = vec2(textureSize(uSrc, 0));
    vec2 xa = uvOf(p0.xy) * texels - 0.5;
    vec2 xd = uvOf(p1.xy) * texels - 0.5 - xa;
    ivec2 held = ivec2(-1);
    for (int i = 0; i < kMostMarchSteps; ++i) {
        // Look-ups are cheap next to samples: step over every empty run before the next sample.
        while (uMapOn != 0 && n >= kLeastSkippedSteps && float(i) < n) {
            // The sample's position on the march's line: within kRunMargin of where it reads.
            vec2 at = xa + xd * marchFr(i, jitter, n);
            int run = emptyRunEnd(at, xa, xd, i, n, marchOffset(jitter), held);
            if (run < i) break;
            // Each skipped sample would have keyed to 0: it would only have moved fPrev.
            m.fPrev = marchFr(run, jitter, n);
            m.aPrev = 0.0;
            i = run + 1;
        }
        if (float(i) >= n) break;
        float along = marchFr(i, jitter, n);
        float alpha = alphaAt(mix(p0.xy, p1.xy, along));
        if (along == 1.0) m.aExit = alpha;
        if (alpha >= 0.5) {
            m.fHit = along;
            m.aHit = alpha;
            break;
        }
        if (along == 1.0) break;
        if (alpha > m.aMax) {
            m.aMax = alpha;
            m.fMax = along;
        }
        // Samples after it outside the slice's outline key to nothing too: the mask read that
        // cut it tells how many. The run assumes even spacing, which the exit sample breaks: it
        // is always read.
        int past = min(sliceOutsideRunFrom(lateral, i, n), int(n) - 2);
        if (past > i) {
            i = past;
            along = marchFr(past, jitter, n);
        }
        m.fPrev = along;
        m.aPrev = alpha;
    }
    return m;
}

// Halvings that refine a hit, and the reads after them: the wall's alpha either side along x and
// along y and the colour just inside the shape, which light it, then the alpha half way on to
// the far side.
const int kHalvings = 5;
const int kWallReads = 6;
const float kGradientStep = 3.0;
const float kColourInset = 1.25;
// Farthest a read of the picture lies off the ray's path.
const float kReadsOffPath = max(kGradientStep, kColourInset);

// The way into the shape at the wall: up the alpha's gradient, else along the ray.
vec2 inward(vec4 side, vec2 dir) {
    vec2 g = vec2(side.x - side.y, side.z - side.w);
    return dot(g, g) > 1e-6 ? normalize(g) : dir;
}

// Where read i after the halvings lies, around the wall's point p, with the ray's exit at far.
// The colour is read up the gradient: along the ray it may leave the shape at a corner, and a
// wall there turns black.
vec2 wallReadAt(int i, vec2 p, vec2 far, vec2 dir, vec4 side) {
    vec2 e = vec2(kGradientStep, 0.0);
    return i == 0 ? p + e : i == 1 ? p - e : i == 2 ? p + e.yx : i == 3 ? p - e.yx
         : i == 4 ? p + inward(side, dir) * kColourInset : mix(p, far, 0.5);
}

// The wall the march found, lit: straight colour and how much of the pixel it covers. A hit is
// refined by halving; its outline, where the ray only grazes an edge or leaves near one, covers
// as the picture's edge there does. Halvings and lighting reads share one loop with one read: a software rasteriser
// shades a block of pixels in lockstep, so pixels without a wall cost the block one pass, not
// six reads.
vec4 litWall(Slab s, Ray r, int face, float lateral, March m, vec3 light, float entryAlpha, bool entryOnEdge,
             float footprint) {
    bool hit = m.fHit >= 0.0;
    // The face the ray entered through and the wall's outline are one edge seen twice, nested
    // rather than independent: together they cover the larger of the two, and the wall only what
    // the face leaves of that. Over a flat picture the wall adds nothing to its edge. Behind a
    // translucent face, the wall shows through it.
    bool nested = entryOnEdge || entryAlpha <= 0.0;
    // A graze behind a translucent face covers only what the march finds beyond the face.
    float cover = hit ? 1.0 : softEdgeCover(nested ? m.aMax : m.aMax - entryAlpha, footprint);
    // Where the picture's edge reaches the far side, coverage follows its alpha at the exit on
    // a ramp centred on the hit's one half: hits and misses meet without a step.
    float exitCover = softEdgeCover(m.aExit, footprint);
    float grazedAt = exitCover > cover ? 1.0 : m.fMax;
    // The outline is where the ray comes closest to the picture's edge: the most covered sample
    // or the exit. Read there as a sharp edge: one read for both.
    // A ray that meets the wall and leaves by the far side just inside the picture's edge there
    // passes within a pixel of the far side's outline: that edge covers it, from the inside.
    bool nearFarOutline = hit && m.aExit >= 0.5 && m.aExit < 1.0;
    bool atExit = grazedAt == 1.0 || nearFarOutline;
    if (!hit || m.fHit == 1.0 || nearFarOutline) {
        float outline = atExit ? m.aExit : m.aMax;
        float site = atExit ? 1.0 : m.fMax;
        float sharp = edgeCoverAt(s, mix(r.p0.xy, r.p1.xy, site), outline, r, mix(r.t0, r.t1, site),
                                  atExit ? exitPlane(r) : -1, footprint);
        if (atExit) exitCover = sharp;
        else if (nested) cover = sharp;
    }
    cover = m.fHit == 1.0 ? exitCover : max(cover, exitCover);
    int first = hit ? 0 : kHalvings;
    int end = cover > kLeastWallCover ? kHalvings + kWallReads : first;
    float lo = m.fPrev;
    float hi = m.fHit;
    float aLo = m.aPrev;
    float aHi = m.aHit;
    vec2 along = lateral > 0.001 ? (r.p1.xy - r.p0.xy) / lateral : vec2(0.0);
    vec3 at = vec3(0.0);
    vec4 behind = vec4(0.0);
    vec4 side = vec4(0.0);  // alpha at +x, -x, +y, -y
    float beyond = 1.0;     // alpha half way from the hit to the far side
    for (int i = first; i < end; ++i) {
        float mid = (lo + hi) * 0.5;
        // The crossing between the two samples that bracket it, as the alpha runs linearly
        // between them: the halvings' steps would show as stripes in the wall's light and shade.
        float crossing = mix(lo, hi, clamp((0.5 - aLo) / max(aHi - aLo, 1e-4), 0.0, 1.0));
        at = mix(r.p0, r.p1, hit ? crossing : grazedAt);
        int wallRead = i - kHalvings;
        vec4 read = keyedSample(wallRead < 0 ? mix(r.p0.xy, r.p1.xy, mid) : wallReadAt(wallRead, at.xy, r.p1.xy, along, side));
        if (wallRead < 0) {
            if (read.a >= 0.5) {
                hi = mid;
                aHi = read.a;
            } else {
                lo = mid;
                aLo = read.a;
            }
        }
        if (wallRead == 0) side.x = read.a;
        if (wallRead == 1) side.y = read.a;
        if (wallRead == 2) side.z = read.a;
        if (wallRead == 3) side.w = read.a;
        if (wallRead == 4) behind = read;
        if (wallRead == 5) beyond = read.a;
    }
    // Unless the ray goes deep into the picture between: then the far side's edge is another
    // one, and the ray crossed a whole wall.
    if (nearFarOutline && beyond < 1.0) cover = exitCover;
    if (nested && cover < 1.0) cover = clamp((cover - entryAlpha) / (1.0 - entryAlpha), 0.0, 1.0);
    // A ray that enters through a side of the box into the picture meets the box's own side, a
    // unit's cut: lit as that side, not by the picture's alpha across it.
    bool cutSide = face < 2 && hit && m.fPrev == 0.0;
    vec3 normal = s.R * (cutSide ? sideNormalAt(face, r.p0) : vec3(-inward(side, along), 0.0));
    float depthFromFront = clamp((s.B.z - at.z) / (2.0 * s.B.z), 0.0, 1.0);
    vec3 colour = wallColour(behind.rgb, normal, light, depthFromFront);
    // A cut's side shares its edge with the front or back face as that face does with it.
    if (cutSide) {
        colour = mix(colour, faceColour(s, behind.rgb, r.p0, r.p0.z > 0.0, light),
                     beyondEdgeShare(s, r, face, 2, footprint));
    }
    return vec4(colour, cover);
}

// One ray through the pixel, `offset` output pixels from its centre, standing for `footprint`
// pixels of it: its premultiplied colour before the opacities, and what its march found.
struct RayShade {
    bool missed;
    bool marched;
    March m;
    vec4 wall;
    vec4 pixel;
};

RayShade shadeRay(Slab slab, vec3 light, vec2 offset, float footprint) {
    RayShade shade;
    shade.marched = false;
    shade.m.fHit = -1.0;
    shade.wall = vec4(0.0);
    shade.pixel = vec4(0.0);
    Ray ray;
    bool inside = castRay(slab, offset, ray);
    // A screen pixel in the box's units where the ray meets it, or passes it: a ray that misses
    // leaves a slab before it enters another, and one parallel to a slab's faces enters it at
    // no finite distance.
    float pixel = max(max(min(ray.t0, ray.t1), 0.0) * ray.pixelPerT, 1e-4);
    float hull = inside && ray.t0 <= 0.0 ? 1.0 : outlineCoverage(slab, ray, footprint);
    // A ray that misses the box by less than half a pixel draws the outline's outer half, shaded
    // from the box grown by a pixel, its span taken back into the box.
    shade.missed = slab.op <= 0.0 || hull <= 0.0 || (!inside && !growRay(slab, pixel, ray));
    int face = entryFace(ray);
    ray.p0 = clamp(ray.p0, -slab.B, slab.B);
    ray.p1 = clamp(ray.p1, -slab.B, slab.B);
    // A ray that misses the slab, or stays outside the slice's outline, draws nothing.
    shade.missed = shade.missed || sliceRay(ray.p0.xy, ray.p1.xy, kReadsOffPath);
    if (shade.missed) return shade;

    bool onEdge = false;
    vec4 front = face == 2 ? shadeFace(slab, ray, light, footprint, onEdge) : vec4(0.0);
    vec3 colour = front.rgb;
    float alpha = front.a;

    // Where the face leaves the pixel uncovered, the wall behind it shows.
    shade.marched = alpha < kOpaqueFace;
    if (shade.marched) {
        float lateral = length(ray.p1.xy - ray.p0.xy);
        shade.m = marchWall(ray, lateral);
        shade.wall = litWall(slab, ray, face, lateral, shade.m, light, alpha, onEdge, footprint);
        if (shade.wall.a > kLeastWallCover) {
            colour += (1.0 - alpha) * shade.wall.a * shade.wall.rgb;
            alpha += (1.0 - alpha) * shade.wall.a;
        }
    }
    shade.pixel = vec4(min(colour, vec3(alpha)), alpha) * hull;
    return shade;
}

#ifdef EDGE_RAYS
// The extra rays through an edge's pixel: one through the middle of each cell of a grid over it,
// each filtering what it meets over its cell, so that together they filter over the pixel's box.
const int kEdgeRays = kEdgeGrid * kEdgeGrid;
vec2 edgeRayOffset(int i) { return (vec2(float(i % kEdgeGrid), float(i / kEdgeGrid)) + 0.5) / float(kEdgeGrid) - 0.5; }
// Least change of coverage from one pixel to the next that an edge makes: a picture's own edge,
// a pixel wide, changes it by about a half, a translucent or soft-edged picture by far less.
const float kEdgeStep = 0.1;

// An edge crosses the pixel where its coverage changes fast from pixel to pixel (`coverageStep`,
// fwidth of it): the pixels either side of an edge, whose middle ray may miss what the rest of
// the pixel meets; not over a translucent or soft-edged picture, whose pixels all would pay.
bool edgeCrosses(float coverageStep) { return coverageStep > kEdgeStep; }
#endif

void main() {
    Slab slab = poseSlab();
    vec3 light = normalize(uLightDir);
    RayShade centre = shadeRay(slab, light, vec2(0.0), 1.0);
    vec4 pixel = centre.pixel;
#ifdef EDGE_RAYS
    // Before any pixel of the block leaves it.
    bool edge = edgeCrosses(fwidth(centre.pixel.a));
    bool dropped = centre.missed && !edge;
#else
    bool dropped = centre.missed;
#endif
    if (dropped) {
        discard;
    }
#ifdef EDGE_RAYS
    // A loop that no pixel of a block enters costs that block nothing, where an if would cost it
    // the rays whether it needs them or not.
    int rays = edge ? kEdgeRays : 0;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < rays; ++i) sum += shadeRay(slab, light, edgeRayOffset(i), 1.0 / float(kEdgeGrid)).pixel;
    if (edge) pixel = sum / float(kEdgeRays);
#endif
    oCol = pixel * (slab.op * uFxOpacity);
}
)glsl";

// Writes the key and back-face modes as GLSL constants holding the C++ values, so that a number
// set into uKeyMode or uBackFace means the same on both sides. keyed() and faceColour() compare
// against these names, so this text has to stand ahead of the extrusion body in the finished
// shader; extrusionFragmentBody() does not call this function itself. It may go into a shader once
// only, because GLSL rejects a second definition of the same global constant.
std::string shadingModeConstants() {
    // Each name is a plain string beside its C++ constant and nothing checks that the two agree:
    // when one is renamed, the other has to follow, along with its uses in the shader. A mode that
    // the shader names but no row supplies would be an undeclared identifier there. kKeyAlphaOnly
    // and kBackImage have no branch of their own: keyed() leaves the alpha as it is for a mode
    // that is neither kKeyBlack nor kKeyWhite, and faceColour() falls through to the lit picture
    // at 0.8 for a back face that is neither kBackDark nor kBackSideColour.
    const std::pair<const char*, int> modes[] = {{"kKeyAlphaOnly", kKeyAlphaOnly}, {"kKeyBlack", kKeyBlack},
                                                 {"kKeyWhite", kKeyWhite},         {"kBackImage", kBackImage},
                                                 {"kBackDark", kBackDark},         {"kBackSideColour", kBackSideColour}};
    // Grows by one declaration per row. No declaration refers to another, so rows can be added or
    // reordered freely.
    std::string text;
    // A row named kX with the value 3 would become the line const int kX = 3; with the number as a
    // plain decimal literal, which GLSL reads as an int. Wrapping the name in std::string is what
    // makes the first plus a concatenation, as two character pointers cannot be added.
    for (const auto& [name, value] : modes) text += "const int " + std::string(name) + " = " + std::to_string(value) + ";\n";
    // The text ends in a newline, so a preprocessor directive may follow it directly: GLSL accepts
    // one only at the start of a line.
    return text;
}

namespace {

// Below this the wall's coverage adds nothing a byte can show: no lighting reads, nothing drawn.
constexpr float kLeastWallCover = 0.003f;
// A face this opaque leaves nothing of a wall behind it to see: no march.
constexpr float kOpaqueFace = 0.985f;

std::string marchConstants() {
    return "const int kMostMarchSteps = " + std::to_string(kMostMarchSteps) +
           ";\nconst int kEdgeGrid = " + std::to_string(kEdgeRayGrid) +
           ";\nconst float kLeastWallCover = " + std::to_string(kLeastWallCover) +
           ";\nconst float kOpaqueFace = " + std::to_string(kOpaqueFace) + ";\n";
}

}  // namespace

// Joins the shared pieces with the caller's interface and body, both of which must be non-null,
// terminated strings. MoreAtEdges compiles in the code that replaces an edge pixel's centre ray by
// the mean of four quarter rays: alphas of 1, 1, 0 and 0 give 0.5, at the cost of five rays for
// that pixel. For another value the preprocessor removes that code and its fwidth() call, so
// nothing is tested at run time. With MoreAtEdges the result opens with a define, and GLSL lets
// only comments and white space precede a #version line, so such a line has to go in front of the
// result.
std::string extrusionFragmentBody(const char* interface, const char* body, RaysPerPixel rays) {
    // GLSL needs a declaration before its use, which fixes this order. The body names Slab,
    // vFrame, uMapOn and kMostMarchSteps without declaring them, so it comes last. The define
    // comes first so that an #ifdef further down can see it. The interface stands ahead of the
    // function pieces, which makes uniforms such as uSrc visible to them as well as to the body.
    // Nothing is inserted between the pieces, so one that is followed by a directive has to end in
    // its own newline. The outer std::string copies the chosen literal, and the joined result
    // keeps no pointer to the arguments.
    return std::string(rays == RaysPerPixel::MoreAtEdges ? "#define EDGE_RAYS\n" : "") + coverageMapDefines() +
           unitFragInterface() + kCoverageLookupFsInterface + interface + unitFragFunctions() + kSlabModel +
           marchConstants() + kCoverageLookupFs + body;
}

}  // namespace effect
