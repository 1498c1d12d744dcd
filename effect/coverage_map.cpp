// Building the coverage map: level 0 from the input, all upper levels stacked, the empty runs
// along each row, per cell the coarsest empty level and corner squares, and the bounds of the
// cells that may hold coverage; the passes after the first are small.
#include "effect/coverage_map.h"
#include "effect/shaders.h"
#include "framework/framework.h"

namespace {

constexpr int kPassTexUnit = fx::FxPlugin::kInputUnit;  // the input's sampler is bound there
constexpr int kLevelsTexUnit = 1;
constexpr int kRowRunsTexUnit = 2;

int cellsAcross(int32_t texels) { return static_cast<int>((int64_t{texels} + kMapCell - 1) / kMapCell); }

void drawInto(const fx::GlRenderTarget& target, fx::GLuint vao) {
    fx::glBindFramebuffer(fx::GL_FRAMEBUFFER, target.fbo);
    fx::glViewport(0, 0, target.texture.width, target.texture.height);
    fx::drawFullscreen(vao);
}

}  // namespace

std::string coverageMapDefines() {
    return "#define MAP_CELL " + std::to_string(kMapCell) + "\n#define MAP_LEVELS " + std::to_string(kMapLevels) +
           "\n#define MAP_REACH " + std::to_string(kMapReach) + "\n#define MAP_BELOW_SAMPLES " +
           std::to_string(kMapBelowSamples) + ".0\n" + shadingModeConstants() + skipsLayoutGlsl();
}

bool CoverageMap::initGl(fx::GLuint fullscreenVao) {
    vao = fullscreenVao;
    const std::string defines = coverageMapDefines();
    const bool built = fx::FxPlugin::buildProgram(cellsProgram, "coverage cells", (defines + kCoverageCellsFs).c_str()) &&
                       fx::FxPlugin::buildProgram(levelsProgram, "coverage levels", (defines + kCoverageLevelsFs).c_str()) &&
                       fx::FxPlugin::buildProgram(rowRunsProgram, "coverage row runs", (defines + kCoverageRowRunsFs).c_str()) &&
                       fx::FxPlugin::buildProgram(skipsProgram, "coverage skips", (defines + kCoverageSkipsFs).c_str()) &&
                       fx::FxPlugin::buildProgram(rowBoundsProgram, "coverage row bounds", (defines + kCoverageRowBoundsFs).c_str()) &&
                       fx::FxPlugin::buildProgram(boundsProgram, "coverage bounds", (defines + kCoverageBoundsFs).c_str());
    status = built ? CoverageMapStatus::NoInput : CoverageMapStatus::NoGl;
    return built;
}

void CoverageMap::releaseGl() {
    cellsProgram.release();
    levelsProgram.release();
    rowRunsProgram.release();
    skipsProgram.release();
    rowBoundsProgram.release();
    boundsProgram.release();
    releaseTargets();
    fittedWidth = fittedHeight = 0;
    status = CoverageMapStatus::NoGl;
}

CoverageMapStatus CoverageMap::fit(int32_t inputWidth, int32_t inputHeight) {
    if (!cellsProgram.program || !levelsProgram.program || !rowRunsProgram.program || !skipsProgram.program ||
        !rowBoundsProgram.program || !boundsProgram.program)
        return CoverageMapStatus::NoGl;
    if (inputWidth <= 0 || inputHeight <= 0) return CoverageMapStatus::NoInput;
    const int across = cellsAcross(inputWidth), down = cellsAcross(inputHeight);
    if (across < kLeastMapCells || down < kLeastMapCells) return CoverageMapStatus::TooSmall;
    if (inputWidth == fittedWidth && inputHeight == fittedHeight && skips.fbo) return CoverageMapStatus::Ready;

    fittedWidth = fittedHeight = 0;
    levelRow[0] = 0;
    int rows = 0;
    for (int k = 1; k <= kMapLevels; ++k) {
        levelRow[static_cast<size_t>(k)] = rows;
        rows += (down + (1 << k) - 1) >> k;
    }
    levelRow[kMapLevels + 1] = rows;
    const bool made = cells.create(across, down, fx::GL_R8) && levels.create((across + 1) / 2, rows, fx::GL_R8) &&
                      rowRuns.create(across, down, fx::GL_RG8) && skips.create(across, down, fx::GL_RGBA8) &&
                      rowBounds.create(1, down, fx::GL_RG32F) && bounds.create(1, 1, fx::GL_RGBA32F);
    if (!made) {
        releaseTargets();
        return CoverageMapStatus::NoGl;
    }
    fittedWidth = inputWidth;
    fittedHeight = inputHeight;
    return CoverageMapStatus::Ready;
}

