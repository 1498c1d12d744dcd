// The platform layer: everything that differs between Windows and POSIX. Paths are UTF-8
// strings on both sides; the Windows side converts at every call into the system (utf16.h).
// Beside it, ascii.h: the character classes every room shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fx {

// --- Time ---------------------------------------------------------------------------------
// The process's monotonic clock in seconds.
double monotonicSeconds();

// --- Files and folders ----------------------------------------------------------------------
// The user's Documents folder, or empty.
std::string documentsFolder();
// `base`, the platform's separator and `name` (no separator added after one already there).
std::string joinPath(const std::string& base, const std::string& name);
// Last-write time as a Windows file time (100 ns since 1601); 0 = cannot be queried; a true 0 reads 1.
int64_t fileStamp(const std::string& path);
// The whole file in `out`; false when it cannot be opened or holds more than `limit` bytes.
bool readFile(const std::string& path, std::string& out, size_t limit);
// Names (not paths) of the files in `folder` ending in `extension` (ASCII case ignored), at most 2000.
std::vector<std::string> listFiles(const std::string& folder, const std::string& extension);

// --- Threads --------------------------------------------------------------------------------
// A thread that keeps this library loaded until its body has returned, so that a worker left
// running when the host unloads the library never runs code that is gone.
struct WorkerThread;
// Runs `body` (which must not throw) on a new thread; null when no thread can be made.
WorkerThread* startWorker(std::function<void()> body);
// Waits for the worker to end, then frees the handle.
void joinWorker(WorkerThread* worker);
// Lets the worker run on alone and frees the handle.
void detachWorker(WorkerThread* worker);

// --- OpenGL entry points --------------------------------------------------------------------
// Address of a GL function in the current context's driver, or null.
void* glProcAddress(const char* name);

}  // namespace fx
