// What both sides of the file helpers share: the bounded read of an open file and the
// extension filter of a listing. Internal to the platform layer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace fx {

constexpr size_t kMaxListedFiles = 2000;

// Reads `file` to its end in 64 KiB chunks into `out`. A `knownSize` above `limit` fails before
// reading anything (the loader retries every second); -1 means the size is not known.
bool readOpenFile(std::FILE* file, int64_t knownSize, std::string& out, size_t limit);

// `extension` with its ASCII letters lowered, as `hasExtension` wants it.
std::string lowerAsciiExtension(const std::string& extension);
// Whether `name` ends with the lowered extension, ASCII case ignored; an empty one always matches.
bool hasExtension(const std::string& name, const std::string& loweredExtension);

}  // namespace fx
