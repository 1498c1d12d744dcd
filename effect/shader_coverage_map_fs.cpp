#include "effect/shaders.h"
#include "effect/coverage_map.h"

#include <string>

namespace effect {

// Gives writer and reader of the skips texture one packing. With emptyLevel 3 and a first corner
// side of 5, red is 3 + 8 * 5 = 43; read back, 43 & 7 is 3 and 43 >> 3 is 5. The largest red, 6 +
// 8 * 31 = 254, still fits a byte.
std::string skipsLayoutGlsl() {
    // The bit count is spliced in from the C++ constant, so a change there reaches both languages.
    // The division by 255 suits a normalised 8-bit target; the reader undoes it by scaling and
    // rounding to whole bytes.
    return "const int kSkipsLevelBits = " + std::to_string(kSkipsLevelBits) + ";\n" + R"glsl(
// A cell's skips texel from its empty level and its corner sides (+x +y, -x +y, +x -y, -x -y).
vec4 packSkips(int emptyLevel, vec4 corners) {
    return vec4(float(emptyLevel) + float(1 << kSkipsLevelBits) * corners.x, corners.yzw) / 255.0;
}
// From a texel read back as bytes: 1 + its coarsest empty level, 0 where it may hold coverage.
int skipsLevel(ivec4 v) { return v.r & ((1 << kSkipsLevelBits) - 1); }
// The side of its empty square that lies ahead of a march going back along x, y or both.
int skipsCorner(ivec4 v, bvec2 back) { return back.y ? (back.x ? v.a : v.b) : (back.x ? v.g : v.r >> kSkipsLevelBits); }
)glsl";
}

// Cell (3, 2) reads texels 24..32 by 16..24, nine a side: a bilinear sample also needs the next
// texel, so neighbouring cells share a border. With the black key at threshold 0.08 and alpha 1
// throughout, the cell is empty up to a channel value of about 0.079. Pure black has its own test
// because the margin would reject it at threshold 0. Without a colour key, only zero alpha in the
// whole cell makes it empty.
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
    if (uKeyMode == kKeyBlack) return (hiC <= 0.0 && uThreshold >= 0.0) || hiC <= (uThreshold - kKeyMargin) * loA;
    if (uKeyMode == kKeyWhite) return loA >= kLeastDividedAlpha && loC >= (1.0 - uThreshold + kKeyMargin) * hiA;
    return false;
}

void main() {
    // A bilinear sample in this cell reads texels from first to last, as long as the march keeps
    // its positions off the cell's edge (kRunMargin). The effect's sampler clamps to the edge:
    // past the texture's last texel it reads that texel again, and so does this test.
    ivec2 first = ivec2(gl_FragCoord.xy) * MAP_CELL;
    ivec2 last = first + MAP_CELL;
    ivec2 edge = textureSize(uSrc, 0) - 1;
    vec4 lo = vec4(1e30);
    vec4 hi = vec4(-1e30);
    for (int y = first.y; y <= last.y; ++y) {
        for (int x = first.x; x <= last.x; ++x) {
            vec4 t = texelFetch(uSrc, min(ivec2(x, y), edge), 0);
            lo = min(lo, t);
            hi = max(hi, t);
        }
    }
    float loC = min(lo.r, min(lo.g, lo.b));
    float hiC = max(hi.r, max(hi.g, hi.b));
    oCol = vec4(keyedOut(lo.a, hi.a, loC, hiC) ? 0.0 : 1.0);
}
)glsl";

// All levels lie in one texture, stacked by rows; the loop finds the level whose rows hold this
// pixel. Each level is computed from level 0 directly, so the pass does not read the texture it
// draws into. At level 2, column 3 and second row cover cells 12..15 by 4..7, cut at the map's
// edge. Where the block starts outside the map the loops do not run, hence the explicit start
// value of 1.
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

// A held cell gives 0 both ways. In a row where only cell 6 is held, cell 4 gives 2 towards +x,
// and 31 towards -x because cells beyond the edge count as empty. Stopping at MAP_REACH bounds the
// fetches and keeps the result within what the skips texel can pack.
const char* const kCoverageRowRunsFs = R"glsl(
uniform sampler2D uMapCells;
out vec4 oCol;

// Whether cell (x, y) may hold coverage. No sample lies beyond the map but for those half a texel
// below its first texel, which read the first cell's texels: cells beyond count as empty.
bool heldAt(int x, int y, int across) { return x >= 0 && x < across && texelFetch(uMapCells, ivec2(x, y), 0).r != 0.0; }

// Empty cells from c on along its row towards step, c included, at most MAP_REACH.
int runAlong(ivec2 c, int step, int across) {
    int run = 0;
    while (run < MAP_REACH && !heldAt(c.x + step * run, c.y, across)) ++run;
    return run;
}

void main() {
    ivec2 c = ivec2(gl_FragCoord.xy);
    int across = textureSize(uMapCells, 0).x;
    oCol = vec4(float(runAlong(c, 1, across)), float(runAlong(c, -1, across)), 0.0, 0.0) / 255.0;
}
)glsl";

