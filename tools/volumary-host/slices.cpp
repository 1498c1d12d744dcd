// slices FILE: the SliceSet the effect makes of an Advanced Output file, as one JSON object,
// so a VJ can see what the effect sees of their slices.
#include "platform/platform.h"
#include "slices/slices.h"
#include "tools/volumary-host/commands.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace vhost {

namespace {

// Shortest text that reads back as the same float; null for what JSON cannot hold.
std::string jsonNumber(float v) {
    if (!std::isfinite(v)) return "null";
    char buf[32];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Length of the valid UTF-8 sequence at `s[i]`, or 0.
size_t utf8Length(const std::string& s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    const uint32_t lead = n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
    uint32_t cp = lead;
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(i + k) & 0x3Fu);
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// A JSON string; bytes that are not UTF-8 show as U+FFFD.
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = utf8Length(s, i);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out + "\"";
}

std::string sliceJson(const fx::SliceSet::Slice& s) {
    std::string out = "{\"name\": " + jsonString(s.name) + ", \"screen\": " + std::to_string(s.screen) +
                      ", \"enabled\": " + (s.enabled ? "true" : "false") +
                      ", \"rectangle\": " + (s.rectangle ? "true" : "false") + ", \"outline\": [";
    for (size_t i = 0; i < s.outline.size(); ++i) out += (i ? ", " : "") + jsonNumber(s.outline[i]);
    return out + "]}";
}

std::string sliceSetJson(const fx::SliceSet& set) {
    std::string out = "{\n  \"compositionWidth\": " + jsonNumber(set.compositionWidth) +
                      ",\n  \"compositionHeight\": " + jsonNumber(set.compositionHeight) +
                      ",\n  \"screenCount\": " + std::to_string(set.screenCount) +
                      ",\n  \"presetFile\": " + jsonString(set.presetFile) + ",\n  \"slices\": [";
    for (size_t i = 0; i < set.slices.size(); ++i) out += (i ? ",\n    " : "\n    ") + sliceJson(set.slices[i]);
    return out + (set.slices.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

bool nestedTooDeeply(const std::string& text) {
    fx::XmlReader reader(text);
    fx::XmlTag tag;
    fx::XmlReader::Step step;
    while ((step = reader.next(tag)) == fx::XmlReader::Step::Tag) {
    }
    return step == fx::XmlReader::Step::TooDeep;
}

Exit fail(const std::string& path, const char* why) { return vhost::fail(path + ": " + why); }

}  // namespace

Exit runSlices(const Args& args) {
    if (args.size() != 1) return usage("slices");
    const std::string& path = args[0];
    std::string text;
    if (!fx::readFile(path, text, fx::kMaxPresetBytes)) {
        std::error_code ec;
        const uintmax_t size = std::filesystem::file_size(std::filesystem::u8path(path), ec);
        if (!ec && size > fx::kMaxPresetBytes) return fail(path, "too large (more than 48 MiB)");
        return fail(path, "cannot read the file");
    }
    fx::SliceSet set;
    if (!fx::parsePreset(text, set)) {
        if (nestedTooDeeply(text)) return fail(path, "elements nested too deeply (more than 65 levels)");
        return fail(path, "not an Advanced Output file (no ScreenSetup element)");
    }
    std::fputs(sliceSetJson(set).c_str(), stdout);
    return Exit::Ok;
}

}  // namespace vhost
