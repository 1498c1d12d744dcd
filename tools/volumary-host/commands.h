// The commands of volumary-host, one function each. `args` are the words after the command's
// name; the result is the process's exit status. main.cpp lists them with their usage.
#pragma once

#include <string>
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

// One line on stderr, "volumary-host: MESSAGE".
void report(const std::string& message);
// Reports `message` and hands back `status`, for `return fail(...)`.
Exit fail(const std::string& message, Exit status = Exit::Failure);
// "usage: volumary-host COMMAND ARGUMENTS" for `command` on stderr; Exit::Usage.
Exit usage(const std::string& command);

// Lists the plug-in's identity and every parameter as a host sees them.
Exit runInfo(const Args& args);
// Prints the SliceSet the effect makes of an Advanced Output file, as JSON.
Exit runSlices(const Args& args);
// Runs the discovery of the preset in use once and prints the chosen file and its stamp.
Exit runFindPreset(const Args& args);

// Renders the plug-in headless to pictures or video.
Exit runRender(const Args& args);

// Sets `value` from `--name VALUE` in `args` and leaves it alone when the option is absent;
// false (with a message on stderr) when the option is there without a value.
bool optionValue(const Args& args, const std::string& name, std::string& value);

}  // namespace vhost
