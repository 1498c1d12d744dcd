// The commands of volumary-host, one function each. `args` are the words after the command's
// name; the result is the process's exit code. main.cpp lists them with their usage.
#pragma once

#include <string>
#include <vector>

namespace vhost {

using Args = std::vector<std::string>;

// Lists the plug-in's identity and every parameter as a host sees them.
int runInfo(const Args& args);
// Prints the SliceSet the effect makes of an Advanced Output file, as JSON.
int runSlices(const Args& args);
// Runs the discovery of the preset in use once and prints the chosen file and its stamp.
int runFindPreset(const Args& args);

// Renders the plug-in headless to pictures or video (Linux).
int runRender(const Args& args);

// Sets `value` from `--name VALUE` in `args` and leaves it alone when the option is absent;
// false (with a message on stderr) when the option is there without a value.
bool optionValue(const Args& args, const std::string& name, std::string& value);

}  // namespace vhost
