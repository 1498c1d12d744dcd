// The platform layer: everything that differs between Windows and POSIX (macos/ holds what
// macOS does otherwise). Paths are UTF-8 strings on both sides; the Windows side converts at
// every call into the system (utf16.h).
// Beside it, ascii.h: the character classes every room shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// --- Time ---------------------------------------------------------------------------------
// The process's monotonic clock in seconds.
double monotonicSeconds();

// --- Files and folders ----------------------------------------------------------------------
// The user's Documents folder, or empty.
std::string documentsFolder();
// `base`, the platform's separator and `name` (no separator added after one already there).
std::string joinPath(const std::string& base, const std::string& name);
// What identifies one version of a file: its last write and whatever else the system gives
// as cheaply, so that a save finishing within the same clock tick as an earlier look still
// differs. Compare stamps whole; order files by `modified` only.
struct FileStamp {
    // Last write as a Windows file time (100 ns since 1601), saturated to int64; 0 = the file
    // cannot be stamped, and a true 0 reads 1.
    int64_t modified = 0;
    uint64_t size = 0;
    uint64_t changed = 0;   // POSIX: status change time in ns; Windows: creation time
    uint64_t volume = 0;    // POSIX: device; 0 on Windows
    uint64_t index = 0;     // POSIX: inode; 0 on Windows

    bool valid() const { return modified != 0; }
    bool operator==(const FileStamp& o) const {
        return modified == o.modified && size == o.size && changed == o.changed && volume == o.volume &&
               index == o.index;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};
FileStamp fileStamp(const std::string& path);
// File times count 100 ns ticks from 1601-01-01; POSIX times count seconds from 1970-01-01.
constexpr int64_t kFileTimeTicksPerSecond = 10000000;
constexpr int64_t kFileTimeUnixEpochSeconds = 11644473600;  // seconds from 1601 to 1970

enum class ReadStatus { Ok, CannotOpen, NotRegularFile, TooLarge, ReadFailed };
// The whole of a regular file in `out` (left empty on failure). Anything else (a folder, a
// pipe, a device) is refused before it is opened, so that no read can block.
ReadStatus readFile(const std::string& path, std::string& out, size_t limit);

constexpr size_t kMaxListedFiles = 2000;
// Names (not paths) of the files in `folder` ending in `extension` (ASCII case ignored), at
// most kMaxListedFiles.
std::vector<std::string> listFiles(const std::string& folder, const std::string& extension);

// --- Threads --------------------------------------------------------------------------------
// A thread that keeps this library loaded until its body has returned, so that a worker left
// running when the host unloads the library never runs code that is gone.
struct WorkerThread;
// Runs `body` (which must not throw) on a new thread below the usual priority, so that the
// host's frames come first; null when no thread can be made.
WorkerThread* startWorker(std::function<void()> body);
// Waits for the worker to end, then frees the handle.
void joinWorker(WorkerThread* worker);
// Lets the worker run on alone and frees the handle.
void detachWorker(WorkerThread* worker);

// --- OpenGL entry points --------------------------------------------------------------------
// Address of a GL function in the current context's driver, or null.
void* glProcAddress(const char* name);
// The GL context current on the calling thread, as the window system names it; null when none.
void* currentGlContext();
#ifdef _WIN32
// Whether an answer of wglGetProcAddress is an address. Some drivers answer 1, 2, 3 or -1
// instead of null for a name they lack; glProcAddress then asks opengl32.dll's own exports.
bool isRealWglAddress(const void* answer);
#endif

}  // namespace platform
