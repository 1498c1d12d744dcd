// What both sides of the file helpers share: the bounded read of an open file and the
// extension filter of a listing. Internal to the platform layer.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Reads an open file to its end in 64 KiB chunks into `out`; `readChunk` returns the bytes it
// put at its pointer (0 at the end) or -1 on an error. A `knownSize` above `limit` fails
// before anything is read; -1 means the size is not known.
ReadStatus readOpenFile(const std::function<int64_t(char*, size_t)>& readChunk, int64_t knownSize,
                        std::string& out, size_t limit);

// `extension` with its ASCII letters lowered, as `hasExtension` wants it.
std::string lowerAsciiExtension(const std::string& extension);
// Whether `name` ends with the lowered extension, ASCII case ignored; an empty one always matches.
bool hasExtension(const std::string& name, const std::string& loweredExtension);

}  // namespace platform
