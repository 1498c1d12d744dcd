// slices FILE: the SliceSet the effect makes of an Advanced Output file, as one JSON object,
// so a VJ can see what the effect sees of their slices.
#include "geometry/units.h"
#include "slices/slices.h"
#include "tools/volumary-host/commands.h"
#include "tools/volumary-host/json.h"
#include "tools/volumary-host/layout.h"
#include "tools/volumary-host/options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace vhost {

namespace {

// Shortest text that reads back as the same float; null for what JSON cannot hold.
void writeNumber(float v, std::FILE* out) {
    if (!std::isfinite(v)) {
        std::fputs("null", out);
        return;
    }
    char buf[32];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    std::fwrite(buf, 1, static_cast<size_t>(r.ptr - buf), out);
}

// How the effect draws the outline: "rectangle" (turned or not, the unit's whole box),
// "polygon" (its box cut to the outline) or "none" (too few points or too small to draw).
const char* shapeOf(const slices::SliceSet::Slice& s) {
    geometry::OutlinePolygon polygon;
    const geometry::SliceShape shape{s.outline.data(), s.outline.size(), s.rectangle};
    if (!geometry::slicePolygon(shape, geometry::sliceMapping(0.0f, 0.0f, 1, 1), polygon)) return "none";
    return geometry::needsMask(polygon) ? "polygon" : "rectangle";
}

void writeSlice(const slices::SliceSet::Slice& s, std::FILE* out) {
    std::fputs("{\"name\": ", out);
    writeJsonString(s.name, out);
    std::fprintf(out, ", \"screen\": %d, \"enabled\": %s, \"rectangle\": %s, \"shape\": \"%s\", \"points\": %d, \"outline\": [",
                 static_cast<int>(s.screen), s.enabled ? "true" : "false", s.rectangle ? "true" : "false", shapeOf(s),
                 static_cast<int>(s.outline.size() / 2));
    for (size_t i = 0; i < s.outline.size(); ++i) {
        if (i) std::fputs(", ", out);
        writeNumber(s.outline[i], out);
    }
    std::fputs("]}", out);
}

void writeSliceSet(const slices::SliceSet& set, std::FILE* out) {
    std::fputs("{\n  \"compositionWidth\": ", out);
    writeNumber(set.compositionWidth, out);
    std::fputs(",\n  \"compositionHeight\": ", out);
    writeNumber(set.compositionHeight, out);
    std::fprintf(out, ",\n  \"screenCount\": %d,\n  \"presetFile\": ", static_cast<int>(set.screenCount));
    writeJsonString(set.presetFile, out);
    std::fputs(",\n  \"slices\": [", out);
    for (size_t i = 0; i < set.slices.size(); ++i) {
        std::fputs(i ? ",\n    " : "\n    ", out);
        writeSlice(set.slices[i], out);
    }
    std::fputs(set.slices.empty() ? "]\n}\n" : "\n  ]\n}\n", out);
}

}  // namespace

Error runSlices(const Options& options) {
    const std::string& path = options.operands.front();
    slices::SliceSet set;
    const Error read = readLayoutFile(path, set);
    if (read.failed()) return read;
    writeSliceSet(set, stdout);
    if (std::fflush(stdout) != 0) return Error::failure("cannot write the slices to standard output");
    return Error::none();
}

}  // namespace vhost
