// JSON text the tool's commands print: one string writer for every command.
#pragma once

#include "platform/utf8.h"

#include <cstdio>
#include <string>

namespace vhost {

// Written as it is escaped, since a slice name may be tens of MiB and grow sixfold.
// Bytes that are not UTF-8 show as U+FFFD.
inline void writeJsonString(const std::string& s, std::FILE* out) {
    std::fputc('"', out);
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = fx::utf8CharLength(s.data(), s.size(), i);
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

}  // namespace vhost
