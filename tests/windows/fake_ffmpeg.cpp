// Stands in for ffmpeg under wine, where no Windows ffmpeg is installed. It writes to the file
// named by its last argument: its arguments as it received them, one a line, a blank line, then
// every byte of its standard input; and exits 0. The e2e script checks that the tool's frames
// and arguments came through the pipe and the command line whole.
#include "platform/utf16.h"

#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

int main() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args || count < 2) return 2;
    FILE* out = _wfopen(args[count - 1], L"wb");
    if (!out) return 3;
    for (int i = 1; i < count; ++i) std::fprintf(out, "%s\n", platform::utf8FromUtf16(args[i]).c_str());
    std::fputc('\n', out);
    _setmode(_fileno(stdin), _O_BINARY);
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) std::fwrite(buffer, 1, n, out);
    std::fclose(out);
    LocalFree(args);
    return 0;
}
