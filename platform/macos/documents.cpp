// The Documents folder on macOS.
#include "platform/macos/home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

namespace {

std::string userDatabaseHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no figure to suggest, hence the fixed size.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return std::string();
    // pw_dir points into `buffer`, so it is copied into the returned string before the buffer
    // goes.
    return found->pw_dir;
}

}  // namespace

std::string documentsFolder() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset.
    if (home && *home) return documentsBelowHome(home, nullptr);
    return documentsBelowHome(nullptr, userDatabaseHome().c_str());
}

}  // namespace platform
