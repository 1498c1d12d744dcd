// The parameter half of fx::FxPlugin: registration from the table, storage, conversion,
// display, texts, events and colours.
#include "framework/fx_plugin.h"
#include "platform/platform.h"
#include "platform/utf8.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace fx {

namespace {
constexpr size_t kMaxTextBytes = 4096;
constexpr const char* kColorSuffixes[3] = {"_saturation", "_brightness", "_alpha"};

// The length of `text`, at most kMaxTextBytes, never ending inside a UTF-8 character: a cut
// character would go back to the host and into file paths as invalid UTF-8. Reads no byte
// past the limit.
size_t textLengthToStore(const char* text) {
    // A result equal to the limit means exactly 4096 bytes or more; the two cannot be told apart
    // here, so both go through the UTF-8 cut.
    const size_t n = strnlen(text, kMaxTextBytes);
    return n < kMaxTextBytes ? n : platform::utf8CutLength(text, kMaxTextBytes);
}
}  // namespace

FxPlugin::FxPlugin(const FxPluginConfig& config)
    : CFFGLPlugin(false),
      params(config.params),
      paramCount(config.params ? config.paramCount : 0),
      clock(config.clock ? config.clock : platform::monotonicSeconds) {
    SetMinInputs(1);
    SetMaxInputs(1);
    // A missing table or a negative count gives zero rows, so no array is sized from a negative
    // number and every host number is then unknown to slotOf.
    const size_t rows = paramCount > 0 ? static_cast<size_t>(paramCount) : 0;
    values.reset(new std::atomic<float>[rows]);
    // Before C++20 a new std::atomic array holds no defined values, so each element is stored
    // explicitly before anything can load it.
    for (size_t i = 0; i < rows; ++i) values[i].store(0.0f);
    rowFirstParam.assign(rows, 0);
    colors.reset(new std::atomic<float>[rows * 4]);
    for (size_t i = 0; i < rows * 4; ++i) colors[i].store(0.0f);
    texts.assign(rows, std::string());
    eventCounts.reset(new std::atomic<int32_t>[rows]);
    for (size_t i = 0; i < rows; ++i) eventCounts[i].store(0);
    eventSeen.assign(rows, 0);
    std::memset(displayBuffer, 0, sizeof displayBuffer);

    // Host numbers run ahead of rows because a colour takes four: a slider, a colour and a toggle
    // get 0, 1 to 4, and 5. The storage above must exist first, since registerRow writes the
    // defaults into it.
    int number = 0;
    for (int row = 0; row < paramCount; ++row) registerRow(row, number);
}

