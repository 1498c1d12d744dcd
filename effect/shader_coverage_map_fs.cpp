#include "effect/shaders.h"

const char* const kCoverageCellsFs = R"glsl(
uniform sampler2D uSrc;
uniform int uKeyMode;
uniform float uThreshold;
out vec4 oCol;

// Room for rounding in the key's division and smoothstep; it only makes fewer cells empty.
const float kKeyMargin = 1.0 / 1024.0;
// keyed() divides by alpha only above 1e-4; the white key needs the division.
const float kLeastDividedAlpha = 2e-4;

// Whether every filtered blend of texels within these bounds keys to coverage 0 in keyed().
// A blend keeps each channel within its texels' range, premultiplied colour and alpha alike, so
// its straight colour lies between least channel / most alpha and most channel / least alpha.
bool keyedOut(float loA, float hiA, float loC, float hiC) {
    if (loA == 0.0 && hiA == 0.0) return true;
    if (loA < 0.0) return false;
    if (uKeyMode == 1) return (hiC <= 0.0 && uThreshold >= 0.0) || hiC <= (uThreshold - kKeyMargin) * loA;
    if (uKeyMode == 2) return loA >= kLeastDividedAlpha && loC >= (1.0 - uThreshold + kKeyMargin) * hiA;
    return false;
}

void main() {
    // A sample in this cell reads texels from first to last: its own footprint, widened by one
    // texel against the sampler rounding its position otherwise than the shader does.
    ivec2 first = ivec2(gl_FragCoord.xy) * MAP_CELL - 1;
    ivec2 last = first + (MAP_CELL + 2);
    // Beyond the picture's edge the sampler wraps or reads a border: never empty.
    if (any(lessThan(first, ivec2(0))) || any(greaterThanEqual(last, textureSize(uSrc, 0)))) {
        oCol = vec4(1.0);
        return;
    }
    float loA = 1e30, hiA = -1e30, loC = 1e30, hiC = -1e30;
    for (int y = first.y; y <= last.y; ++y) {
        for (int x = first.x; x <= last.x; ++x) {
            vec4 t = texelFetch(uSrc, ivec2(x, y), 0);
            loA = min(loA, t.a);
            hiA = max(hiA, t.a);
            loC = min(loC, min(t.r, min(t.g, t.b)));
            hiC = max(hiC, max(t.r, max(t.g, t.b)));
        }
    }
    oCol = vec4(keyedOut(loA, hiA, loC, hiC) ? 0.0 : 1.0);
}
)glsl";

const char* const kCoverageLevelsFs = R"glsl(
uniform sampler2D uMapCells;
uniform int uLevelRow[MAP_LEVELS + 2];
out vec4 oCol;

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    int k = 1;
    while (k < MAP_LEVELS && p.y >= uLevelRow[k + 1]) ++k;
    ivec2 cells = textureSize(uMapCells, 0);
    ivec2 first = ivec2(p.x, p.y - uLevelRow[k]) << k;
    ivec2 last = min(first + (1 << k), cells) - 1;
    // Texels past the level's width stand for no cells; never read, but never empty either.
    float held = any(greaterThanEqual(first, cells)) ? 1.0 : 0.0;
    for (int y = first.y; y <= last.y; ++y)
        for (int x = first.x; x <= last.x; ++x)
            held = max(held, texelFetch(uMapCells, ivec2(x, y), 0).r);
    oCol = vec4(held);
}
)glsl";

const char* const kCoverageLookupFs = R"glsl(
uniform sampler2D uMapCells;
uniform sampler2D uMapLevels;
uniform int uLevelRow[MAP_LEVELS + 2];
uniform int uMapOn;

// The coarsest level whose cell holding level-0 cell c is empty; -1 when c may hold coverage.
int emptyLevel(ivec2 c) {
    if (any(lessThan(c, ivec2(0))) || any(greaterThanEqual(c, textureSize(uMapCells, 0)))) return -1;
    if (texelFetch(uMapCells, c, 0).r > 0.0) return -1;
    int k = 0;
    while (k < MAP_LEVELS &&
           texelFetch(uMapLevels, ivec2(c.x >> (k + 1), uLevelRow[k + 1] + (c.y >> (k + 1))), 0).r == 0.0)
        ++k;
    return k;
}

// For a march whose sample s sits at sample position xa + xd * (s + off) / n: the last sample
// from i on that stays in the largest empty cell holding sample i, at position x; -1 when its
// cell may hold coverage. Rounding here stays far inside the cells' one-texel widening.
int emptyRunEnd(vec2 x, vec2 xa, vec2 xd, int i, float n, float off) {
    ivec2 c = ivec2(floor(x / float(MAP_CELL)));
    int k = emptyLevel(c);
    if (k < 0) return -1;
    float side = float(MAP_CELL << k);
    vec2 lo = vec2(c >> k) * side;
    // An upper cell may reach past the map, where nothing is known.
    vec2 hi = min(lo + side, vec2(textureSize(uMapCells, 0) * MAP_CELL));
    vec2 leave = vec2(2.0);
    if (xd.x > 0.0) leave.x = (hi.x - xa.x) / xd.x;
    if (xd.x < 0.0) leave.x = (lo.x - xa.x) / xd.x;
    if (xd.y > 0.0) leave.y = (hi.y - xa.y) / xd.y;
    if (xd.y < 0.0) leave.y = (lo.y - xa.y) / xd.y;
    float last = ceil(min(min(leave.x, leave.y), 2.0) * n - off) - 1.0;
    return int(clamp(last, float(i), n - 1.0));
}
)glsl";
