// Building the coverage map: level 0 from the input, all upper levels stacked, the empty runs
// along each row, per cell the coarsest empty level and corner squares, and the bounds of the
// cells that may hold coverage; the passes after the first are small.
#include "effect/coverage_map.h"
#include "effect/shaders.h"
#include "framework/framework.h"

namespace effect {

namespace {

// A pass's texture size, from the cells across and down level 0 and the rows of all levels.
enum class SizeRule { Cells, HalfCellsAllLevels, OneColumn, OneTexel };

// Negative, so it cannot equal a pass index; those run from 0 to 5.
constexpr int kFrameInput = -1;  // a pass input that is the frame's input, not an earlier pass
struct PassInput {
    const char* sampler;  // null: no input
    int source;           // a CoveragePass, or kFrameInput
};

// The body is held as the address of the shader's text pointer and is read only when initGl joins
// it to the shared defines.
struct PassRow {
    const char* name;  // in the host's log when it does not build
    const char* const* fragmentBody;
    fx::GLenum format;
    SizeRule size;
    // Input i is read on texture unit i; unit 0 carries the input's sampler (framework.h).
    PassInput inputs[3];
};

static_assert(fx::FxPlugin::kInputUnit == 0, "a pass reads its first input with the input's sampler");

constexpr int pass(CoveragePass p) { return static_cast<int>(p); }

// Rows stand in CoveragePass order: one index picks the row, its program and its target. A pass
// may read only passes above it, since build draws from top to bottom.
constexpr PassRow kPasses[kCoveragePassCount] = {
    {"coverage cells", &kCoverageCellsFs, fx::GL_R8, SizeRule::Cells, {{"uSrc", kFrameInput}}},
    {"coverage levels", &kCoverageLevelsFs, fx::GL_R8, SizeRule::HalfCellsAllLevels,
     {{"uMapCells", pass(CoveragePass::Cells)}}},
    {"coverage row runs", &kCoverageRowRunsFs, fx::GL_RG8, SizeRule::Cells, {{"uMapCells", pass(CoveragePass::Cells)}}},
    {"coverage skips", &kCoverageSkipsFs, fx::GL_RGBA8, SizeRule::Cells,
     {{"uMapCells", pass(CoveragePass::Cells)},
      {"uMapLevels", pass(CoveragePass::Levels)},
      {"uRowRuns", pass(CoveragePass::RowRuns)}}},
    {"coverage row bounds", &kCoverageRowBoundsFs, fx::GL_RG32F, SizeRule::OneColumn,
     {{"uMapCells", pass(CoveragePass::Cells)}}},
    {"coverage bounds", &kCoverageBoundsFs, fx::GL_RGBA32F, SizeRule::OneTexel,
     {{"uRowBounds", pass(CoveragePass::RowBounds)}}},
};

// Rounds up, so a partly filled last cell counts: 1920 texels give 240 cells, 1921 give 241. The
// sum is taken in 64 bits because adding to a size near the int32_t limit would overflow.
int cellsAcross(int32_t texels) { return static_cast<int>((int64_t{texels} + kMapCell - 1) / kMapCell); }

struct Extent {
    int width, height;
};
Extent extentOf(SizeRule rule, int across, int down, int allLevelRows) {
    switch (rule) {
        case SizeRule::Cells: return {across, down};
        // Level 1 is the widest of the stacked levels, so its width, half of level 0's rounded up,
        // has room for all of them; 241 cells across need 121 texels.
        case SizeRule::HalfCellsAllLevels: return {(across + 1) / 2, allLevelRows};
        case SizeRule::OneColumn: return {1, down};
        case SizeRule::OneTexel: return {1, 1};
    }
    return {0, 0};
}

// The viewport is set for each draw because the targets differ in size, down to a single texel.
void drawInto(const fx::GlRenderTarget& target, fx::GLuint vao) {
    fx::glBindFramebuffer(fx::GL_FRAMEBUFFER, target.fbo);
    fx::glViewport(0, 0, target.texture.width, target.texture.height);
    fx::drawFullscreen(vao);
}

}  // namespace

std::string coverageMapDefines() {
    // The sample offset gets ".0" to become a GLSL float, while the cell and level counts stay
    // integers. The closing line break keeps the shader text that follows off the last define.
    return "#define MAP_CELL " + std::to_string(kMapCell) + "\n#define MAP_LEVELS " + std::to_string(kMapLevels) +
           "\n#define MAP_REACH " + std::to_string(kMapReach) + "\n#define MAP_BELOW_SAMPLES " +
           std::to_string(kMapBelowSamples) + ".0\n#define CONTENT_SLACK " + std::to_string(kContentSlack) +
           "\n#define FACE_READS_REACH " + std::to_string(kFaceReadsReach) + "\n" + shadingModeConstants() +
           skipsLayoutGlsl();
}

bool CoverageMap::initGl(const fx::ProgramBuilder& builder, fx::GLuint fullscreenVao) {
    vao = fullscreenVao;
    const std::string defines = coverageMapDefines();
    bool built = true;
    // Stops at the first program that fails; the ones after it stay unbuilt, and fit then answers
    // NoGl on every frame.
    for (size_t i = 0; i < programs.size() && built; ++i)
        built = builder.build(programs[i], kPasses[i].name, defines + *kPasses[i].fragmentBody);
    // Built programs alone do not make the map ready: it has no textures until build has fitted an
    // input.
    state = built ? CoverageMapStatus::NoInput : CoverageMapStatus::NoGl;
    return built;
}

void CoverageMap::releaseGl() {
    for (fx::GlProgram& program : programs) program.release();
    releaseTargets();
    // Forgetting the size makes the next fit create the textures again. The vertex array belongs
    // to the caller and is not released here.
    fittedWidth = fittedHeight = 0;
    state = CoverageMapStatus::NoGl;
}

CoverageMapStatus CoverageMap::fit(int32_t inputWidth, int32_t inputHeight) {
    for (const fx::GlProgram& program : programs)
        if (!program.program) return CoverageMapStatus::NoGl;
    if (inputWidth <= 0 || inputHeight <= 0) return CoverageMapStatus::NoInput;
    const int across = cellsAcross(inputWidth), down = cellsAcross(inputHeight);
    // At 8 positions a cell, 24 texels make 3 cells and are refused, 25 make 4 and pass. Textures
    // of an earlier size are kept, so going back to that size costs nothing.
    if (across < kLeastMapCells || down < kLeastMapCells) return CoverageMapStatus::TooSmall;
    // The last target speaks for all of them: they are created in order, and one failure releases
    // the whole set.
    if (inputWidth == fittedWidth && inputHeight == fittedHeight && targets.back().fbo) return CoverageMapStatus::Ready;

    // Cleared before any texture is touched, so a failure half way cannot leave a size that looks
    // fitted.
    fittedWidth = fittedHeight = 0;
    levelRow[0] = 0;
    int rows = 0;
    // Level k has down / 2^k rows, rounded up. For 135 rows the levels take 68, 34, 17, 9 and 5,
    // so they start at 0, 68, 102, 119 and 128, and the end entry is 133. Entry 0 is only a
    // filler, as level 0 has its own texture.
    for (int k = 1; k <= kMapLevels; ++k) {
        levelRow[static_cast<size_t>(k)] = rows;
        rows += (down + (1 << k) - 1) >> k;
    }
    levelRow[kMapLevels + 1] = rows;
    for (size_t i = 0; i < targets.size(); ++i) {
        const Extent size = extentOf(kPasses[i].size, across, down, rows);
        if (!targets[i].create(size.width, size.height, kPasses[i].format)) {
            releaseTargets();
            return CoverageMapStatus::NoGl;
        }
    }
    fittedWidth = inputWidth;
    fittedHeight = inputHeight;
    return CoverageMapStatus::Ready;
}

CoverageMapStatus CoverageMap::build(const fx::FrameContext& frame, int keyMode, float threshold) {
    // The state is stored even when the map cannot be built, so that use switches it off instead
    // of offering an earlier frame's map.
    state = frame.inputTexture ? fit(frame.inputSize.width, frame.inputSize.height) : CoverageMapStatus::NoInput;
    if (state != CoverageMapStatus::Ready) return state;

    for (size_t i = 0; i < programs.size(); ++i) {
        fx::GlProgram& program = programs[i];
        fx::glUseProgram(program.program);
        for (int unit = 0; unit < 3; ++unit) {
            const PassInput& input = kPasses[i].inputs[unit];
            // The first entry without a sampler ends the list, so a row's inputs must be filled
            // from the front.
            if (!input.sampler) break;
            const fx::GLuint source = input.source == kFrameInput
                                          ? frame.inputTexture
                                          : targets[static_cast<size_t>(input.source)].texture.name;
            fx::bindTexture(unit, source);
            fx::glUniform1i(program.uniform(input.sampler), unit);
        }
        // Set where the pass reads them.
        if (program.uniform("uKeyMode") >= 0) fx::glUniform1i(program.uniform("uKeyMode"), keyMode);
        if (program.uniform("uThreshold") >= 0) fx::glUniform1f(program.uniform("uThreshold"), threshold);
        // The end entry goes along too, so a level's row count is the next entry minus its own,
        // for the last level as well: 133 - 128 = 5.
        if (program.uniform("uLevelRow") >= 0)
            fx::glUniform1iv(program.uniform("uLevelRow"), kMapLevels + 2, levelRow.data());
        drawInto(targets[i], vao);
    }
    return state;
}

void CoverageMap::use(fx::GlProgram& program, bool on, int skipsUnit, int boundsUnit) {
    const bool ready = on && state == CoverageMapStatus::Ready;
    // When the map is off, texture 0 replaces whatever the unit held. The sampler uniforms are
    // still set, which keeps both samplers on their own units rather than on GL's default unit 0.
    fx::bindTexture(skipsUnit, ready ? texture(CoveragePass::Skips).name : 0);
    fx::glUniform1i(program.uniform("uMapSkips"), skipsUnit);
    fx::bindTexture(boundsUnit, ready ? texture(CoveragePass::Bounds).name : 0);
    fx::glUniform1i(program.uniform("uMapBounds"), boundsUnit);
    fx::glUniform1i(program.uniform("uMapOn"), ready ? 1 : 0);
}

// Leaves the fitted size alone; both callers clear it themselves, or fit would go by a size whose
// textures are gone.
void CoverageMap::releaseTargets() {
    for (fx::GlRenderTarget& target : targets) target.release();
}

}  // namespace effect
