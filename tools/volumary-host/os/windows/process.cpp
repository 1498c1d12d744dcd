#include "platform/utf16.h"
#include "tools/volumary-host/os/os.h"

#include <windows.h>
#include <io.h>
#include <process.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

namespace vhost {

namespace {

// The console's own code page, given back at exit.
UINT gConsoleCodePage = 0;

}  // namespace

// Windows hands main() its arguments in the ANSI code page; the tool works in UTF-8 throughout.
std::vector<std::string> commandLine(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(platform::utf8FromUtf16(wide[i]));
    LocalFree(wide);
    return args;
}

void useUtf8Console() {
    gConsoleCodePage = GetConsoleOutputCP();
    if (gConsoleCodePage == 0 || gConsoleCodePage == CP_UTF8) return;
    SetConsoleOutputCP(CP_UTF8);
    std::atexit([] { SetConsoleOutputCP(gConsoleCodePage); });
}

bool errorsGoToTerminal() { return _isatty(_fileno(stderr)) != 0; }

int processId() { return _getpid(); }

// Windows ends no process for writing to a closed pipe; the write just fails.
void ignoreBrokenPipes() {}

}  // namespace vhost
