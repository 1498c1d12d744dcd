// Files and folders on Windows: UTF-8 paths outside, UTF-16 at every call into the system.
#include "platform/platform.h"
#include "platform/file_common.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <memory>

namespace fx {

namespace {

constexpr DWORD kHomeBufferUnits = 1024;

std::wstring toWide(const std::string& s) {
    if (s.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

std::string toUtf8(const wchar_t* w, size_t length) {
    if (length == 0) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(length), &s[0], n, nullptr, nullptr);
    return s;
}

std::string toUtf8(const wchar_t* w) { return toUtf8(w, wcslen(w)); }

std::string knownDocumentsFolder() {
    PWSTR path = nullptr;
    std::string result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path) result = toUtf8(path);
    CoTaskMemFree(path);
    return result;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string documentsFolder() {
    std::string known = knownDocumentsFolder();
    if (!known.empty()) return known;
    wchar_t home[kHomeBufferUnits];
    DWORD n = GetEnvironmentVariableW(L"USERPROFILE", home, kHomeBufferUnits);
    if (n >= 1 && n < kHomeBufferUnits) return joinPath(toUtf8(home, n), "Documents");
    return std::string();
}

std::string joinPath(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base.back() == '/' || base.back() == '\\') return base + name;
    return base + "\\" + name;
}

int64_t fileStamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(toWide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    int64_t stamp = static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                         data.ftLastWriteTime.dwLowDateTime);
    return stamp == 0 ? 1 : stamp;
}

bool readFile(const std::string& path, std::string& out, size_t limit) {
    out.clear();
    std::unique_ptr<FILE, FileCloser> file(_wfopen(toWide(path).c_str(), L"rb"));
    if (!file) return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    int64_t size = -1;
    if (GetFileAttributesExW(toWide(path).c_str(), GetFileExInfoStandard, &data))
        size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    return readOpenFile(file.get(), size, out, limit);
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(toWide(joinPath(folder, "*")).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    const std::string suffix = lowerAsciiExtension(extension);
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string name = toUtf8(entry.cFileName);
        if (!hasExtension(name, suffix)) continue;
        names.push_back(std::move(name));
        if (names.size() >= kMaxListedFiles) break;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

}  // namespace fx
