// Child processes on Windows: CreateProcessW with one anonymous pipe, the command line quoted
// so that the child's C runtime splits it back into exactly the given arguments.
#include "tools/volumary-host/os/os.h"

#include "platform/utf16.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace vhost {

namespace {

// The program's full path: PATH (and the usual Windows folders), ".exe" added when it has none.
std::wstring findProgram(const std::string& program) {
    // When the buffer is too small, SearchPathW returns the size it needs, which is MAX_PATH or
    // more; such a path counts as not found.
    wchar_t found[MAX_PATH];
    const DWORD n = SearchPathW(nullptr, platform::utf16FromUtf8(program).c_str(), L".exe", MAX_PATH, found, nullptr);
    return n > 0 && n < MAX_PATH ? std::wstring(found, n) : std::wstring();
}

// Quoting as the Microsoft C runtime reads it: backslashes are literal except before a quote.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
    // An empty argument must be quoted too, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    // Backslashes are held back until the next character shows what they mean. Before a quote they
    // are doubled and one more escapes the quote: one backslash and a quote become three
    // backslashes and a quote. Before anything else they go out unchanged.
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::string systemError(const std::string& what) {
    return what + " (error " + std::to_string(GetLastError()) + ")";
}

}  // namespace

const char* const kFfmpegHint = "put ffmpeg.exe in a folder on PATH";

bool programOnPath(const std::string& program) { return !findProgram(program).empty(); }

// Finds the program first, so a missing one fails before any handle exists. On success `child`
// owns the process handle and the descriptor until finishChild or killChild releases them.
bool startChild(const std::vector<std::string>& argv, PipeTo pipe, ChildProcess& child, std::string& error) {
    const std::wstring program = argv.empty() ? std::wstring() : findProgram(argv[0]);
    if (program.empty()) {
        error = "cannot start " + (argv.empty() ? std::string("a program") : argv[0]) + ": not found on PATH";
        return false;
    }
    std::wstring line;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i) line += L' ';
        appendQuoted(line, platform::utf16FromUtf8(argv[i]));
    }

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        error = systemError("cannot make a pipe");
        return false;
    }
    const bool toChild = pipe == PipeTo::ChildInput;
    HANDLE childEnd = toChild ? readEnd : writeEnd;
    HANDLE ourEnd = toChild ? writeEnd : readEnd;
    // Both ends were created inheritable. If the child also got our end, it would hold the write
    // end of its own input open and never see that input finish.
    SetHandleInformation(ourEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    // This flag makes all three handles count, so the two streams without the pipe are given the
    // tool's own.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = toChild ? childEnd : GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = toChild ? GetStdHandle(STD_OUTPUT_HANDLE) : childEnd;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // The command line has to be a writable buffer, because CreateProcessW may change it. The TRUE
    // lets the child inherit the pipe end.
    const BOOL started = CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &si, &pi);
    // With the child's write end still open here, reading would never reach the end of its output.
    CloseHandle(childEnd);
    if (!started) {
        error = systemError("cannot start " + argv[0]);
        CloseHandle(ourEnd);
        return false;
    }
    CloseHandle(pi.hThread);
    child.pid = static_cast<int>(pi.dwProcessId);
    child.process = pi.hProcess;
    // The descriptor takes over ourEnd, and _close later closes both. Without _O_BINARY the C
    // runtime would translate line ends and damage binary data.
    child.fd = _open_osfhandle(reinterpret_cast<intptr_t>(ourEnd), (toChild ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    if (child.fd < 0) {
        // No descriptor took the handle over, so it is closed by hand; killChild then finds fd at
        // -1 and deals with the process alone.
        CloseHandle(ourEnd);
        killChild(child);
        error = "cannot use the pipe to " + argv[0];
        return false;
    }
    return true;
}

// The C runtime moves at most an unsigned int's worth in one call.
constexpr size_t kLargestCall = size_t{1} << 30;

// A larger size is cut to 1 GiB, whose count also fits the int that _write returns; writeAll asks
// again for the rest.
long writeSome(const ChildProcess& child, const char* data, size_t size) {
    return _write(child.fd, data, static_cast<unsigned>(size < kLargestCall ? size : kLargestCall));
}

long readSome(const ChildProcess& child, char* data, size_t size) {
    return _read(child.fd, data, static_cast<unsigned>(size < kLargestCall ? size : kLargestCall));
}

// Our end closes first, so a child waiting for the end of its input can exit; the wait has no time
// limit. Clearing the members makes a second call return -1 and do nothing else.
int finishChild(ChildProcess& child) {
    if (child.fd >= 0) _close(child.fd);
    child.fd = -1;
    int result = -1;
    if (child.process) {
        HANDLE process = static_cast<HANDLE>(child.process);
        DWORD code = 0;
        if (WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code))
            result = static_cast<int>(code);
        CloseHandle(process);
    }
    child.process = nullptr;
    child.pid = -1;
    return result;
}

// The exit code 1 set here is dropped. finishChild still has to run, to wait for the process and
// release its handle.
void killChild(ChildProcess& child) {
    if (child.process) TerminateProcess(static_cast<HANDLE>(child.process), 1);
    finishChild(child);
}

}  // namespace vhost
