/*
 * Runs a helper program through posix_spawnp with one pipe, kept in the caller's ChildProcess as a
 * pid and a descriptor. startChild fills in both, writeSome or readSome moves bytes on the
 * descriptor, and finishChild or killChild has to end the run: they close the pipe and reap the
 * child, which would otherwise stay a zombie. programOnPath walks PATH itself and starts nothing.
 */
#include "tools/volumary-host/os/os.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace vhost {

const char* const kFfmpegHint = "install it (apt-get install ffmpeg)";

bool programOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With <= an empty last folder still counts, and an empty folder means the current one: for
    // "/bin:" start reaches 5, the size, and "." is tried.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + program;
        struct stat st;
        // access alone would also pass a folder, whose execute bit means it can be searched.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool startChild(const std::vector<std::string>& argv, PipeTo pipe, ChildProcess& child, std::string& error) {
    int fds[2];
    // O_CLOEXEC keeps both original ends out of the child; the copy that dup2 makes on its
    // standard stream is the one that survives exec.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    const bool toChild = pipe == PipeTo::ChildInput;
    const int childEnd = toChild ? fds[0] : fds[1];
    const int ourEnd = toChild ? fds[1] : fds[0];

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, toChild ? STDIN_FILENO : STDOUT_FILENO);
    pid_t pid = -1;
    // The error comes back as the return value, not through errno.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // If this stayed open when it is the write end, readSome would never see the end of the
    // child's output.
    close(childEnd);
    if (rc != 0) {
        close(ourEnd);
        error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    child.pid = pid;
    child.fd = ourEnd;
    return true;
}

long writeSome(const ChildProcess& child, const char* data, size_t size) {
    ssize_t n;
    while ((n = write(child.fd, data, size)) < 0 && errno == EINTR) {
    }
    return static_cast<long>(n);
}

long readSome(const ChildProcess& child, char* data, size_t size) {
    ssize_t n;
    while ((n = read(child.fd, data, size)) < 0 && errno == EINTR) {
    }
    return static_cast<long>(n);
}

// The pipe closes before the wait, because a child that reads its input to the end exits only
// after that. A child ended by a signal gives -1.
int finishChild(ChildProcess& child) {
    if (child.fd >= 0) close(child.fd);
    child.fd = -1;
    int status = 0;
    int result = -1;
    if (child.pid > 0) {
        while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) result = WEXITSTATUS(status);
    }
    child.pid = -1;
    return result;
}

void killChild(ChildProcess& child) {
    if (child.pid > 0) kill(child.pid, SIGKILL);
    finishChild(child);
}
}  // namespace vhost
