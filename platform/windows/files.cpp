// Files and folders on Windows: UTF-8 paths outside, UTF-16 at every call into the system.
#include "platform/platform.h"
#include "platform/file_common.h"
#include "platform/utf16.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <limits>

namespace platform {

namespace {

constexpr DWORD kHomeBufferUnits = 1024;

std::string knownDocumentsFolder() {
    PWSTR path = nullptr;
    std::string result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path) result = utf8FromUtf16(path);
    CoTaskMemFree(path);
    return result;
}

class Handle {
public:
    explicit Handle(HANDLE h_) : h(h_) {}
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    const HANDLE h;
};

uint64_t wide(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

// Saturated: file times past 2^63 (year 30828) would read as negative.
int64_t fileTimeOf(const FILETIME& t) {
    const uint64_t ticks = wide(t.dwHighDateTime, t.dwLowDateTime);
    if (ticks > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
    return ticks == 0 ? 1 : static_cast<int64_t>(ticks);
}

// "\\.\pipe\x", "\\.\COM1" and the like name pipes and devices, never files on a disk.
bool inDeviceNamespace(const std::string& path) {
    const auto separator = [&](size_t i) { return path[i] == '\\' || path[i] == '/'; };
    return path.size() >= 4 && separator(0) && separator(1) && path[2] == '.' && separator(3);
}

// Sharing everything, so that a read stands as little as it can in the way of a host's save.
HANDLE openShared(const std::string& path, DWORD access) {
    return CreateFileW(utf16FromUtf8(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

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

// Without a handle: any open handle, even one asking for no access and sharing everything,
// makes a host's save that renames a new file over this one fail for as long as it is open.
// That leaves out the file index, which only a handle gives.
FileStamp fileStamp(const std::string& path) {
    FileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(utf16FromUtf8(path).c_str(), GetFileExInfoStandard, &data)) return stamp;
    stamp.modified = fileTimeOf(data.ftLastWriteTime);
    stamp.size = wide(data.nFileSizeHigh, data.nFileSizeLow);
    stamp.changed = wide(data.ftCreationTime.dwHighDateTime, data.ftCreationTime.dwLowDateTime);
    return stamp;
}

ReadStatus readFile(const std::string& path, std::string& out, size_t limit) {
    out.clear();
    if (inDeviceNamespace(path)) return ReadStatus::NotRegularFile;
    const DWORD attributes = GetFileAttributesW(utf16FromUtf8(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ReadStatus::NotRegularFile;
    Handle file(openShared(path, GENERIC_READ));
    if (file.h == INVALID_HANDLE_VALUE) return ReadStatus::CannotOpen;
    // Pipes, consoles and other devices open without waiting; they are refused here.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file.h) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return ReadStatus::NotRegularFile;
    return readOpenFile(
        [&](char* into, size_t bytes) -> int64_t {
            DWORD got = 0;
            if (!ReadFile(file.h, into, static_cast<DWORD>(bytes), &got, nullptr)) return -1;
            return static_cast<int64_t>(got);
        },
        static_cast<int64_t>(wide(info.nFileSizeHigh, info.nFileSizeLow)), out, limit);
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

}  // namespace platform
