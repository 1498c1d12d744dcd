/*
 * Builds fragment text for the extrusion program with a caller's probes in it, purely by string
 * work. One route patches the program's current text at fixed anchors, the other prepends the
 * probes to a body that calls them itself. Both use the same generated path constants, so a path
 * number means the same in either.
 */
#include "testing/march_probes.h"

const char* const kMarchProbesOff = R"glsl(
void noteInputRead() {}
void noteMapRead() {}
void noteMaskRead() {}
void notePath(int path) {}
)glsl";

namespace {

// A path's number is its index in kMarchPathNames: index 2 gives "const int kPathWallHit = 2;".
// Reordering the names renumbers the paths.
std::string pathConstants() {
    std::string text;
    for (int i = 0; i < kMarchPathCount; ++i)
        text += "const int kPath" + std::string(kMarchPathNames[i]) + " = " + std::to_string(i) + ";\n";
    return text;
}

// `text` with `insert` put before (or after) the one place `at` occurs; false when it does not
// occur exactly once.
bool insertAt(std::string& text, const std::string& at, const std::string& insert, bool after = false) {
    const size_t found = text.find(at);
    // Searching again from one character on finds a repeat; on a miss or a repeat the text stays
    // untouched.
    if (found == std::string::npos || text.find(at, found + 1) != std::string::npos) return false;
    text.insert(after ? found + at.size() : found, insert);
    return true;
}

// Before the slice mask's functions, the first that read.
const char* const kProbesStart = "uniform sampler2D uSliceMask;";

}  // namespace

std::string probedExtrusionFragmentBody(const char* probes, effect::RaysPerPixel rays) {
    std::string text = effect::extrusionFragmentBody(effect::kExtrusionFsInterface, effect::kExtrusionFs, rays);
    // The definitions go in first, since GLSL wants a function declared before its calls. Later
    // searches also scan what was already inserted, so probes that repeat an anchor give an empty
    // result.
    const bool placed =
        insertAt(text, kProbesStart, pathConstants() + probes) &&
        insertAt(text, "float sliceDistance(vec2 q) {\n", "    noteMaskRead();\n", true) &&
        insertAt(text, "vec4 keyedSample(vec2 q) {\n", "    noteInputRead();\n", true) &&
        insertAt(text, "vec4 alphasAround(vec2 q, out vec2 base, out vec2 f, out float own) {\n", "    noteInputRead();\n",
                 true) &&
        insertAt(text, "    if (probeAlpha >= 0.0) {\n", "        noteInputRead();\n", true) &&
        insertAt(text, "    vec4 own = textureLod(uSrc, uvOf(colourAt), 0.0);\n", "    noteInputRead();\n", true) &&
        insertAt(text, "    ivec4 v = ivec4(texelFetch(uMapSkips", "    noteMapRead();\n") &&
        insertAt(text, "        discard;", "        notePath(kPathDiscarded);\n") &&
        insertAt(text, "    oCol = ",
                 "    notePath(!centre.marched ? kPathFaceOnly : centre.m.fHit >= 0.0 ? kPathWallHit : "
                 "centre.wall.a > kLeastWallCover ? kPathGraze : kPathNoWall);\n");
    return placed ? text : std::string();
}

std::string extrusionFragmentBodyWithProbes(const char* probes, const char* body) {
    // A body of its own declares its own interface.
    return effect::extrusionFragmentBody("", (pathConstants() + probes + body).c_str());
}
