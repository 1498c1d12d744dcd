/*
 * Turns what a user writes on the command line into the numbers, texts and button presses a
 * plug-in is sent. The parameters are first listed from the library, and each setting, layout
 * shortcut or sweep is then resolved against that list alone. The layout shortcut and the ends of
 * a sweep go through resolveSetting, so they are accepted and refused by the same rules as a
 * single setting. Results are appended to the caller's vector, and a refusal returns false with a
 * complete message in the error string.
 */
#include "tools/volumary-host/host/params.h"

#include "framework/colour.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace vhost {
namespace {

// Sizes are compared first because this form of std::equal reads as many bytes of `b` as `a` has.
// The bytes pass as unsigned char, since std::tolower is undefined for the negative values that
// non-ASCII bytes can have as plain char.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string formatNumber(float v, int digits = 6) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
    return buf;
}

bool parseNumber(const std::string& text, float& out) {
    // On an empty text strtod leaves `end` on the terminator, which the test below would take for
    // a complete number 0.
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Trailing text is refused, so "0.5" passes and "0.5x" does not. strtod also reads "nan",
    // which has to stop here: every comparison with it is false, so the callers' range tests would
    // let it through.
    if (*end != '\0' || !std::isfinite(v)) return false;
    out = static_cast<float>(v);
    return true;
}

struct Word {
    const char* text;
    float value;
};
const Word kToggleWords[] = {{"on", 1}, {"off", 0}, {"true", 1}, {"false", 0}, {"1", 1}, {"0", 0}, {"yes", 1}, {"no", 0}};
const Word kPressWords[] = {{"press", 1}, {"1", 1}, {"on", 1}, {"true", 1}};

// `out` is written only on a match, so a caller's value survives an unknown word.
bool lookUpWord(const Word* words, size_t count, const std::string& text, float& out) {
    for (size_t i = 0; i < count; ++i)
        if (sameName(text, words[i].text)) {
            out = words[i].value;
            return true;
        }
    return false;
}

std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + ("\"" + n + "\"");
    return s;
}

// Two digits, high one first: "80" gives 8 * 16 + 0 = 128, and 128 / 255 is about 0.502. The
// caller makes sure that `at` + 1 lies inside the string.
bool hexByte(const std::string& s, size_t at, float& out) {
    unsigned v = 0;
    for (size_t i = at; i < at + 2; ++i) {
        const int c = std::tolower(static_cast<unsigned char>(s[i]));
        if (!std::isxdigit(c)) return false;
        v = v * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : c - 'a' + 10);
    }
    out = v / 255.0f;
    return true;
}

// "#rrggbb" or "#rrggbbaa" as hue, saturation, brightness, alpha in 0..1.
bool parseColour(const std::string& text, float hsva[4]) {
    // The lengths include the '#'. Checking them here is what keeps the fixed offsets 1, 3, 5 and
    // 7 below inside the text.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    float r, g, b, a = 1.0f;
    if (!hexByte(text, 1, r) || !hexByte(text, 3, g) || !hexByte(text, 5, b)) return false;
    if (text.size() == 9 && !hexByte(text, 7, a)) return false;
    const fx::Hsv hsv = fx::hsvFromRgb(r, g, b);
    hsva[0] = hsv.h;
    hsva[1] = hsv.s;
    hsva[2] = hsv.v;
    hsva[3] = a;
    return true;
}

bool isColourComponent(FFUInt32 type) {
    return type == fftype::Hue || type == fftype::Saturation || type == fftype::Brightness || type == fftype::Alpha;
}

