// JSON text the tool's commands print: one string writer for every command, and a small
// document writer that places the commas and the indentation.
#pragma once

#include "platform/utf8.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace vhost {

// Written as it is escaped, since a slice name may be tens of MiB and grow sixfold.
// Bytes that are not UTF-8 show as U+FFFD.
inline void writeJsonString(const std::string& s, std::FILE* out) {
    std::fputc('"', out);
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = platform::utf8CharLength(s.data(), s.size(), i);
        if (n == 0) {
            std::fputs("\\ufffd", out);
            ++i;
        } else if (c == '"' || c == '\\') {
            std::fputc('\\', out);
            std::fputc(c, out);
            ++i;
        } else if (c < 0x20) {
            std::fprintf(out, "\\u%04x", c);
            ++i;
        } else {
            std::fwrite(s.data() + i, 1, n, out);
            i += n;
        }
    }
    std::fputc('"', out);
}

// Objects and arrays written as they are opened; members of a `flat` object or array stay on
// one line. Numbers that JSON cannot hold are written as null.
class JsonWriter {
public:
    explicit JsonWriter(std::FILE* file) : out(file) {}

    void beginObject(bool flat = false) { open('{', flat); }
    void endObject() { close('}'); }
    void beginArray(bool flat = false) { open('[', flat); }
    void endArray() { close(']'); }
    // The name of the next member of the object.
    void key(const std::string& name) {
        separate();
        writeJsonString(name, out);
        std::fputs(": ", out);
        keyed = true;
    }
    void string(const std::string& s) {
        separate();
        writeJsonString(s, out);
    }
    void number(double v, const char* format = "%g") {
        separate();
        if (std::isfinite(v))
            std::fprintf(out, format, v);
        else
            std::fputs("null", out);
    }
    void boolean(bool b) {
        separate();
        std::fputs(b ? "true" : "false", out);
    }
    void null() {
        separate();
        std::fputs("null", out);
    }

private:
    struct Level {
        bool flat;
        bool empty = true;
    };

    void separate() {
        if (keyed) {
            keyed = false;
            return;
        }
        if (levels.empty()) return;
        Level& l = levels.back();
        if (!l.empty) std::fputc(',', out);
        if (l.flat)
            std::fputs(l.empty ? "" : " ", out);
        else
            newline(levels.size());
        l.empty = false;
    }
    void open(char c, bool flat) {
        const bool inFlat = !levels.empty() && levels.back().flat;
        separate();
        std::fputc(c, out);
        levels.push_back(Level{flat || inFlat});
    }
    void close(char c) {
        const Level l = levels.back();
        levels.pop_back();
        if (!l.flat && !l.empty) newline(levels.size());
        std::fputc(c, out);
        if (levels.empty()) std::fputc('\n', out);
    }
    void newline(size_t depth) {
        std::fputc('\n', out);
        for (size_t i = 0; i < depth; ++i) std::fputs("  ", out);
    }

    std::FILE* out;
    std::vector<Level> levels;
    bool keyed = false;
};

}  // namespace vhost
