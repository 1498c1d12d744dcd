// Runs a helper program (ffmpeg) from an argument vector, never through a shell, with one
// pipe to it: its standard input or its standard output.
#pragma once

#include <string>
#include <vector>

namespace vhost {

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

// The message for a missing ffmpeg, naming what it was needed for.
std::string ffmpegMissing(const std::string& purpose);

}  // namespace vhost
