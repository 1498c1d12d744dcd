#include "slices/preset.h"

#include "platform/ascii.h"
#include "slices/preset_internal.h"
#include "slices/xml_reader.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace fx {

namespace {

constexpr size_t kSmallestPreset = 16;
constexpr float kLargestCoordinate = 1000000.0f;
constexpr float kClosingTolerance = 0.001f;

// What strtod gives when the digits do not fit a double: infinity for too large, 0 for too small.
double outOfRange(const char* begin, const char* end, bool hex) {
    const char marker = hex ? 'p' : 'e';
    for (const char* p = begin; p < end; ++p)
        if (*p == marker || *p == marker - 'a' + 'A')
            return (p + 1 < end && p[1] == '-') ? 0.0 : std::numeric_limits<double>::infinity();
    for (const char* p = begin; p < end && *p != '.'; ++p)
        if (*p != '0') return std::numeric_limits<double>::infinity();
    return 0.0;
}

class PresetWalk {
public:
    explicit PresetWalk(SliceSet& out_) : out(out_) {}

    bool run(std::string_view text) {
        XmlReader reader(text);
        XmlTag tag;
        for (;;) {
            switch (reader.next(tag)) {
            case XmlReader::Step::TooDeep:
                return false;
            case XmlReader::Step::Done:
                out.screenCount = screens;
                return isPreset;
            case XmlReader::Step::Tag:
                if (tag.kind == XmlTag::Kind::Start)
                    onStart(tag);
                else
                    onEnd(tag);
                break;
            }
        }
    }

private:
    void onStart(const XmlTag& tag) {
        if (tag.name == "ScreenSetup") {
            isPreset = true;
            if (const std::string* file = tag.find("presetFile")) out.presetFile = *file;
        } else if (tag.name == "CurrentCompositionTextureSize") {
            if (const std::string* w = tag.find("width")) out.compositionWidth = static_cast<float>(readXmlNumber(*w));
            if (const std::string* h = tag.find("height")) out.compositionHeight = static_cast<float>(readXmlNumber(*h));
        } else if (tag.name == "Screen" && tag.parent == "screens") {
            ++screens;
        } else if (!layerOpen && tag.parent == "layers" && screens > 0) {
            beginLayer(tag);
        } else if (layerOpen) {
            onStartInLayer(tag);
        }
    }

    void onStartInLayer(const XmlTag& tag) {
        if (tag.name == "Param" && tag.parent == "Params" && tag.depth == layerDepth + 2) {
            readParam(tag);
        } else if (!list && tag.depth == layerDepth + 1) {
            openPointList(tag);
        } else if (list && tag.name == "v") {
            addPoint(tag);
        }
    }

    void onEnd(const XmlTag& tag) {
        if (list && tag.depth == listDepth) list = nullptr;
        if (layerOpen && tag.depth == layerDepth) endLayer();
    }

    void beginLayer(const XmlTag& tag) {
        layerOpen = true;
        layerName = tag.name;
        layerDepth = tag.depth;
        slice = SliceSet::Slice();
        slice.screen = screens;
        rectPoints.clear();
        contourPoints.clear();
        nameSeen = enabledSeen = rectSeen = contourSeen = false;
        list = nullptr;
    }

    void readParam(const XmlTag& tag) {
        const std::string* name = tag.find("name");
        if (!name) return;
        const std::string* value = tag.find("value");
        if (!value) value = tag.find("default");
        if (!value) return;
        if (*name == "Name" && !nameSeen) {
            nameSeen = true;
            slice.name = *value;
        } else if (*name == "Enabled" && !enabledSeen) {
            enabledSeen = true;
            slice.enabled = !(value->empty() || *value == "0" || *value == "false" || *value == "False");
        }
    }

    void openPointList(const XmlTag& tag) {
        std::vector<float>* chosen = nullptr;
        if (tag.name == "InputRect" && !rectSeen) {
            rectSeen = true;
            chosen = &rectPoints;
        } else if (tag.name == "InputContour" && !contourSeen) {
            contourSeen = true;
            chosen = &contourPoints;
        }
        if (chosen && !tag.selfClosing) {
            list = chosen;
            listDepth = tag.depth;
        }
    }

    void addPoint(const XmlTag& tag) {
        const std::string* xs = tag.find("x");
        const std::string* ys = tag.find("y");
        if (!xs || !ys || list->size() >= 2 * SliceSet::kMaxPoints) return;
        addOutlinePoint(*list, static_cast<float>(readXmlNumber(*xs)), static_cast<float>(readXmlNumber(*ys)));
    }

