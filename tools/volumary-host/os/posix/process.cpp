#include "tools/volumary-host/os/os.h"

#include <signal.h>
#include <unistd.h>

namespace vhost {

std::vector<std::string> commandLine(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

// A POSIX terminal takes the bytes as they come.
void useUtf8Console() {}

bool errorsGoToTerminal() { return isatty(STDERR_FILENO) != 0; }

int processId() { return static_cast<int>(getpid()); }

void ignoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

}  // namespace vhost
