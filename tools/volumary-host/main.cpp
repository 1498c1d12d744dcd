// volumary-host: a command-line FFGL host for the Volumary plug-in.
#include "platform/utf16.h"
#include "tools/volumary-host/commands.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const vhost::Args&);
};

const Command kCommands[] = {
    {"info", "info [--plugin PATH]  identity and parameters as a host sees them", vhost::runInfo},
    {"render", "render [OPTIONS]      pictures or video of the effect (render --help)", vhost::runRender},
    {"slices", "slices FILE           the slices the effect reads from an Advanced Output file, as JSON", vhost::runSlices},
    {"find-preset", "find-preset [--documents DIR]  the Advanced Output file the effect would read now",
     vhost::runFindPreset},
};

void printUsage(FILE* out) {
    std::fprintf(out, "usage: volumary-host COMMAND [OPTIONS]\n\ncommands:\n");
    for (const Command& c : kCommands) std::fprintf(out, "  %s\n", c.usage);
}

#ifdef _WIN32
// Windows hands main() its arguments in the ANSI code page; the tool works in UTF-8 throughout.
std::vector<std::string> arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(fx::utf8FromUtf16(wide[i]));
    LocalFree(wide);
    return args;
}

// The console shows the tool's UTF-8 output as such; the user's code page comes back at exit.
UINT gConsoleCodePage = 0;

void useUtf8Console() {
    gConsoleCodePage = GetConsoleOutputCP();
    if (gConsoleCodePage == 0 || gConsoleCodePage == CP_UTF8) return;
    SetConsoleOutputCP(CP_UTF8);
    std::atexit([] { SetConsoleOutputCP(gConsoleCodePage); });
}
#else
std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }
void useUtf8Console() {}
#endif

}  // namespace

bool vhost::optionValue(const Args& args, const std::string& name, std::string& value) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != name) continue;
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "volumary-host: %s needs a value\n", name.c_str());
            return false;
        }
        value = args[i + 1];
    }
    return true;
}

int main(int argc, char** argv) {
    const std::vector<std::string> args = arguments(argc, argv);
    useUtf8Console();
    if (args.size() < 2 || args[1] == "--help" || args[1] == "-h" || args[1] == "help") {
        printUsage(args.size() < 2 ? stderr : stdout);
        return args.size() < 2 ? 2 : 0;
    }
    for (const Command& c : kCommands) {
        if (args[1] == c.name) return c.run(vhost::Args(args.begin() + 2, args.end()));
    }
    std::fprintf(stderr, "volumary-host: unknown command '%s'\n\n", args[1].c_str());
    printUsage(stderr);
    return 2;
}