    void endLayer() {
        layerOpen = false;
        list = nullptr;
        appendLayerSlice(out, layerName, slice, rectPoints, contourPoints);
    }

    SliceSet& out;
    int32_t screens = 0;
    bool isPreset = false;

    bool layerOpen = false;
    std::string layerName;
    int32_t layerDepth = 0;
    SliceSet::Slice slice;
    std::vector<float> rectPoints, contourPoints;
    bool nameSeen = false, enabledSeen = false, rectSeen = false, contourSeen = false;
    std::vector<float>* list = nullptr;  // the point list "v" elements go to, or none
    int32_t listDepth = 0;
};

}  // namespace

double readXmlNumber(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && isCSpace(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p < end && *p == '-') return 0.0;  // from_chars would take a second sign
    std::chars_format format = std::chars_format::general;
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        format = std::chars_format::hex;
        p += 2;
        if (p < end && *p == '-') return 0.0;
    }
    double value = 0.0;
    std::from_chars_result r = std::from_chars(p, end, value, format);
    if (r.ec == std::errc::result_out_of_range) value = outOfRange(p, r.ptr, format == std::chars_format::hex);
    else if (r.ec != std::errc()) value = 0.0;
    return negative ? -value : value;
}

bool parsePreset(std::string_view text, SliceSet& out) {
    out = SliceSet();
    if (text.size() < kSmallestPreset) return false;
    return PresetWalk(out).run(text);
}

namespace {

// Opposite sides match and adjacent sides are near perpendicular, within a tolerance that
// grows with the size.
bool isRectangle(const std::vector<float>& p) {
    if (p.size() != 8) return false;
    double e1x = p[2] - p[0], e1y = p[3] - p[1];
    double e2x = p[4] - p[2], e2y = p[5] - p[3];
    double l1 = std::hypot(e1x, e1y), l2 = std::hypot(e2x, e2y);
    if (!(l1 >= 0.5 && l2 >= 0.5)) return false;
    double tol = (l1 + l2) * 0.01 + 0.5;
    return std::fabs(p[6] - p[4] + e1x) <= tol && std::fabs(p[7] - p[5] + e1y) <= tol &&
           std::fabs(p[0] - p[6] + e2x) <= tol && std::fabs(p[1] - p[7] + e2y) <= tol &&
           std::fabs(e1x * e2x + e1y * e2y) <= l1 * 0.01 * l2 + 0.5;
}

bool usableCoordinate(float v) { return std::isfinite(v) && std::fabs(v) < kLargestCoordinate; }

}  // namespace

void addOutlinePoint(std::vector<float>& points, float x, float y) {
    if (points.size() >= 2 * SliceSet::kMaxPoints || !usableCoordinate(x) || !usableCoordinate(y)) return;
    points.push_back(x);
    points.push_back(y);
}

void appendLayerSlice(SliceSet& out, const std::string& layerName, SliceSet::Slice& slice,
                      std::vector<float>& rectPoints, std::vector<float>& contourPoints) {
    std::vector<float>& points = contourPoints.size() >= 6 ? contourPoints : rectPoints;
    size_t count = points.size() / 2;
    if (count >= 4 && std::fabs(points[2 * count - 2] - points[0]) <= kClosingTolerance &&
        std::fabs(points[2 * count - 1] - points[1]) <= kClosingTolerance) {
        points.resize(points.size() - 2);
        --count;
    }
    if (layerName == "Mask" || count < 3 || out.slices.size() >= SliceSet::kMaxSlices) return;
    slice.outline = points;
    slice.rectangle = isRectangle(slice.outline);
    if (slice.name.empty()) slice.name = layerName + " " + std::to_string(out.slices.size() + 1);
    out.slices.push_back(std::move(slice));
}

bool sameSlices(const SliceSet& a, const SliceSet& b) {
    if (a.slices.size() != b.slices.size() || !(a.compositionWidth == b.compositionWidth) ||
        !(a.compositionHeight == b.compositionHeight) || a.sourcePath != b.sourcePath)
        return false;
    for (size_t i = 0; i < a.slices.size(); ++i) {
        const SliceSet::Slice& s = a.slices[i];
        const SliceSet::Slice& t = b.slices[i];
        if (s.name != t.name || s.screen != t.screen || s.enabled != t.enabled ||
            s.outline.size() != t.outline.size())
            return false;
        for (size_t k = 0; k < s.outline.size(); ++k)
            if (!(s.outline[k] == t.outline[k])) return false;
    }
    return true;
}

}  // namespace fx
