// Everything of volumary-host that differs between Windows and POSIX. windows/ and posix/ each
// define all of it; the files beside this header are the same on both. Paths, arguments and
// messages are UTF-8 on both sides.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vhost {

// --- The process ----------------------------------------------------------------------------
// The command line as UTF-8 words, the program's own name first.
std::vector<std::string> commandLine(int argc, char** argv);
// The console shows the tool's UTF-8 output as such until the process ends.
void useUtf8Console();
// True when standard error is a terminal, where a progress bar can redraw itself.
bool errorsGoToTerminal();
int processId();
// A write to a closed pipe then fails instead of ending the process.
void ignoreBrokenPipes();

// --- Files ----------------------------------------------------------------------------------
bool isPathSeparator(char c);
// Font files for text, the preferred first; `kFontHint` says what to install when none exists.
std::vector<std::string> fontCandidates();
extern const char* const kFontHint;

// --- Plug-in libraries ----------------------------------------------------------------------
// The plug-in's file name on this platform: Volumary.dll or Volumary.so.
extern const char* const kPluginFileName;
// The running executable's path, or empty.
std::string executablePath();
// Null with `error` set when the library at `path` cannot be loaded.
void* openLibrary(const std::string& path, std::string& error);
void* findSymbol(void* library, const char* name);
void closeLibrary(void* library);

// --- Child processes ------------------------------------------------------------------------
// A helper program (ffmpeg) run from an argument vector, never through a shell, with one pipe
// to it: its standard input or its standard output.
enum class PipeTo { ChildInput, ChildOutput };

struct ChildProcess {
    int pid = -1;
    int fd = -1;                // our end of the pipe
    void* process = nullptr;    // Windows: the child's process handle
};

// True when `program` is an executable file in one of the PATH folders.
bool programOnPath(const std::string& program);

// argv[0] is looked up on PATH. False with `error` set when it cannot be started.
bool startChild(const std::vector<std::string>& argv, PipeTo pipe, ChildProcess& child, std::string& error);

// Writes or reads all `size` bytes; false when the pipe closed first.
bool writeAll(const ChildProcess& child, const void* data, size_t size);
bool readAll(const ChildProcess& child, void* data, size_t size);

// One write or read on the pipe, as each platform does it: the bytes moved, or 0 or less
// when the pipe closed or failed. writeAll and readAll repeat them.
long writeSome(const ChildProcess& child, const char* data, size_t size);
long readSome(const ChildProcess& child, char* data, size_t size);

// Closes our end, waits for the child and returns its exit status (-1 if it did not exit).
int finishChild(ChildProcess& child);
// Stops the child at once and waits for it.
void killChild(ChildProcess& child);

// How to get ffmpeg on this platform.
extern const char* const kFfmpegHint;
// The message for a missing ffmpeg, naming what it was needed for.
std::string ffmpegMissing(const std::string& purpose);

// --- Virtual clock --------------------------------------------------------------------------
// Deterministic time for the plug-in. POSIX: the executable defines clock_gettime itself, so
// the plug-in's monotonic clock (std::chrono::steady_clock or a direct call) resolves there.
// Windows: the plug-in's import of QueryPerformanceCounter, which its steady clock reads, is
// pointed at the tool. While a VirtualTimeScope is open on a thread, the plug-in's monotonic
// clock reads the scope's time on that thread; every other thread and clock gets the system's
// answer.
class VirtualTimeScope {
public:
    explicit VirtualTimeScope(int64_t nanoseconds);
    ~VirtualTimeScope();
    VirtualTimeScope(const VirtualTimeScope&) = delete;
    VirtualTimeScope& operator=(const VirtualTimeScope&) = delete;

private:
    bool wasActive;
    int64_t previous;
};

// Makes the loaded plug-in `module` (its native handle) read the virtual clock; false when
// that cannot be done, and the plug-in then runs on real time.
bool attachVirtualClock(void* module);

// Virtual time of frame `index` at `fps` frames a second, starting one second after zero
// (a plug-in may take a clock of 0 for "no frame yet").
inline int64_t frameNanoseconds(int64_t index, double fps) {
    constexpr int64_t kClockStart = 1000000000;
    return kClockStart + static_cast<int64_t>(std::llround(static_cast<double>(index) * 1e9 / fps));
}

// --- OpenGL context -------------------------------------------------------------------------
// A headless 4.1 core context: POSIX through EGL with no window and no display server,
// Windows through a hidden window and WGL.
struct GlContext {
    void* display = nullptr;  // EGL display; Windows: the hidden window's device context
    void* context = nullptr;
    void* window = nullptr;   // Windows: the hidden window
    int maxTextureSize = 0;
    int maxViewport[2] = {0, 0};
};

// Creates a context and makes it current on the calling thread; false with `error` set
// when no OpenGL 4.1 core context can be had.
bool createGlContext(GlContext& gl, std::string& error);
void releaseGlContext(GlContext& gl);
// What the tool needs of this platform's OpenGL, for a message when there is no context.
extern const std::string kGlContextHint;
// True when the current context's driver has every one of these GL functions.
bool glHasEntryPoints(std::initializer_list<const char*> names);

}  // namespace vhost