void FxPlugin::registerRow(int row, int& number) {
    const ParamSpec& p = params[row];
    rowFirstParam[row] = number;
    const FFUInt32 first = static_cast<FFUInt32>(number);
    switch (p.kind) {
        case ParamKind::Slider:
        case ParamKind::Integer: {
            values[row] = p.defaultValue;
            FFUInt32 type = p.kind == ParamKind::Slider ? fftype::Standard : fftype::Integer;
            SetParamInfo(first, p.name, type, p.defaultValue).range = RangeStruct{p.minValue, p.maxValue};
            break;
        }
        case ParamKind::Toggle:
            values[row] = p.defaultValue;
            SetParamInfo(first, p.name, fftype::Boolean, p.defaultValue > 0.5f ? 1.0f : 0.0f);
            break;
        case ParamKind::Option: {
            values[row] = p.defaultValue;
            FFGLParamInfo& info = SetParamInfo(first, p.name, fftype::Option, p.defaultValue);
            std::vector<std::string> names = splitOptions(p.text);
            // Each element's value is its index in the list, so the number stored for an option
            // row is the position of the chosen name.
            for (size_t j = 0; j < names.size(); ++j)
                info.elements.push_back(FFGLParamElement{names[j], static_cast<float>(j)});
            break;
        }
        case ParamKind::Event:
            SetParamInfo(first, p.name, fftype::Event, 0.0f);
            break;
        case ParamKind::Text:
            texts[row] = p.text ? p.text : "";
            SetParamInfo(first, p.name, fftype::Text, p.text);
            break;
        case ParamKind::Color: {
            float r = ((p.rgb >> 16) & 0xFF) / 255.0f;
            float g = ((p.rgb >> 8) & 0xFF) / 255.0f;
            float b = (p.rgb & 0xFF) / 255.0f;
            // The table packs a colour as 0xRRGGBB, but it is stored and shown to the host as hue,
            // saturation and brightness: 0xFF8000 becomes about 0.084, 1, 1, with alpha 1.
            Hsv hsv = hsvFromRgb(r, g, b);
            const float c[4] = {hsv.h, hsv.s, hsv.v, 1.0f};
            for (int k = 0; k < 4; ++k) colors[static_cast<size_t>(row) * 4 + k].store(c[k]);
            SetParamInfo(first, p.name, fftype::Hue, c[0]);
            // Needs the fftype numbers for saturation, brightness and alpha to be consecutive and
            // in the order of kColorSuffixes, which is also the order of components 1 to 3 in
            // colors.
            for (int k = 0; k < 3; ++k)
                SetParamInfo(first + 1 + k, (std::string(p.name) + kColorSuffixes[k]).c_str(),
                             fftype::Saturation + k, c[1 + k]);
            break;
        }
        case ParamKind::File: {
            FFGLParamInfo& info = SetParamInfo(first, p.name, fftype::File, "");
            // For a file row the table's text is the extension to offer, not a default path; the
            // row's stored text stays empty until the host sets one.
            info.fileExtensions.push_back(p.text ? p.text : "");
            break;
        }
    }
    // paramMap gains as many entries as number advances, which keeps its index equal to the host
    // number. A kind that registered more or fewer parameters than hostParamsOf reports would
    // shift every later row.
    const int count = hostParamsOf(p.kind);
    for (int k = 0; k < count; ++k) {
        paramMap.push_back(ParamSlot{row, k});
        if (p.group && *p.group) GetParamInfo(first + k)->group = p.group;
    }
    number += count;
}

namespace {
// Options are not bounded above and events keep what the host sent, so the rounded value
// is clamped before the conversion to int.
int roundedForDisplay(float v) {
    const float r = std::floor(v + 0.5f);
    // INT_MAX has no exact float; the nearest is 2147483648, already too large for int, hence >=
    // here. The lower bound is exact and converts as it is, hence < there.
    if (r >= 2147483648.0f) return INT_MAX;
    if (r < -2147483648.0f) return INT_MIN;
    return static_cast<int>(r);
}
}  // namespace

const FxPlugin::ParamSlot* FxPlugin::slotOf(FFUInt32 number) const {
    return number < paramMap.size() ? &paramMap[number] : nullptr;
}

FFResult FxPlugin::SetFloatParameter(FFUInt32 number, float value) {
    const ParamSlot* slot = slotOf(number);
    // NaN and infinity are refused before any store, so a bad value leaves the row as it was.
    if (!slot || !std::isfinite(value)) return FF_FAIL;
    const int row = slot->row;
    const ParamSpec& p = params[row];
    switch (p.kind) {
        case ParamKind::Slider:
        case ParamKind::Integer: {
            float v = value;
            // A host without range support sends 0..1, which is mapped to the row's own units
            // first, because the clamp and the rounding below work in those units.
            if (!ffgl::hostUsesRanges()) v = valueFromNormalised(p, value);
            v = std::fmin(std::fmax(v, p.minValue), p.maxValue);
            if (p.kind == ParamKind::Integer) v = std::floor(v + 0.5f);
            values[row] = v;
            break;
        }
        case ParamKind::Toggle:
            values[row] = value > 0.5f ? 1.0f : 0.0f;
            break;
        case ParamKind::Option:
            // Rounds to the nearest index, so 1.6 selects 2; zero and negative values select the
            // first option.
            values[row] = value > 0.0f ? std::trunc(value + 0.5f) : 0.0f;
            break;
        case ParamKind::Event:
            // Counts only the rise past 0.5, so the old value must be compared before it is
            // overwritten: 0, 1, 1, 0, 1 counts two presses, not three.
            if (value > 0.5f && values[row] <= 0.5f) eventCounts[row].fetch_add(1);
            values[row] = value;
            break;
        case ParamKind::Color:
            colors[static_cast<size_t>(row) * 4 + slot->component] = std::fmin(std::fmax(value, 0.0f), 1.0f);
            break;
        case ParamKind::Text:
        case ParamKind::File:
            return FF_FAIL;
    }
    return FF_SUCCESS;
}

