// UTF-8 sequences: how long a character is, and where a text may be cut without splitting
// one. Bytes that begin no character are left as they are: mending them is not a cut's job.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr bool isUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length a character's first byte announces; 0 for a continuation byte or 0xF8..0xFF.
constexpr size_t utf8LengthFromLead(unsigned char byte) {
    return byte < 0x80 ? 1 : byte < 0xC0 ? 0 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : byte < 0xF8 ? 4 : 0;
}

// The length of the well-formed character at text[i] (no overlong form, surrogate or code
// point past U+10FFFF), or 0. `i` < `size`.
constexpr size_t utf8CharLength(const char* text, size_t size, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const size_t n = utf8LengthFromLead(byte(i));
    if (n == 0 || n > size - i) return 0;
    uint32_t cp = n == 1 ? byte(i) : byte(i) & (0x7Fu >> n);
    for (size_t k = 1; k < n; ++k) {
        if (!isUtf8Continuation(byte(i + k))) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Where to cut a text of `limit` bytes or more so that at most `limit` remain and the last
// character is whole. Reads only the bytes before `limit`.
constexpr size_t utf8CutLength(const char* text, size_t limit) {
    // The first byte of the last character begun before the limit, at most three back.
    size_t lead = limit;
    while (lead > 0 && limit - lead < 3 && isUtf8Continuation(static_cast<unsigned char>(text[lead - 1]))) --lead;
    if (lead == 0) return limit;
    const size_t length = utf8LengthFromLead(static_cast<unsigned char>(text[lead - 1]));
    if (length == 0) return limit;
    return lead - 1 + length <= limit ? limit : lead - 1;
}

}  // namespace platform
