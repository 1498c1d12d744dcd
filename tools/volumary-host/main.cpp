// volumary-host: a command-line FFGL host for the Volumary plug-in.
#include "tools/volumary-host/commands.h"

#include <cstdio>
#include <cstring>

namespace {

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const vhost::Args&);
};

const Command kCommands[] = {
    {"info", "info [--plugin PATH]  identity and parameters as a host sees them", vhost::runInfo},
#ifndef _WIN32
    {"render", "render [OPTIONS]      pictures or video of the effect (render --help)", vhost::runRender},
#endif
    {"slices", "slices FILE           the slices the effect reads from an Advanced Output file, as JSON", vhost::runSlices},
    {"find-preset", "find-preset [--documents DIR]  the Advanced Output file the effect would read now",
     vhost::runFindPreset},
};

void printUsage(FILE* out) {
    std::fprintf(out, "usage: volumary-host COMMAND [OPTIONS]\n\ncommands:\n");
    for (const Command& c : kCommands) std::fprintf(out, "  %s\n", c.usage);
}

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
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help")) {
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) == 0) return c.run(vhost::Args(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "volumary-host: unknown command '%s'\n\n", argv[1]);
    printUsage(stderr);
    return 2;
}
