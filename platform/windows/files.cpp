// Files and folders on Windows: UTF-8 paths outside, UTF-16 at every call into the system.
#include "platform/platform.h"
#include "platform/file_common.h"
#include "platform/utf16.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <memory>

namespace fx {

namespace {

constexpr DWORD kHomeBufferUnits = 1024;

std::string knownDocumentsFolder() {
    PWSTR path = nullptr;
    std::string result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path) result = utf8FromUtf16(path);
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
    if (n >= 1 && n < kHomeBufferUnits) return joinPath(utf8FromUtf16(home, n), "Documents");
    return std::string();
}

std::string joinPath(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base.back() == '/' || base.back() == '\\') return base + name;
    return base + "\\" + name;
}

int64_t fileStamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(utf16FromUtf8(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    int64_t stamp = static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                         data.ftLastWriteTime.dwLowDateTime);
    return stamp == 0 ? 1 : stamp;
}

bool readFile(const std::string& path, std::string& out, size_t limit) {
    out.clear();
    std::unique_ptr<FILE, FileCloser> file(_wfopen(utf16FromUtf8(path).c_str(), L"rb"));
    if (!file) return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    int64_t size = -1;
    if (GetFileAttributesExW(utf16FromUtf8(path).c_str(), GetFileExInfoStandard, &data))
        size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    return readOpenFile(file.get(), size, out, limit);
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(utf16FromUtf8(joinPath(folder, "*")).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    const std::string suffix = lowerAsciiExtension(extension);
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string name = utf8FromUtf16(entry.cFileName);
        if (!hasExtension(name, suffix)) continue;
        names.push_back(std::move(name));
        if (names.size() >= kMaxListedFiles) break;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

}  // namespace fx