CoverageMapStatus CoverageMap::build(const fx::FrameContext& frame, int keyMode, float threshold) {
    status = frame.inputTexture ? fit(frame.inputSize.width, frame.inputSize.height) : CoverageMapStatus::NoInput;
    if (status != CoverageMapStatus::Ready) return status;

    fx::glUseProgram(cellsProgram.program);
    fx::bindTexture(kPassTexUnit, frame.inputTexture);
    fx::glUniform1i(cellsProgram.uniform("uSrc"), kPassTexUnit);
    fx::glUniform1i(cellsProgram.uniform("uKeyMode"), keyMode);
    fx::glUniform1f(cellsProgram.uniform("uThreshold"), threshold);
    drawInto(cells, vao);

    fx::glUseProgram(levelsProgram.program);
    fx::bindTexture(kPassTexUnit, cells.texture.name);
    fx::glUniform1i(levelsProgram.uniform("uMapCells"), kPassTexUnit);
    fx::glUniform1iv(levelsProgram.uniform("uLevelRow"), kMapLevels + 2, levelRow.data());
    drawInto(levels, vao);

    fx::glUseProgram(rowRunsProgram.program);
    fx::glUniform1i(rowRunsProgram.uniform("uMapCells"), kPassTexUnit);
    drawInto(rowRuns, vao);

    fx::glUseProgram(skipsProgram.program);
    fx::bindTexture(kLevelsTexUnit, levels.texture.name);
    fx::bindTexture(kRowRunsTexUnit, rowRuns.texture.name);
    fx::glUniform1i(skipsProgram.uniform("uMapCells"), kPassTexUnit);
    fx::glUniform1i(skipsProgram.uniform("uMapLevels"), kLevelsTexUnit);
    fx::glUniform1i(skipsProgram.uniform("uRowRuns"), kRowRunsTexUnit);
    fx::glUniform1iv(skipsProgram.uniform("uLevelRow"), kMapLevels + 2, levelRow.data());
    drawInto(skips, vao);

    fx::glUseProgram(rowBoundsProgram.program);
    fx::glUniform1i(rowBoundsProgram.uniform("uMapCells"), kPassTexUnit);
    drawInto(rowBounds, vao);

    fx::glUseProgram(boundsProgram.program);
    fx::bindTexture(kPassTexUnit, rowBounds.texture.name);
    fx::glUniform1i(boundsProgram.uniform("uRowBounds"), kPassTexUnit);
    drawInto(bounds, vao);
    return status;
}

void CoverageMap::use(fx::GlProgram& program, bool on, int skipsUnit, int boundsUnit) {
    const bool ready = on && status == CoverageMapStatus::Ready;
    fx::bindTexture(skipsUnit, ready ? skips.texture.name : 0);
    fx::glUniform1i(program.uniform("uMapSkips"), skipsUnit);
    fx::bindTexture(boundsUnit, ready ? bounds.texture.name : 0);
    fx::glUniform1i(program.uniform("uMapBounds"), boundsUnit);
    fx::glUniform1i(program.uniform("uMapOn"), ready ? 1 : 0);
}

void CoverageMap::releaseTargets() {
    cells.release();
    levels.release();
    rowRuns.release();
    skips.release();
    rowBounds.release();
    bounds.release();
}
