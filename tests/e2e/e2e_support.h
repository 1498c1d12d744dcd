// Shared by the end-to-end tests: paths of the built plug-in and tool, running the tool as a
// user would, and one headless GL context per test process.
#pragma once

#include "tools/volumary-host/os/os.h"
#include "tools/volumary-host/host/gl_frame.h"

#include <string>
#include <vector>

namespace e2e {

struct ToolRun {
    int status = -1;     // exit status; -1 when it did not exit normally
    std::string output;  // everything it wrote to stdout
    std::string errors;  // everything it wrote to stderr
};

// Runs volumary-host with `args`; `path` replaces PATH when not null.
ToolRun runTool(const std::vector<std::string>& args, const char* path = nullptr);

// A fresh empty folder under the test's temporary folder.
std::string freshFolder(const std::string& name);
// Names of the entries in `folder`, hidden ones included, sorted.
std::vector<std::string> entries(const std::string& folder);
std::string readBytes(const std::string& path);

// Current on the calling thread for the rest of the process; false when no GL 4.1 is to be had.
bool ensureGl();

extern const char* const kPluginPath;
extern const char* const kSourceDir;

}  // namespace e2e
