// ASCII character classes and case, the same in every locale: host texts and preset files are
// UTF-8, whose other bytes pass through untouched.
#pragma once

#include <string>

namespace platform {

// Control characters and the space.
constexpr bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
// The C library's isspace in the classic locale.
constexpr bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline void lowerAsciiInPlace(std::string& s) {
    for (char& c : s) c = lowerAscii(c);
}

// Drops blanks at both ends; erasing keeps the capacity, so nothing is allocated.
inline void trimBlanksInPlace(std::string& s) {
    size_t end = s.size();
    while (end > 0 && isBlank(s[end - 1])) --end;
    s.erase(end);
    size_t begin = 0;
    while (begin < s.size() && isBlank(s[begin])) ++begin;
    s.erase(0, begin);
}

}  // namespace platform