// The level search may stop at the first level that is not empty, since no coarser one can be. For
// the squares, a row at distance dy limits the side to its run, but not below dy, because the
// earlier rows already form a square that big. Runs of 5, 3, 4 give side 3; runs of 5, 4, 1 give
// 2. Both x directions share the loop: once dy reaches the smaller side, further rows cannot
// change it.
const char* const kCoverageSkipsFs = R"glsl(
uniform sampler2D uMapCells;
uniform sampler2D uMapLevels;
uniform sampler2D uRowRuns;
uniform int uLevelRow[MAP_LEVELS + 2];
out vec4 oCol;

// The runs of row y from column x, towards +x and -x; rows beyond the map are empty.
vec2 runsAt(int x, int y, int down) {
    return y < 0 || y >= down ? vec2(MAP_REACH) : floor(texelFetch(uRowRuns, ivec2(x, y), 0).rg * 255.0 + 0.5);
}

// Sides of the largest empty squares with a corner at cell c that reach towards +x and -x and,
// row by row, towards ystep: every one of the first `side` rows runs at least `side` cells.
vec2 cornerSides(ivec2 c, int ystep, int down) {
    vec2 side = vec2(MAP_REACH);
    for (int dy = 0; float(dy) < max(side.x, side.y); ++dy)
        side = min(side, max(vec2(dy), runsAt(c.x, c.y + ystep * dy, down)));
    return side;
}

void main() {
    ivec2 c = ivec2(gl_FragCoord.xy);
    int skip = 0;
    if (texelFetch(uMapCells, c, 0).r == 0.0) {
        skip = 1;
        while (skip <= MAP_LEVELS &&
               texelFetch(uMapLevels, ivec2(c.x >> skip, uLevelRow[skip] + (c.y >> skip)), 0).r == 0.0)
            ++skip;
    }
    int down = textureSize(uMapCells, 0).y;
    vec2 up = cornerSides(c, 1, down);
    vec2 below = cornerSides(c, -1, down);
    oCol = packSkips(skip, vec4(up, below));
}
)glsl";

// Writes plain cell indices, not fractions, so the target must hold values above 1 and below 0.
// Held cells 3 and 7 give (3, 7). An empty row gives (across, -1), first above last, which is how
// the next pass knows to leave it out.
const char* const kCoverageRowBoundsFs = R"glsl(
uniform sampler2D uMapCells;
out vec4 oCol;

void main() {
    int y = int(gl_FragCoord.y);
    int across = textureSize(uMapCells, 0).x;
    vec2 held = vec2(float(across), -1.0);
    for (int x = 0; x < across; ++x)
        if (texelFetch(uMapCells, ivec2(x, y), 0).r != 0.0) held = vec2(min(held.x, float(x)), float(x));
    oCol = vec4(held, 0.0, 0.0);
}
)glsl";

// Row 2 with (3, 7) and row 5 with (1, 4) give (1, 2, 7, 5). Rows are visited upwards, so the last
// y is simply the latest row that holds something. With none, x stays above z, which contentRect()
// tests for.
const char* const kCoverageBoundsFs = R"glsl(
uniform sampler2D uRowBounds;
out vec4 oCol;

void main() {
    int down = textureSize(uRowBounds, 0).y;
    vec4 held = vec4(1e9, 1e9, -1.0, -1.0);
    for (int y = 0; y < down; ++y) {
        vec2 row = texelFetch(uRowBounds, ivec2(0, y), 0).rg;
        if (row.x <= row.y) held = vec4(min(held.x, row.x), min(held.y, float(y)), max(held.z, row.y), float(y));
    }
    oCol = held;
}
)glsl";

// Declarations are kept apart from the function that uses them. contentRect() also reads uView and
// iCA, which are not declared here, so the program has to declare them before that function.
const char* const kCoverageContentVsInterface = R"glsl(uniform sampler2D uSrc;
uniform vec2 uPictureMaxUv;
uniform sampler2D uMapBounds;
uniform int uMapOn;
)glsl";

const char* const kCoverageContentVs = R"glsl(
const float kContentSlack = CONTENT_SLACK;

// The part of the unit's box, x and y in its frame, over picture that may hold coverage: the
// box's half sizes hs cut to the bounds of the coverage map's cells that may, seen through the
// unit's frame (centre iCA.xy, x axis iCA.zw). Empty (lo above hi) when no cell may; the whole
// box without the map.
vec4 contentRect(vec2 hs) {
    vec4 box = vec4(-hs, hs);
    if (uMapOn == 0) return box;
    vec4 cells = texelFetch(uMapBounds, ivec2(0), 0);
    if (cells.x > cells.z) return vec4(1.0, 1.0, -1.0, -1.0);
    // Sample positions of those cells; samples down to half a texel below the first cell read
    // its texels. Then output pixels: a position x reads uv (x + 0.5) / texels.
    vec2 lo = mix(cells.xy * float(MAP_CELL), vec2(MAP_BELOW_SAMPLES), equal(cells.xy, vec2(0.0)));
    vec2 hi = (cells.zw + 1.0) * float(MAP_CELL);
    vec2 toOutput = uView / (vec2(textureSize(uSrc, 0)) * uPictureMaxUv);
    vec2 outLo = (lo + 0.5) * toOutput;
    vec2 outHi = (hi + 0.5) * toOutput;
    vec2 ax = iCA.zw;
    vec2 ay = vec2(-ax.y, ax.x);
    vec2 qLo = vec2(1e30);
    vec2 qHi = vec2(-1e30);
    for (int i = 0; i < 4; ++i) {
        vec2 d = vec2((i & 1) == 0 ? outLo.x : outHi.x, (i & 2) == 0 ? outLo.y : outHi.y) - iCA.xy;
        vec2 q = vec2(dot(d, ax), dot(d, ay));
        qLo = min(qLo, q);
        qHi = max(qHi, q);
    }
    return vec4(max(box.xy, qLo - kContentSlack), min(box.zw, qHi + kContentSlack));
}
)glsl";

