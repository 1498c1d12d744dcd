/*
 * Builds all-or-nothing pipe transfers on the platform's single reads and writes, and words the
 * message for a missing ffmpeg.
 */
#include "tools/volumary-host/render/child_process.h"

namespace vhost {

namespace {

template <typename Byte, typename MoveSome>
bool moveAll(Byte* p, size_t size, MoveSome moveSome) {
    while (size > 0) {
        // One call may move less than asked: if 6 of 10 bytes go, the next asks for 4 at p + 6.
        // After a failure, earlier bytes have already moved.
        const long n = moveSome(p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool writeAll(const ChildProcess& child, const void* data, size_t size) {
    return moveAll(static_cast<const char*>(data), size,
                   [&](const char* p, size_t n) { return writeSome(child, p, n); });
}

bool readAll(const ChildProcess& child, void* data, size_t size) {
    return moveAll(static_cast<char*>(data), size, [&](char* p, size_t n) { return readSome(child, p, n); });
}

std::string ffmpegMissing(const std::string& purpose) {
#ifdef _WIN32
    const char* how = "put ffmpeg.exe in a folder on PATH";
#else
    const char* how = "install it (apt-get install ffmpeg)";
#endif
    return "ffmpeg is needed to " + purpose + " but was not found on PATH; " + how + " or use PNG pictures instead";
}

}  // namespace vhost
