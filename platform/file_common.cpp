/*
 * Collects an open file into a string under a byte limit, through a callback that does the actual
 * reading, and compares the ends of file names with an extension lowered beforehand.
 */
#include "platform/file_common.h"

#include "platform/ascii.h"

namespace platform {

namespace {
constexpr size_t kReadChunk = 64 * 1024;
}  // namespace

ReadStatus readOpenFile(const std::function<int64_t(char*, size_t)>& readChunk, int64_t knownSize,
                        std::string& out, size_t limit) {
    out.clear();
    if (knownSize >= 0) {
        if (static_cast<uint64_t>(knownSize) > limit) return ReadStatus::TooLarge;
        // One chunk more than the size, so that reading the end needs no second buffer.
        out.reserve(static_cast<size_t>(knownSize) + kReadChunk);
    }
    for (;;) {
        const size_t used = out.size();
        out.resize(used + kReadChunk);
        const int64_t got = readChunk(&out[used], kReadChunk);
        if (got < 0) {
            out = std::string();
            return ReadStatus::ReadFailed;
        }
        // Cuts the chunk back to the bytes delivered. A short read does not end the loop; only a
        // read of 0 does.
        out.resize(used + static_cast<size_t>(got));
        // Checked again after each chunk, as the size may be unknown or the file may have grown.
        if (out.size() > limit) {
            out = std::string();
            return ReadStatus::TooLarge;
        }
        if (got == 0) return ReadStatus::Ok;
    }
}

std::string lowerAsciiExtension(const std::string& extension) {
    std::string lowered = extension;
    lowerAsciiInPlace(lowered);
    return lowered;
}

bool hasExtension(const std::string& name, const std::string& loweredExtension) {
    if (name.size() < loweredExtension.size()) return false;
    // Cannot wrap below zero, thanks to the length test above.
    size_t offset = name.size() - loweredExtension.size();
    for (size_t i = 0; i < loweredExtension.size(); ++i)
        if (lowerAscii(name[offset + i]) != loweredExtension[i]) return false;
    return true;
}

}  // namespace platform