// emptyRunEnd() does not test uMapOn, so the march must do so before calling it. The lookup also
// needs the text from skipsLayoutGlsl() in front.
const char* const kCoverageLookupFsInterface = R"glsl(uniform sampler2D uMapSkips;
uniform int uMapOn;
)glsl";

// Take xa.x = 10, xd = (100, 0), n = 50, off = 0 and a corner side of 3. Sample 0 lies in cell 1,
// its square spans 8 to 32 and ends at 31.875 after the margin, so leave is 0.21875 and the run
// ends at sample 10, position 30; sample 11 would sit at 32. The y axis has no movement, and mix()
// picks 2.0 there instead of the infinite quotient. Going back, the square is shifted by corner -
// 1 cells so that it still includes the current one. The caller must keep `held` between calls
// along a march.
const char* const kCoverageLookupFs = R"glsl(
// Room, in texels, kept from the edge of an empty run of cells: more than the sampler may round
// a position by, and more than this shader's rounding of the sample positions.
const float kRunMargin = 0.125;

// How far along its line a march at sample position x stays inside the empty square from lo
// to hi (sample positions): the fraction of the line where it leaves, over 1 when it does not
// before the end; -1 when x lies too near the square's edge. The march's sample s sits at
// xa + xd * (s + off) / n; over is 1 / xd. No sample lies past the map's far edges. Samples up
// to half a texel below its near edges read the first texels again (the sampler clamps): a
// square from a near edge holds them too.
float leaveSquare(vec2 lo, vec2 hi, vec2 x, vec2 xa, vec2 xd, vec2 over) {
    hi = min(hi, vec2(textureSize(uMapSkips, 0) * MAP_CELL)) - kRunMargin;
    lo = mix(lo + kRunMargin, vec2(MAP_BELOW_SAMPLES), lessThanEqual(lo, vec2(0.0)));
    if (any(lessThan(x, lo)) || any(greaterThanEqual(x, hi))) return -1.0;
    vec2 leave = mix((mix(lo, hi, greaterThan(xd, vec2(0.0))) - xa) * over, vec2(2.0), equal(xd, vec2(0.0)));
    return min(min(leave.x, leave.y), 2.0);
}

// The last sample from i on that stays in an empty square holding sample i, at position x (the
// march's last sample at the line's end): the
// largest empty cell of the levels, or the largest empty square with a corner at its cell that
// lies ahead of the march, whichever lasts longer; -1 when its cell may hold coverage or x lies
// too near the squares' edges. `held` is the last level-0 cell the march found may hold
// coverage: a sample in it needs no look-up.
int emptyRunEnd(vec2 x, vec2 xa, vec2 xd, int i, float n, float off, inout ivec2 held) {
    // Below the near edges, a sample reads the first cells' texels.
    ivec2 c = max(ivec2(floor(x / float(MAP_CELL))), ivec2(0));
    ivec2 cells = textureSize(uMapSkips, 0);
    if (c == held || any(greaterThanEqual(c, cells))) return -1;
    ivec4 v = ivec4(texelFetch(uMapSkips, c, 0) * 255.0 + 0.5);
    int k = skipsLevel(v) - 1;
    if (k < 0) {
        held = c;
        return -1;
    }
    vec2 over = 1.0 / xd;
    float side = float(MAP_CELL << k);
    vec2 cellLo = vec2(c >> k) * side;
    // Corner squares by the march's direction: +x +y, -x +y, +x -y, -x -y.
    bvec2 back = lessThan(xd, vec2(0.0));
    float corner = float(skipsCorner(v, back));
    vec2 cornerLo = (vec2(c) - vec2(back) * (corner - 1.0)) * float(MAP_CELL);
    float leave = max(leaveSquare(cellLo, cellLo + side, x, xa, xd, over),
                      leaveSquare(cornerLo, cornerLo + corner * float(MAP_CELL), x, xa, xd, over));
    if (leave < 0.0) return -1;
    // The last sample before the line leaves: a later run cannot end before sample i. The last
    // sample of all lies at the line's end, not at its offset.
    int last = int(clamp(ceil(leave * n - off) - 1.0, float(i), n - 1.0));
    return float(last) + 1.0 >= n && leave <= 1.0 ? last - 1 : last;
}
)glsl";

}  // namespace effect
