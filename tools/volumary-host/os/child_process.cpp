// The parts of a child process that are the same on every platform.
#include "tools/volumary-host/os/os.h"

namespace vhost {

namespace {

// Repeats moveSome, since one call on a pipe may move less than asked: of 100 bytes, 60 moved
// leaves p 60 further on and 40 to go. A result of 0, the closed pipe, fails like a negative one,
// and the bytes moved by then are not reported. A size of 0 succeeds without a call.
template <typename Byte, typename MoveSome>
bool moveAll(Byte* p, size_t size, MoveSome moveSome) {
    while (size > 0) {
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
    return "ffmpeg is needed to " + purpose + " but was not found on PATH; " + kFfmpegHint +
           " or use PNG pictures instead";
}

}  // namespace vhost
