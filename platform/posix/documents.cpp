// The Documents folder on Linux: $HOME/Documents. macOS has its own, in macos/.
#include "platform/platform.h"

#include <cstdlib>

namespace platform {

std::string documentsFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    return joinPath(home, "Documents");
}

}  // namespace platform
