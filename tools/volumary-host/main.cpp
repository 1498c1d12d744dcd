// volumary-host: a command-line FFGL host for the Volumary plug-in.
#include "tools/volumary-host/commands.h"
#include "tools/volumary-host/os/os.h"
#include "volumary_version.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Command {
    const char* name;
    const char* arguments;
    const char* summary;
    vhost::Exit (*run)(const vhost::Args&);
};

const Command kCommands[] = {
    {"info", "[--plugin PATH]", "identity and parameters as a host sees them", vhost::runInfo},
    {"render", "[OPTIONS]", "pictures or video of the effect (render --help)", vhost::runRender},
    {"slices", "FILE", "the slices the effect reads from an Advanced Output file, as JSON", vhost::runSlices},
    {"find-preset", "[--documents DIR]", "the Advanced Output file the effect would read now", vhost::runFindPreset},
};

std::string synopsis(const Command& c) { return std::string(c.name) + " " + c.arguments; }

void printUsage(FILE* out) {
    size_t width = 0;
    for (const Command& c : kCommands) width = std::max(width, synopsis(c).size());
    std::fprintf(out, "usage: volumary-host COMMAND [OPTIONS]\n       volumary-host --version\n\ncommands:\n");
    for (const Command& c : kCommands)
        std::fprintf(out, "  %-*s  %s\n", static_cast<int>(width), synopsis(c).c_str(), c.summary);
}

vhost::Exit runCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        printUsage(stderr);
        return vhost::Exit::Usage;
    }
    if (args[1] == "--help" || args[1] == "-h" || args[1] == "help") {
        printUsage(stdout);
        return vhost::Exit::Ok;
    }
    if (args[1] == "--version") {
        std::printf("volumary-host %s\n", VOLUMARY_VERSION);
        return vhost::Exit::Ok;
    }
    for (const Command& c : kCommands) {
        if (args[1] == c.name) return c.run(vhost::Args(args.begin() + 2, args.end()));
    }
    vhost::report("unknown command '" + args[1] + "'\n");
    printUsage(stderr);
    return vhost::Exit::Usage;
}

}  // namespace

void vhost::report(const std::string& message) { std::fprintf(stderr, "volumary-host: %s\n", message.c_str()); }

vhost::Exit vhost::fail(const std::string& message, Exit status) {
    report(message);
    return status;
}

vhost::Exit vhost::usage(const std::string& command) {
    for (const Command& c : kCommands)
        if (command == c.name) std::fprintf(stderr, "usage: volumary-host %s\n", synopsis(c).c_str());
    return Exit::Usage;
}

bool vhost::optionValue(const Args& args, const std::string& name, std::string& value) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != name) continue;
        if (i + 1 >= args.size()) {
            report(name + " needs a value");
            return false;
        }
        value = args[i + 1];
    }
    return true;
}

int main(int argc, char** argv) {
    const std::vector<std::string> args = vhost::commandLine(argc, argv);
    vhost::useUtf8Console();
    return static_cast<int>(runCommand(args));
}