// A hue parameter followed by its saturation, brightness (and alpha) takes "#rrggbb[aa]".
bool setColour(const std::vector<HostParameter>& params, const HostParameter& hue, const std::string& text,
               std::vector<ParamValue>& out, std::string& error) {
    const std::string quoted = "\"" + hue.name + "\"";
    float hsva[4];
    if (!parseColour(text, hsva)) {
        error = quoted + " takes a colour as #rrggbb or #rrggbbaa, or a hue from 0 to 1, not \"" + text + "\"";
        return false;
    }
    const FFUInt32 kinds[4] = {fftype::Hue, fftype::Saturation, fftype::Brightness, fftype::Alpha};
    // Six digits leave the effect's alpha as it is: parseColour fills in 1, but only three
    // components are checked and sent.
    const int components = text.size() == 9 ? 4 : 3;
    for (int c = 1; c < components; ++c) {
        // A parameter's number doubles as its index in `params`, which holds because
        // listHostParameters adds them in order without gaps. Filtering or sorting that list would
        // break this lookup.
        const FFUInt32 n = hue.number + static_cast<FFUInt32>(c);
        if (n >= params.size() || params[n].type != kinds[c]) {
            error = quoted + " has no " + (c == 3 ? "alpha" : "saturation and brightness") +
                    " beside it; give its hue as a number from 0 to 1";
            return false;
        }
    }
    // Values are added only after all the neighbours have been checked, so a refusal leaves `out`
    // untouched. For a hue with number 4, "#ff0000" sends hue 0 to 4, saturation 1 to 5 and
    // brightness 1 to 6.
    for (int c = 0; c < components; ++c) {
        ParamValue v;
        v.number = hue.number + static_cast<FFUInt32>(c);
        v.value = hsva[c];
        out.push_back(v);
    }
    return true;
}

bool fail(std::string& error, const std::string& message) {
    error = message;
    return false;
}

}  // namespace

std::vector<HostParameter> listHostParameters(const PluginLibrary& lib, bool askRanges) {
    std::vector<HostParameter> params;
    const FFUInt32 count = lib.parameterCount();
    // The failure code is itself a number, so it must be caught before it serves as a loop limit;
    // the caller gets an empty list.
    if (count == FF_FAIL) return params;
    for (FFUInt32 n = 0; n < count; ++n) {
        HostParameter p;
        p.number = n;
        p.name = lib.parameterName(n);
        p.type = lib.parameterType(n);
        // A parameter that does not tell its range is treated as 0..1, whatever the call may have
        // left in `p.range`. Without `askRanges` the same 0..1 comes from the field's initialiser.
        if (askRanges && !lib.parameterRange(n, p.range)) p.range = RangeStruct{0.0f, 1.0f};
        if (p.type == fftype::Option) {
            const FFUInt32 elements = lib.elementCount(n);
            for (FFUInt32 j = 0; elements != FF_FAIL && j < elements; ++j) {
                // Names and values are added in pairs, so one index serves both vectors;
                // resolveSetting depends on that.
                p.options.push_back(lib.elementName(n, j));
                p.optionValues.push_back(lib.elementValue(n, j));
            }
        }
        params.push_back(std::move(p));
    }
    return params;
}

// An exact match anywhere in the list wins over one that differs in case, so "size" and "Size" can
// both be reached when an effect has both. The result points into `params` and lasts only while
// that vector is unchanged.
const HostParameter* findParameter(const std::vector<HostParameter>& params, const std::string& name) {
    for (const HostParameter& p : params)
        if (p.name == name) return &p;
    for (const HostParameter& p : params)
        if (sameName(p.name, name)) return &p;
    return nullptr;
}

