#include "tools/volumary-host/os/os.h"

#include <cstdlib>

namespace vhost {

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

namespace {

// DejaVu Sans Bold when installed (the same lettering as on Linux), else Windows' own bold faces.
constexpr const char* kFontFiles[] = {"DejaVuSans-Bold.ttf", "arialbd.ttf", "segoeuib.ttf", "tahomabd.ttf"};

}  // namespace

const char* const kFontHint = "install DejaVu Sans Bold or Arial";

std::vector<std::string> fontCandidates() {
    std::vector<std::string> paths;
    for (const char* variable : {"LOCALAPPDATA", "WINDIR"}) {
        const char* root = std::getenv(variable);
        if (!root || !*root) continue;
        const std::string folder = std::string(root) + (std::string(variable) == "WINDIR" ? "\\Fonts\\"
                                                                                          : "\\Microsoft\\Windows\\Fonts\\");
        for (const char* file : kFontFiles) paths.push_back(folder + file);
    }
    return paths;
}

}  // namespace vhost
