/*
 * Turns the text of an Advanced Output XML file into a SliceSet. The file is read whole into
 * memory, and a single forward walk over its tags collects one layer's name, enabled flag and
 * points at a time. When the layer's element ends, its outline is tidied and appended to the set.
 * The walk never looks back, so everything about the open layer sits in fields that are reset when
 * the next one begins. Numbers are parsed by hand-bounded scanning, so the result does not depend
 * on the process's locale. On failure the caller gets an empty set and a status.
 */
#include "slices/preset.h"

#include "platform/ascii.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "slices/preset_internal.h"
#include "slices/xml_reader.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#ifdef __APPLE__
#include <xlocale.h>
#endif

namespace slices {

namespace {

constexpr float kLargestCoordinate = 1000000.0f;
// In composition pixels, compared on each axis separately.
constexpr float kClosingTolerance = 0.001f;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Setting bit 0x20 turns an upper-case ASCII letter into its lower-case form, so 'A' (0x41) is
// tested as 'a' (0x61).
bool isHexDigit(char c) { return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

#ifdef __cpp_lib_to_chars
// Whether the number in [begin, end), which from_chars found beyond a double's range, is too
// large rather than too small: the place of its leading digit plus its exponent. Such numbers
// stand hundreds of decades from 1, so the sign of that sum decides.
bool overflows(const char* begin, const char* end, bool hex) {
    const auto digit = [&](char c) { return hex ? isHexDigit(c) : isDigit(c); };
    const char marker = hex ? 'p' : 'e';
    // A hex exponent counts powers of two and one hex digit is four of them, so places are counted
    // in bits there and in decades otherwise.
    const int64_t digitWeight = hex ? 4 : 1;
    const int64_t kCap = int64_t(1) << 40;  // far past any range, far from overflow
    // Traced: "1e400" has place 1 and exponent 400, sum 401, too large. "0.001e-400" has place -2
    // and exponent -400, sum -402, too small.
    int64_t place = 0;  // leading digit's place: >0 before the point, <=0 after
    bool leading = true, afterPoint = false;
    const char* p = begin;
    for (; p < end && (digit(*p) || *p == '.'); ++p) {
        if (*p == '.') {
            afterPoint = true;
        } else if (leading && *p == '0') {
            // Zeros ahead of the first significant digit count only after the point, where each
            // moves that digit one place further down.
            if (afterPoint) place -= digitWeight;
        } else {
            leading = false;
            if (!afterPoint && place < kCap) place += digitWeight;
        }
    }
    int64_t exponent = 0;
    if (p < end && (*p | 0x20) == marker) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-')) ++p;
        // The cap is tested before multiplying, so the exponent stays below about ten times kCap
        // however many digits follow. The remaining digits are still consumed.
        for (; p < end && isDigit(*p); ++p)
            if (exponent < kCap) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    // Only the downward count runs without a cap in the loop, so it is bounded here before the
    // sum.
    if (place < -kCap) place = -kCap;
    return place + exponent > 0;
}
#endif

// Length of the number strtod reads at `p` (after any sign and "0x"): digits with at most one
// point, at least one digit, then an exponent only when it has digits. 0 when there is none.
// from_chars alone would take more ("p+-5" as an exponent, say).
size_t numberLength(const char* p, const char* end, bool hex) {
    const auto digit = [&](char c) { return hex ? isHexDigit(c) : isDigit(c); };
    const char* q = p;
    bool digits = false;
    while (q < end && digit(*q)) ++q, digits = true;
    if (q < end && *q == '.') {
        ++q;
        while (q < end && digit(*q)) ++q, digits = true;
    }
    // A lone "." has no digit on either side and is no number, while ".5" and "5." both have
    // length 2.
    if (!digits) return 0;
    if (q < end && (*q | 0x20) == (hex ? 'p' : 'e')) {
        // The exponent is scanned with a second pointer, and q moves only once a digit is found.
        // "2e+" therefore has length 1, and "2e+3" has length 4.
        const char* e = q + 1;
        if (e < end && (*e == '+' || *e == '-')) ++e;
        if (e < end && isDigit(*e)) {
            while (e < end && isDigit(*e)) ++e;
            q = e;
        }
    }
    return static_cast<size_t>(q - p);
}

// Only the text is folded to lower case, so `word` must be given in lower-case letters.
bool startsWithWord(const char* p, const char* end, std::string_view word) {
    if (static_cast<size_t>(end - p) < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if ((p[i] | 0x20) != word[i]) return false;
    return true;
}

// What strtod gives for "inf", "infinity", "nan" or "nan(chars)" in any case: the first three
// letters decide. Anything else is no number, and 0 without its sign.
double readNamed(const char* p, const char* end, bool negative) {
    double value = 0.0;
    if (startsWithWord(p, end, "inf"))
        value = std::numeric_limits<double>::infinity();
    else if (startsWithWord(p, end, "nan"))
        value = std::numeric_limits<double>::quiet_NaN();
    else
        return 0.0;
    return negative ? -value : value;
}

// A state machine over start and end tags. A layer is any direct child of a "layers" element met
// after the first Screen, and depths rather than names decide where it and its point list end. The
// counters are not reset by run, so each object serves for one text.
class PresetWalk {
public:
    explicit PresetWalk(SliceSet& out_) : out(out_) {}

    PresetStatus run(std::string_view text) {
        XmlReader reader(text);
        XmlTag tag;
        for (;;) {
            switch (reader.next(tag)) {
            case XmlReader::Step::TooDeep:
                return PresetStatus::TooDeep;
            case XmlReader::Step::CutOff:
                // Any text with a "<" in it ends with something open; only a preset is cut off.
                return isPreset ? PresetStatus::CutOff : PresetStatus::NoScreenSetup;
            case XmlReader::Step::Done:
                // Written only when the whole text was walked; the slices, by contrast, are
                // already in `out` by then, which is why parsePreset clears it on failure.
                out.screenCount = screens;
                return isPreset ? PresetStatus::Ok : PresetStatus::NoScreenSetup;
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
    // The decoded value of attribute `name`, valid until the next call; false when absent.
    bool value(const XmlTag& tag, std::string_view name, std::string_view& into) {
        const XmlAttribute* a = tag.find(name);
        if (!a) return false;
        into = a->value(scratch);
        return true;
    }

    // The text is parsed before returning, so the next lookup may overwrite `scratch`. `found`
    // tells an absent attribute from one that reads as 0.
    double number(const XmlTag& tag, std::string_view name, bool& found) {
        std::string_view text;
        found = value(tag, name, text);
        return found ? readXmlNumber(text) : 0.0;
    }

    void onStart(const XmlTag& tag) {
        if (tag.name == "ScreenSetup") {
            // Accepted at any depth. Without this element the text is reported as NoScreenSetup,
            // even if layers were found.
            isPreset = true;
            if (const XmlAttribute* file = tag.find("presetFile")) file->assignValue(out.presetFile);
        } else if (tag.name == "CurrentCompositionTextureSize") {
            // Width and height are taken independently: a missing one leaves the earlier value,
            // which is 0 at first.
            bool found;
            const double w = number(tag, "width", found);
            if (found) out.compositionWidth = static_cast<float>(w);
            const double h = number(tag, "height", found);
            if (found) out.compositionHeight = static_cast<float>(h);
        } else if (tag.name == "Screen" && tag.parent == "screens") {
            // Counted at the start tag, so the layers inside the first screen get number 1. This
            // test comes before the layer tests, so a Screen is never taken for a layer.
            ++screens;
        } else if (!layerOpen && tag.parent == "layers" && screens > 0) {
            // While a layer is open, a "layers" element nested in it starts no second one; its
            // children are handled as content of the open layer.
            beginLayer(tag);
        } else if (layerOpen) {
            onStartInLayer(tag);
        }
    }

    void onStartInLayer(const XmlTag& tag) {
        // Exactly two levels down means layer, Params, Param. Parameters of elements nested deeper
        // in the layer are thus not mistaken for the layer's own.
        if (tag.name == "Param" && tag.parent == "Params" && tag.depth == layerDepth + 2) {
            readParam(tag);
        } else if (!list && tag.depth == layerDepth + 1) {
            openPointList(tag);
        } else if (list && tag.name == "v") {
            addPoint(tag);
        }
    }

    void onEnd(const XmlTag& tag) {
        // The list is closed first, so that points after its end tag, elsewhere in the same layer,
        // are not added to it.
        if (list && tag.depth == listDepth) list = nullptr;
        if (layerOpen && tag.depth == layerDepth) endLayer();
    }

    void beginLayer(const XmlTag& tag) {
        layerOpen = true;
        // Only a view is kept, so the bytes of the name must stay in place until endLayer has used
        // it.
        layerName = tag.name;
        layerDepth = tag.depth;
        // The previous slice may have been moved from. A new one brings back the defaults, such as
        // enabled when no "Enabled" parameter is given.
        slice = SliceSet::Slice();
        slice.screen = screens;
        // Clearing keeps the allocated memory, which the next layer reuses.
        rectPoints.clear();
        contourPoints.clear();
        nameSeen = enabledSeen = rectSeen = contourSeen = false;
        list = nullptr;
    }

    void readParam(const XmlTag& tag) {
        const XmlAttribute* name = tag.find("name");
        if (!name) return;
        const XmlAttribute* given = tag.find("value");
        // "value" wins over "default". A Param with neither returns before its flag is set, so a
        // later one of the same name still counts.
        if (!given) given = tag.find("default");
        if (!given) return;
        if (name->raw == "Name" && !nameSeen) {
            nameSeen = true;
            given->assignValue(slice.name);
        } else if (name->raw == "Enabled" && !enabledSeen) {
            enabledSeen = true;
            const std::string_view v = given->value(scratch);
            // These exact texts switch the slice off; every other text leaves it on.
            slice.enabled = !(v.empty() || v == "0" || v == "false" || v == "False");
        }
    }

    void openPointList(const XmlTag& tag) {
        std::vector<float>* chosen = nullptr;
        if (tag.name == "InputRect" && !rectSeen) {
            // Marked as seen even when the element is empty, so the first InputRect or
            // InputContour of a layer decides and later ones are ignored.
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
        // A point needs both attributes, which is why `found` goes unread below. The room check
        // spares parsing the numbers of points that would be dropped anyway.
        if (!tag.find("x") || !tag.find("y") || list->size() >= 2 * SliceSet::kMaxPoints) return;
        bool found;
        const float x = static_cast<float>(number(tag, "x", found));
        const float y = static_cast<float>(number(tag, "y", found));
        addOutlinePoint(*list, x, y);
    }

    void endLayer() {
        layerOpen = false;
        list = nullptr;
        appendLayerSlice(out, layerName, slice, rectPoints, contourPoints);
    }

    SliceSet& out;
    std::string scratch;  // decoded values that hold entities
    int32_t screens = 0;
    bool isPreset = false;

    bool layerOpen = false;
    std::string_view layerName;
    int32_t layerDepth = 0;
    SliceSet::Slice slice;
    std::vector<float> rectPoints, contourPoints;
    bool nameSeen = false, enabledSeen = false, rectSeen = false, contourSeen = false;
    std::vector<float>* list = nullptr;  // the point list "v" elements go to, or none
    int32_t listDepth = 0;
};

}  // namespace

#ifdef __cpp_lib_to_chars
double digitsByFromChars(const char* p, size_t length, bool hex) {
    double value = 0.0;
    // The hex format of from_chars expects no "0x", and the caller has already stepped past it.
    const std::from_chars_result r =
        std::from_chars(p, p + length, value, hex ? std::chars_format::hex : std::chars_format::general);
    // Out of range, from_chars leaves `value` untouched and does not say on which side, so the
    // digits are examined again: "1e999" becomes infinity and "1e-999" becomes 0.
    if (r.ec == std::errc::result_out_of_range)
        value = overflows(p, p + length, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    return value;
}
#endif

#ifndef _WIN32
double digitsByStrtod(const char* p, size_t length, bool hex) {
    // The decimal point must not follow the process's locale, which the host may have set.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // strtod needs a terminated string, which a slice of the text is not, hence the copy. The "0x"
    // goes back on so that it reads base 16.
    std::string digits = hex ? "0x" : "";
    digits.append(p, length);
    // Beyond a double's range strtod answers infinity, and below it 0, as the other reader does.
    return classic ? strtod_l(digits.c_str(), nullptr, classic) : std::strtod(digits.c_str(), nullptr);
}
#endif

double readXmlNumberWith(std::string_view text, DigitReader readDigits) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && platform::isCSpace(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const bool hex = end - p >= 2 && p[0] == '0' && (p[1] | 0x20) == 'x';
    const size_t length = numberLength(hex ? p + 2 : p, end, hex);
    if (length == 0) {
        // "0x" with no hex digit after it is the number 0 and an "x" ("0xinf" too).
        if (hex) return negative ? -0.0 : 0.0;
        return readNamed(p, end, negative);
    }
    if (hex) p += 2;
    const double value = readDigits(p, length, hex);
    // The sign is applied after reading, so "-0" keeps its negative zero.
    return negative ? -value : value;
}

double readXmlNumber(std::string_view text) { return readXmlNumberWith(text, kDigitReader); }

PresetStatus parsePreset(std::string_view text, SliceSet& out) {
    out = SliceSet();
    if (text.size() < kSmallestPreset) return PresetStatus::TooShort;
    const PresetStatus status = PresetWalk(out).run(text);
    if (status != PresetStatus::Ok) out = SliceSet();  // nothing half read is left for a caller
    return status;
}

PresetStatus readPresetFile(const std::string& path, SliceSet& out) {
    // Reset here as well, because the failures below return without reaching parsePreset.
    out = SliceSet();
    std::string text;
    switch (platform::readFile(path, text, kMaxPresetBytes)) {
    case platform::ReadStatus::Ok:
        return parsePreset(text, out);
    case platform::ReadStatus::CannotOpen:
        return PresetStatus::CannotOpen;
    case platform::ReadStatus::NotRegularFile:
        return PresetStatus::NotRegularFile;
    case platform::ReadStatus::TooLarge:
        return PresetStatus::TooLarge;
    case platform::ReadStatus::ReadFailed:
        break;
    }
    return PresetStatus::ReadFailed;
}

// The loader tries such a file again at each scan. Any other failure, CutOff included, waits for a
// new path or stamp or a forced reload.
bool mayPassSoon(PresetStatus status) { return status == PresetStatus::CannotOpen || status == PresetStatus::ReadFailed; }

std::string presetStatusText(PresetStatus status) {
    switch (status) {
    case PresetStatus::Ok:
        return "read";
    case PresetStatus::CannotOpen:
        return "cannot open the file";
    case PresetStatus::NotRegularFile:
        return "not a regular file";
    case PresetStatus::TooLarge:
        // Shifting right by 20 turns bytes into MiB: 48 << 20 gives back 48.
        return "too large (more than " + std::to_string(kMaxPresetBytes >> 20) + " MiB)";
    case PresetStatus::ReadFailed:
        return "cannot read the file";
    case PresetStatus::TooShort:
        return "not an Advanced Output file (shorter than " + std::to_string(kSmallestPreset) + " bytes)";
    case PresetStatus::NoScreenSetup:
        return "not an Advanced Output file (no ScreenSetup element)";
    case PresetStatus::TooDeep:
        return "elements nested too deeply (more than " + std::to_string(XmlReader::kMaxOpen) + " levels)";
    case PresetStatus::CutOff:
        return "cut off: the file ends before its root element is closed (still being written?)";
    }
    return "unknown failure";
}

namespace {

// Opposite sides match and adjacent sides are near perpendicular, within a tolerance that
// grows with the size.
bool isRectangle(const std::vector<float>& p) {
    // Exactly four points, so a repeated closing point must be gone before this is called.
    if (p.size() != 8) return false;
    // e1 is the side from point 0 to 1 and e2 the side from 1 to 2. In a rectangle the two
    // remaining sides are their negatives, so adding them below should give about 0.
    double e1x = p[2] - p[0], e1y = p[3] - p[1];
    double e2x = p[4] - p[2], e2y = p[5] - p[3];
    double l1 = std::hypot(e1x, e1y), l2 = std::hypot(e2x, e2y);
    if (!(l1 >= 0.5 && l2 >= 0.5)) return false;
    // For 100 by 50 pixels this is 2 pixels per axis, and the dot product may reach 50.5 out of
    // 5000, about 0.6 degrees from square.
    double tol = (l1 + l2) * 0.01 + 0.5;
    return std::fabs(p[6] - p[4] + e1x) <= tol && std::fabs(p[7] - p[5] + e1y) <= tol &&
           std::fabs(p[0] - p[6] + e2x) <= tol && std::fabs(p[1] - p[7] + e2y) <= tol &&
           std::fabs(e1x * e2x + e1y * e2y) <= l1 * 0.01 * l2 + 0.5;
}

// Keeps NaN out of outlines, where it would make sameSlices report a difference between two reads
// of the same file.
bool usableCoordinate(float v) { return std::isfinite(v) && std::fabs(v) < kLargestCoordinate; }

}  // namespace

void addOutlinePoint(std::vector<float>& points, float x, float y) {
    // Both coordinates are added or neither, so the list stays even in length, as appendLayerSlice
    // assumes when it halves it.
    if (points.size() >= 2 * SliceSet::kMaxPoints || !usableCoordinate(x) || !usableCoordinate(y)) return;
    points.push_back(x);
    points.push_back(y);
}

void appendLayerSlice(SliceSet& out, std::string_view layerName, SliceSet::Slice& slice,
                      std::vector<float>& rectPoints, std::vector<float>& contourPoints) {
    std::vector<float>& points = contourPoints.size() >= 6 ? contourPoints : rectPoints;
    size_t count = points.size() / 2;
    // At least four points are required so that dropping one leaves three. A rectangle written as
    // five points, the last repeating the first, becomes four and can pass isRectangle.
    if (count >= 4 && std::fabs(points[2 * count - 2] - points[0]) <= kClosingTolerance &&
        std::fabs(points[2 * count - 1] - points[1]) <= kClosingTolerance) {
        points.resize(points.size() - 2);
        --count;
    }
    if (layerName == "Mask" || count < 3 || out.slices.size() >= SliceSet::kMaxSlices) return;
    // Copied rather than moved, so the caller's vector keeps its memory for the next layer.
    slice.outline = points;
    slice.rectangle = isRectangle(slice.outline);
    if (slice.name.empty()) {
        // Built in place: a layer's element name may be most of the file.
        if (layerName.size() > kMaxLayerNameBytes)
            layerName = layerName.substr(0, platform::utf8CutLength(layerName.data(), kMaxLayerNameBytes));
        // The position counts slices appended so far across all screens, so skipped layers use up
        // no number: the third one kept, from an element "Slice", becomes "Slice 3".
        const std::string position = std::to_string(out.slices.size() + 1);
        slice.name.reserve(layerName.size() + 1 + position.size());
        slice.name.append(layerName).append(" ").append(position);
    }
    out.slices.push_back(std::move(slice));
}

bool sameSlices(const SliceSet& a, const SliceSet& b) {
    // Written as a negated equality so that a NaN size counts as a difference.
    if (a.slices.size() != b.slices.size() || !(a.compositionWidth == b.compositionWidth) ||
        !(a.compositionHeight == b.compositionHeight) || a.sourcePath != b.sourcePath)
        return false;
    for (size_t i = 0; i < a.slices.size(); ++i) {
        const SliceSet::Slice& s = a.slices[i];
        const SliceSet::Slice& t = b.slices[i];
        // The rectangle flag is not compared, since it is derived from the outline.
        if (s.name != t.name || s.screen != t.screen || s.enabled != t.enabled ||
            s.outline.size() != t.outline.size())
            return false;
        for (size_t k = 0; k < s.outline.size(); ++k)
            if (!(s.outline[k] == t.outline[k])) return false;
    }
    return true;
}

}  // namespace slices
