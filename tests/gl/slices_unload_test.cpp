// The host unloads the plug-in while the slice loader's worker is held inside a read: the
// module de-initialises, waits its 3 s, leaves the worker running, and the library is closed.
// The worker must finish inside a library that is still there.
#include "testing/gl_test_bed.h"
#include "tests/gl/read_hold.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

using PlugMainFn = FFMixed (*)(FFUInt32, FFMixed, FFInstanceID);
using Clock = std::chrono::steady_clock;

constexpr FFUInt32 kTargetParam = 0;      // "Whole Frame|Each Slice"
constexpr FFUInt32 kPresetFileParam = 9;

// Looks for the file's base name in the process's own memory map, so it works however the path was
// spelled: one matching line is enough, whichever segment of the library it describes.
bool libraryMapped(const char* path) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    // strrchr gives null for a path without a slash, and then the whole path is searched for.
    const char* name = std::strrchr(path, '/');
    while (std::getline(maps, line))
        if (line.find(name ? name + 1 : path) != std::string::npos) return true;
    return false;
}

// Takes the kernel's own count of this process's threads, so a worker started inside the library
// counts without any help from it. The label "Threads:" is 8 characters long, which is why the
// number is parsed from offset 8. The result is 0 if the line is not found.
int threadCount() {
    int n = 0;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) n = std::atoi(line.c_str() + 8);
    return n;
}

// A scratch folder as $HOME (the search finds nothing there), restored and removed at the end.
class ScratchHome {
public:
    ScratchHome() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array. If it
        // fails, dir stays empty and the test stops at its first assertion.
        char pattern[] = "/tmp/volumary-unload-XXXXXX";
        if (mkdtemp(pattern)) dir = pattern;
        const char* home = std::getenv("HOME");
        hadHome = home != nullptr;
        // The text is copied before setenv runs, because the pointer from getenv may not survive a
        // change of the variable.
        if (home) saved = home;
        if (!dir.empty()) setenv("HOME", dir.c_str(), 1);
    }
    ~ScratchHome() {
        // An unset HOME and an empty one are different states, hence the separate flag.
        if (hadHome) setenv("HOME", saved.c_str(), 1);
        else unsetenv("HOME");
        if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    std::string dir;

private:
    std::string saved;
    bool hadHome = false;
};

class SliceLoaderUnload : public gltest::GlFixture {};

TEST_F(SliceLoaderUnload, WorkerOutlivesTheUnloadedLibrary) {
    // Declared before the hold, so it is destroyed after it: the folder and HOME outlast the held
    // file.
    ScratchHome home;
    ASSERT_FALSE(home.dir.empty());
    const std::string preset = home.dir + "/slow.xml";
    // The temporary stream is closed at the end of this statement, so the whole preset is on disk
    // before the hold is placed on it.
    std::ofstream(preset)
        << "<ScreenSetup><screens><Screen><layers><Slice><InputRect><v x=\"0\" y=\"0\"/><v x=\"9\" y=\"0\"/>"
           "<v x=\"9\" y=\"9\"/></InputRect></Slice></layers></Screen></screens></ScreenSetup>";
    gltest::ReadHold hold(preset);
    ASSERT_TRUE(hold.armed()) << preset;

    // RTLD_NOW resolves every function symbol here, so a missing one fails the load instead of a
    // later call.
    void* library = dlopen(VOLUMARY_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto plugMain = reinterpret_cast<PlugMainFn>(dlsym(library, "plugMain"));
    ASSERT_NE(plugMain, nullptr);
    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    void* instance = plugMain(ffcode::InstantiateGL, ffPtr(&viewport), nullptr).PointerValue;
    ASSERT_NE(instance, nullptr);

    // A float parameter travels as its bit pattern in the integer member: 1.0f arrives as
    // 0x3F800000, not as 1. memcpy copies the bits without breaking the aliasing rules.
    float eachSlice = 1.0f;
    SetParameterStruct target{kTargetParam, ffUInt(0)};
    std::memcpy(&target.NewParameterValue.UIntValue, &eachSlice, sizeof eachSlice);
    ASSERT_EQ(plugMain(ffcode::SetParameter, ffPtr(&target), instance).UIntValue, FF_SUCCESS);
    SetParameterStruct presetFile{kPresetFileParam, ffPtr(preset.c_str())};
    ASSERT_EQ(plugMain(ffcode::SetParameter, ffPtr(&presetFile), instance).UIntValue, FF_SUCCESS);

    gltest::HostFrame frame(splitInput(gltest::Rgba8{255, 0, 0, 255}, gltest::Rgba8{0, 0, 255, 255}), kWidth, kHeight,
                            host.fbo);
    // The baseline is taken after the instance exists and just before the frame that starts the
    // worker, so threads already running are not mistaken for it.
    const int threadsBefore = threadCount();
    ASSERT_EQ(plugMain(ffcode::ProcessOpenGL, ffPtr(&frame.record), instance).UIntValue, FF_SUCCESS);

    // On a timeout the hold is released first, so that de-initialising does not wait for a blocked
    // read.
    if (!hold.waitEntered(std::chrono::seconds(3))) {
        hold.release();
        plugMain(ffcode::DeinstantiateGL, ffUInt(0), instance);
        plugMain(ffcode::Deinitialise, ffUInt(0), nullptr);
        FAIL() << "an \"Each Slice\" frame did not start the slice loader";
    }

    // The host lets go: instance, module, library.
    EXPECT_EQ(plugMain(ffcode::DeinstantiateGL, ffUInt(0), instance).UIntValue, FF_SUCCESS);
    auto t0 = Clock::now();
    EXPECT_EQ(plugMain(ffcode::Deinitialise, ffUInt(0), nullptr).UIntValue, FF_SUCCESS);
    // The bound is 100 ms under the 3 s wait. A much quicker return would mean that the module did
    // not wait for its worker.
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(2900)) << "the worker was still reading";
    // dlclose only gives up this handle's reference. The map is checked straight afterwards, while
    // the worker still has library code to return to.
    EXPECT_EQ(dlclose(library), 0);
    EXPECT_TRUE(libraryMapped(VOLUMARY_PLUGIN_PATH));

    // The worker reads on, parses and ends, all in the library's code.
    hold.release();
    EXPECT_TRUE(hold.waitLeft(std::chrono::seconds(5))) << "the held read did not return";
    // The end of a thread is not signalled to the test, so the count is polled every 10 ms until
    // it is back at the baseline or 5 s have passed.
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (threadCount() >= threadsBefore + 1 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(threadCount(), threadsBefore);
}

}  // namespace