float FxPlugin::GetFloatParameter(FFUInt32 number) {
    const ParamSlot* slot = slotOf(number);
    if (!slot) return 0.0f;
    const ParamSpec& p = params[slot->row];
    const float v = values[slot->row].load();
    if (p.kind == ParamKind::Color) return colors[static_cast<size_t>(slot->row) * 4 + slot->component].load();
    // Mirrors SetFloatParameter: a kind that travels as 0..1 is converted back, so the host reads
    // the scale it writes.
    return travelsNormalised(p.kind) && !ffgl::hostUsesRanges() ? normalisedFromValue(p, v) : v;
}

char* FxPlugin::GetParameterDisplay(FFUInt32 number) {
    const ParamSlot* slot = slotOf(number);
    if (!slot) {
        displayBuffer[0] = '\0';
        return displayBuffer;
    }
    const ParamSpec& p = params[slot->row];
    const float v = values[slot->row].load();
    switch (p.kind) {
        case ParamKind::Text:
        case ParamKind::File:
            return GetTextParameter(number);
        case ParamKind::Color:
            std::snprintf(displayBuffer, sizeof displayBuffer, "%.2f",
                          static_cast<double>(colors[static_cast<size_t>(slot->row) * 4 + slot->component].load()));
            break;
        case ParamKind::Slider:
            std::snprintf(displayBuffer, sizeof displayBuffer, "%.2f", static_cast<double>(v));
            break;
        default:
            std::snprintf(displayBuffer, sizeof displayBuffer, "%d", roundedForDisplay(v));
            break;
    }
    return displayBuffer;
}

FFResult FxPlugin::SetTextParameter(FFUInt32 number, const char* text) {
    const ParamSlot* slot = slotOf(number);
    if (!slot) return FF_FAIL;
    // A null text clears the row. The copy is made before the lock is taken, so a frame waiting in
    // textValue is held up only for the move.
    std::string s = text ? std::string(text, textLengthToStore(text)) : std::string();
    std::lock_guard<std::mutex> lock(textMutex);
    texts[slot->row] = std::move(s);
    return FF_SUCCESS;
}

// An empty text still gives a valid C string, because index 0 of an empty std::string is its
// terminator.
char* FxPlugin::GetTextParameter(FFUInt32 number) {
    const ParamSlot* slot = slotOf(number);
    if (!slot) {
        static char empty[1] = {0};
        return empty;
    }
    // Only SetTextParameter changes the text, and it does not overlap this request (fx_plugin.h).
    return &texts[slot->row][0];
}

void FxPlugin::textValue(int row, std::string& out) const {
    // SetTextParameter may replace the string during a frame and free its old storage, so the copy
    // has to finish under the lock.
    std::lock_guard<std::mutex> lock(textMutex);
    out.assign(texts[static_cast<size_t>(row)]);
}

bool FxPlugin::consumeEvent(int row) {
    const int32_t count = eventCounts[row].load();
    if (count == eventSeen[row]) return false;
    // Stores the count that was loaded, not a fresh one, so a press arriving in between is
    // reported by the next call. Several presses since the last call merge: count 3 with 1 seen
    // returns true once, then false.
    eventSeen[row] = count;
    return true;
}

Rgba FxPlugin::colorRgba(int row) const {
    float hsva[4];
    for (int k = 0; k < 4; ++k) hsva[k] = colors[static_cast<size_t>(row) * 4 + k].load(std::memory_order_relaxed);
    return rgbaFromHsv(hsva);
}

}  // namespace fx