// Finds the parameter, then lets its type decide how the text is read. `normalised` matters only
// to sliders and integers: toggles, options and colour components are read the same way in both
// modes. Usually one value is appended, but a colour written with '#' adds three or four, and a
// refused setting adds none.
bool resolveSetting(const std::vector<HostParameter>& params, const std::string& name, const std::string* value,
                    bool normalised, std::vector<ParamValue>& out, std::string& error) {
    const HostParameter* p = findParameter(params, name);
    if (!p) {
        std::vector<std::string> names;
        for (const HostParameter& q : params) names.push_back(q.name);
        return fail(error, "unknown parameter \"" + name + "\"; the parameters are " + joined(names));
    }
    const std::string quoted = "\"" + p->name + "\"";
    ParamValue v;
    v.number = p->number;
    if (p->type == fftype::Event) {
        // A button needs no value, so a null `value` is accepted here, ahead of the check that
        // refuses it for the other types.
        if (value && !lookUpWord(kPressWords, std::size(kPressWords), *value, v.value))
            return fail(error, quoted + " is a button: write --set \"" + p->name + "\" or \"" + p->name + "=press\"");
        v.value = 1.0f;
        v.press = true;
        out.push_back(v);
        return true;
    }
    if (!value) return fail(error, quoted + " needs a value: --set \"" + p->name + "=VALUE\"");
    const std::string& text = *value;
    float number = 0.0f;
    switch (p->type) {
        case fftype::Text:
        case fftype::File:
            v.isText = true;
            v.text = text;
            break;
        case fftype::Boolean:
            if (!lookUpWord(kToggleWords, std::size(kToggleWords), text, v.value))
                return fail(error, quoted + " takes on, off, true, false, 1 or 0, not \"" + text + "\"");
            break;
        case fftype::Option: {
            // Names are tried before numbers, so an option called "2" is chosen by its name even
            // if it is not element 2. A number is a position, not the value sent: with element
            // values 0, 10 and 20, the text "2" sends 20.
            const auto named = std::find_if(p->options.begin(), p->options.end(),
                                            [&](const std::string& o) { return sameName(o, text); });
            const size_t count = p->options.size();
            if (named != p->options.end()) {
                v.value = p->optionValues[static_cast<size_t>(named - p->options.begin())];
            } else if (parseNumber(text, number) && number == std::floor(number) && number >= 0 &&
                       number < static_cast<float>(count)) {
                v.value = p->optionValues[static_cast<size_t>(number)];
            } else {
                // With no options, `count - 1` would wrap around to a huge unsigned number, so the
                // message says 0 instead.
                return fail(error, quoted + " takes one of " + joined(p->options) + " (or their numbers 0 to " +
                                       std::to_string(count ? count - 1 : 0) + "), not \"" + text + "\"");
            }
            break;
        }
        case fftype::Standard:
        case fftype::Integer: {
            const float lo = normalised ? 0.0f : p->range.min, hi = normalised ? 1.0f : p->range.max;
            // An integer has to be whole only in its own units. Scaled to 0..1 it may be a
            // fraction, so 0.5 is accepted when `normalised` is set.
            const bool whole = p->type == fftype::Integer && !normalised;
            const std::string accepted = std::string(whole ? "a whole number" : "a number") + " from " +
                                         formatNumber(lo) + " to " + formatNumber(hi) +
                                         (normalised ? " (--normalised sends 0..1)" : "");
            if (!parseNumber(text, number) || number < lo || number > hi || (whole && number != std::floor(number)))
                return fail(error, quoted + " takes " + accepted + ", not \"" + text + "\"");
            v.value = number;
            break;
        }
        default:
            // Types without a case above arrive here together; those that are not colour
            // components, such as buffers, are refused.
            if (!isColourComponent(p->type))
                return fail(error, quoted + " is a kind of parameter the tool cannot set");
            // Only the hue takes a whole colour. The same text given to a saturation or brightness
            // fails as a number below.
            if (p->type == fftype::Hue && !text.empty() && text[0] == '#')
                return setColour(params, *p, text, out, error);
            if (!parseNumber(text, number) || number < 0.0f || number > 1.0f)
                return fail(error, quoted + " takes a number from 0 to 1" +
                                       (p->type == fftype::Hue ? std::string(" or a colour as #rrggbb") : "") +
                                       ", not \"" + text + "\"");
            v.value = number;
            break;
    }
    out.push_back(v);
    return true;
}

