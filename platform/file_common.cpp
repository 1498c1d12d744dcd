#include "platform/file_common.h"

#include "platform/ascii.h"

namespace fx {

namespace {
constexpr size_t kReadChunk = 64 * 1024;
}  // namespace

bool readOpenFile(std::FILE* file, int64_t knownSize, std::string& out, size_t limit) {
    out.clear();
    if (knownSize >= 0) {
        if (static_cast<uint64_t>(knownSize) > limit) return false;
        out.reserve(static_cast<size_t>(knownSize) + kReadChunk);
    }
    for (;;) {
        size_t used = out.size();
        out.resize(used + kReadChunk);
        size_t got = std::fread(&out[used], 1, kReadChunk, file);
        out.resize(used + got);
        if (out.size() > limit) {
            out.clear();
            return false;
        }
        if (got < kReadChunk) break;
    }
    if (std::ferror(file)) {
        out.clear();
        return false;
    }
    return true;
}

std::string lowerAsciiExtension(const std::string& extension) {
    std::string lowered = extension;
    lowerAsciiInPlace(lowered);
    return lowered;
}

bool hasExtension(const std::string& name, const std::string& loweredExtension) {
    if (name.size() < loweredExtension.size()) return false;
    size_t offset = name.size() - loweredExtension.size();
    for (size_t i = 0; i < loweredExtension.size(); ++i)
        if (lowerAscii(name[offset + i]) != loweredExtension[i]) return false;
    return true;
}

}  // namespace fx
