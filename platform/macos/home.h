// Where the user's Documents folder is on macOS, apart from the system calls that ask.
#pragma once

#include "platform/platform.h"

#include <string>

namespace platform {

// Documents below $HOME, or below the user database's home when $HOME is unset or empty
// (a host started by launchd with a bare environment). Empty when neither names a folder.
inline std::string documentsBelowHome(const char* environmentHome, const char* userDatabaseHome) {
    for (const char* home : {environmentHome, userDatabaseHome})
        if (home && *home) return joinPath(home, "Documents");
    return std::string();
}

}  // namespace platform