bool resolveLayout(const std::vector<HostParameter>& params, const std::string& path, bool normalised,
                   std::vector<ParamValue>& out, std::string& error) {
    const LayoutParameters& names = kLayoutParameters;
    const HostParameter* target = findParameter(params, names.target);
    const HostParameter* file = findParameter(params, names.presetFile);
    // Types are checked as well as names, since an effect may use the same names for other kinds
    // of parameter. Both pointers are tested before they are used.
    const bool offered = target && target->type == fftype::Option && file && file->type == fftype::File &&
                         std::any_of(target->options.begin(), target->options.end(),
                                     [&](const std::string& o) { return sameName(o, names.eachSlice); });
    if (!offered)
        return fail(error, std::string("--layout is for effects with an option \"") + names.target + "\" offering \"" +
                               names.eachSlice + "\" and a file parameter \"" + names.presetFile +
                               "\", which this effect lacks; set its own parameters with --set");
    const std::string eachSlice = names.eachSlice;
    return resolveSetting(params, names.target, &eachSlice, normalised, out, error) &&
           resolveSetting(params, names.presetFile, &path, normalised, out, error);
}

// Compares the value that would be sent, not the text the user wrote, so a choice made by number
// counts as well as one made by name. `v` has to belong to `p`: its number is not compared.
bool choosesEachSlice(const HostParameter& p, const ParamValue& v) {
    if (p.type != fftype::Option || p.name != kLayoutParameters.target) return false;
    for (size_t j = 0; j < p.options.size() && j < p.optionValues.size(); ++j)
        if (p.options[j] == kLayoutParameters.eachSlice && p.optionValues[j] == v.value) return true;
    return false;
}

bool planSweep(const std::vector<HostParameter>& params, const std::string& sweep, int steps, bool normalised,
               std::vector<SweepStep>& out, std::string& error) {
    const size_t eq = sweep.find('=');
    // Without '=' the whole text is the name and the range is empty, so a known parameter still
    // gets the message about the range.
    const std::string name = sweep.substr(0, eq), range = eq == std::string::npos ? "" : sweep.substr(eq + 1);
    const HostParameter* p = findParameter(params, name);
    if (!p || (p->type != fftype::Standard && p->type != fftype::Integer)) {
        std::vector<std::string> names;
        for (const HostParameter& q : params)
            if (q.type == fftype::Standard || q.type == fftype::Integer) names.push_back(q.name);
        return fail(error, "--vary NAME=LO:HI sweeps a slider or an integer: " + joined(names));
    }
    const size_t colon = range.find(':');
    const std::string ends[2] = {range.substr(0, colon), colon == std::string::npos ? "" : range.substr(colon + 1)};
    if (colon == std::string::npos || ends[0].empty() || ends[1].empty())
        return fail(error, "--vary \"" + p->name + "\" takes a range as LO:HI, e.g. \"" + p->name + "=0:0.5\", not \"" +
                               range + "\"");
    // Each end is checked as a --set value would be, with the same message.
    std::vector<ParamValue> endValues;
    // Each accepted end appends one value, so afterwards `endValues` holds LO at 0 and HI at 1.
    for (const std::string& end : ends)
        if (!resolveSetting(params, p->name, &end, normalised, endValues, error)) {
            error = "--vary: " + error;
            return false;
        }
    const float lo = endValues[0].value, hi = endValues[1].value;
    // Compared as numbers, so "1:1.0" is refused too. LO may be larger than HI, and the sweep then
    // runs downwards.
    if (lo == hi) return fail(error, "--vary \"" + p->name + "\" needs two different ends, not " + range);
    const bool whole = p->type == fftype::Integer && !normalised;
    for (int i = 0; i < steps; ++i) {
        SweepStep step;
        step.value = endValues[0];
        // A single step would divide by zero, so it stays at LO.
        const float t = steps == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(steps - 1);
        // The last step takes HI itself, as the interpolation could miss it by a rounding error.
        // Three steps over 0:0.5 give 0, 0.25 and 0.5.
        step.value.value = i == steps - 1 && steps > 1 ? hi : lo + (hi - lo) * t;
        // Integers are rounded after the interpolation: 1:4 in three steps gives 1, 2.5 and 4,
        // sent as 1, 3 and 4. With more steps than whole numbers, values repeat.
        if (whole) step.value.value = std::round(step.value.value);
        step.label = formatNumber(step.value.value, 3);  // fits a small cell
        out.push_back(step);
    }
    return true;
}

}  // namespace vhost
