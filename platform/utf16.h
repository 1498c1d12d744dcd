// UTF-8 <-> UTF-16 on Windows, where the system speaks UTF-16 and everything else here speaks
// UTF-8. Header-only, so that code linking no part of the plug-in (the tool's plug-in loader)
// converts the same way. Invalid input gives U+FFFD; an unconvertible text gives an empty one.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <cwchar>
#include <string>

namespace platform {

inline std::wstring utf16FromUtf8(const std::string& s) {
    if (s.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

inline std::string utf8FromUtf16(const wchar_t* w, size_t length) {
    if (length == 0) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(length), &s[0], n, nullptr, nullptr);
    return s;
}

inline std::string utf8FromUtf16(const wchar_t* w) { return utf8FromUtf16(w, std::wcslen(w)); }
inline std::string utf8FromUtf16(const std::wstring& w) { return utf8FromUtf16(w.data(), w.size()); }

}  // namespace platform

#endif
