// The commands of volumary-host, one function each, and how they end. main.cpp parses each
// command's options from the option table (options.h) and runs the command on them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vhost {

using Args = std::vector<std::string>;

// How a command ends, as the process's exit status.
enum class Exit : int {
    Ok = 0,
    Failure = 1,        // the work could not be done
    Usage = 2,          // the command line asks for something the tool does not do
    Interrupted = 130,  // stopped by Ctrl+C or a termination request, as shells count SIGINT
};

// Why a command stops: the kind of trouble, which is the exit status, and one line that says
// what is wrong. The kind is named where the trouble is found, never at the exit.
struct Error {
    Exit exit = Exit::Ok;  // Ok: no trouble
    std::string message;

    bool failed() const { return exit != Exit::Ok; }

    static Error none() { return {}; }
    static Error usage(std::string m) { return {Exit::Usage, std::move(m)}; }
    static Error failure(std::string m) { return {Exit::Failure, std::move(m)}; }
    static Error interrupted(std::string m) { return {Exit::Interrupted, std::move(m)}; }
};

// One line on stderr, "volumary-host: MESSAGE".
void report(const std::string& message);

struct Options;

// Lists the plug-in's identity and every parameter as a host sees them.
Error runInfo(const Options& options);
// Renders the plug-in headless to pictures or video.
Error runRender(const Options& options);
// Prints the SliceSet the effect makes of an Advanced Output file, as JSON.
Error runSlices(const Options& options);
// Runs the discovery of the preset in use once and prints the chosen file and when it was modified.
Error runFindPreset(const Options& options);
// Times the plug-in on the GPU and the wall clock, case by case.
Error runBench(const Options& options);

}  // namespace vhost
