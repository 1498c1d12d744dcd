/*
 * Runs the built tool as a separate process for the end-to-end tests and gathers what it leaves
 * behind. A run starts in an emptied folder, sends the child's stdout and stderr to two files
 * there, waits for it to end, then reads both back into a ToolRun. The folders sit under one root
 * named after the process id, which a global gtest environment removes at the end. The GL context
 * is made on first request and then shared.
 */
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace fs = std::filesystem;

namespace e2e {
namespace {

fs::path processFolder() {
    // Per process: ctest may run the tests side by side.
    return fs::path(::testing::TempDir()) / ("volumary-e2e-" + std::to_string(getpid()));
}

// Removes this process's temporary folders once every test has run.
class TemporaryFolders : public ::testing::Environment {
public:
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(processFolder(), ec);
    }
};
const ::testing::Environment* const kTemporaryFolders = ::testing::AddGlobalTestEnvironment(new TemporaryFolders);

}  // namespace

const char* const kPluginPath = VOLUMARY_PLUGIN_PATH;
const char* const kSourceDir = VOLUMARY_SOURCE_DIR;

ToolRun runTool(const std::vector<std::string>& args, const char* path) {
    const std::string folder = freshFolder("streams");
    const std::string outputFile = folder + "/stdout.txt";
    const std::string errorsFile = folder + "/stderr.txt";
    std::vector<std::string> argv = {VOLUMARY_HOST_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // These pointers reach into the strings of argv, so argv must not grow or change until the
    // spawn is done; the closing null ends the list.
    for (std::string& a : argv) cargv.push_back(&a[0]);
    cargv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!path || std::string(*e).rfind("PATH=", 0) != 0) env.push_back(*e);
    if (path) env.push_back(std::string("PATH=") + path);
    std::vector<char*> cenv;
    for (std::string& e : env) cenv.push_back(&e[0]);
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    ToolRun run;
    // posix_spawn takes cargv[0] as a path and does not search PATH, so a replaced PATH affects
    // only the child. A failed spawn or a death by signal leaves status at -1.
    if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.output = readBytes(outputFile);
    run.errors = readBytes(errorsFile);
    return run;
}

std::string freshFolder(const std::string& name) {
    const fs::path folder = processFolder() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec given, a folder that cannot be opened yields an empty list instead of an exception.
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ensureGl() {
    static vhost::GlContext gl;
    // Tried once: a failure is remembered too, and later calls return it without another attempt.
    static bool ok = [] {
        std::string error;
        return vhost::createGlContext(gl, error);
    }();
    return ok;
}

}  // namespace e2e
