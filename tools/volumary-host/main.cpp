// volumary-host: a command-line FFGL host for the Volumary plug-in.
#include "tools/volumary-host/commands.h"
#include "tools/volumary-host/options.h"
#include "tools/volumary-host/os/os.h"
#include "volumary_version.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

// Ties a command to the function that runs it. The usage listing and the dispatch in runCommand
// walk the same table, so a command without a row there is neither listed nor run.
struct Runner {
    vhost::Command command;
    vhost::Error (*run)(const vhost::Options&);
};

// In the order the tool's usage lists them.
const Runner kRunners[] = {
    {vhost::Command::Info, vhost::runInfo},
    {vhost::Command::Render, vhost::runRender},
    {vhost::Command::Bench, vhost::runBench},
    {vhost::Command::Slices, vhost::runSlices},
    {vhost::Command::FindPreset, vhost::runFindPreset},
};

// The first pass finds the longest synopsis and the second pads the others to that width, so the
// summaries line up. The stream is a parameter because help that was asked for goes to stdout,
// while usage shown after a mistake goes to stderr.
void printUsage(FILE* out) {
    size_t width = 0;
    for (const Runner& r : kRunners) width = std::max(width, vhost::commandSynopsis(r.command).size());
    std::fprintf(out, "usage: volumary-host COMMAND [OPTIONS]\n       volumary-host --version\n\ncommands:\n");
    for (const Runner& r : kRunners)
        std::fprintf(out, "  %-*s  %s\n", static_cast<int>(width), vhost::commandSynopsis(r.command).c_str(),
                     vhost::commandSummary(r.command));
}

// Prints only on failure but returns the exit code either way, so the code a command chose reaches
// main unchanged.
vhost::Exit finish(const vhost::Error& e) {
    if (e.failed()) vhost::report(e.message);
    return e.exit;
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
    vhost::Command command;
    if (!vhost::findCommand(args[1], command)) {
        vhost::report("unknown command '" + args[1] + "'");
        printUsage(stderr);
        return vhost::Exit::Usage;
    }
    vhost::Options options;
    // args[0] is the program and args[1] the command, so options start at the third element. The
    // size check above keeps begin() + 2 within the vector.
    const vhost::Error parsed = vhost::parseOptions(command, vhost::Args(args.begin() + 2, args.end()), options);
    if (parsed.failed()) return finish(parsed);
    if (options.help) {
        std::fputs(vhost::commandUsage(command).c_str(), stdout);
        return vhost::Exit::Ok;
    }
    for (const Runner& r : kRunners)
        if (r.command == command) {
            // An allocation failure that escapes the command ends as an ordinary message and exit
            // code instead of terminating the program.
            try {
                return finish(r.run(options));
            } catch (const std::bad_alloc&) {
                return finish(vhost::Error::failure("ran out of memory; try a smaller --size or fewer --cells"));
            }
        }
    // Reached only when findCommand accepts a command that has no row in kRunners.
    return vhost::Exit::Usage;
}

}  // namespace

void vhost::report(const std::string& message) { std::fprintf(stderr, "volumary-host: %s\n", message.c_str()); }

int main(int argc, char** argv) {
    const std::vector<std::string> args = vhost::commandLine(argc, argv);
    vhost::useUtf8Console();
    return static_cast<int>(runCommand(args));
}
