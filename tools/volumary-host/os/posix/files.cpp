/*
 * Gives the POSIX path separator, the one font file tried and the package to install.
 */
#include "tools/volumary-host/os/os.h"

namespace vhost {

bool isPathSeparator(char c) { return c == '/'; }

const char* const kFontHint = "install fonts-dejavu-core";

std::vector<std::string> fontCandidates() { return {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}; }

}  // namespace vhost
