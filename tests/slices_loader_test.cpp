// The SliceLoader with its real worker thread against real files. Each test has a loader of
// its own whose discovery searches a temporary Documents tree.
#include "slices/slice_loader.h"
#include "slices_test_util.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <dirent.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using namespace slicetest;
using Clock = std::chrono::steady_clock;

constexpr time_t kT0 = 1700000000;
const std::string kPrefs = "Resolume Arena/Preferences/AdvancedOutput.xml";

#ifndef _WIN32
std::vector<std::string> threadIds() {
    std::vector<std::string> ids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') ids.push_back(e->d_name);
        closedir(d);
    }
    return ids;
}

int threadCount() { return static_cast<int>(threadIds().size()); }
#endif

std::string onePreset(const std::string& sliceName, float x = 0) { return preset(screen(slice(sliceName, x, 0, 100, 50))); }

// Holds the loader's reads of one file inside the read for as long as a test wants.
class ReadGate {
public:
    explicit ReadGate(std::string path_) : path(std::move(path_)) {}

    // Called by the worker before it reads `file`.
    void pass(const std::string& file) {
        if (file != path) return;
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return opened; });
    }
    bool waitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return entered; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex);
        opened = true;
        changed.notify_all();
    }

    const std::string path;

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, opened = false;
};

class Loader : public ::testing::Test {
protected:
    TempDir docs;
    std::atomic<int> scans{0};
    std::atomic<int> reads{0};
    ReadGate gate{docs.path("slow.xml")};
    fx::SliceLoader loader{[this](fx::PresetCache& cache) {
                               ++scans;
                               return fx::findPresetFileIn(docs.root, cache);
                           },
                           [this](const std::string& path, fx::SliceSet& out) {
                               ++reads;
                               gate.pass(path);
                               return fx::readPresetFile(path, out);
                           }};

    uint32_t generation() { return loader.snapshot()->generation; }
    std::string firstName() {
        auto set = loader.snapshot();
        return set->slices.empty() ? "" : set->slices[0].name;
    }
    bool waitGeneration(uint32_t g) {
        return waitFor([&] { return generation() == g; });
    }
    // Returns once a scan that started after this call has completed (the next one has begun).
    void waitTwoScans() {
        const int seen = scans.load();
        ASSERT_TRUE(waitFor([&] { return scans.load() >= seen + 2; }, 30.0));
    }
};

TEST_F(Loader, BeforeStartAndShutdownWithoutStart) {
    auto set = loader.snapshot();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->generation, 0u);
    EXPECT_TRUE(set->slices.empty());
    loader.shutdown();
    EXPECT_EQ(loader.snapshot(), set);
    EXPECT_EQ(scans.load(), 0);
}

TEST_F(Loader, PublishesChangesOnly) {
    docs.write(kPrefs, onePreset("A"), kT0);
    loader.start();
    ASSERT_TRUE(waitGeneration(2));
    auto first = loader.snapshot();
    EXPECT_EQ(first->sourcePath, docs.path(kPrefs));
    EXPECT_EQ(firstName(), "A");

    // Saved again without a change: read once more, same generation, same set.
    docs.write(kPrefs, onePreset("A"), kT0 + 1);
    waitTwoScans();
    EXPECT_EQ(loader.snapshot(), first);

    // A slice moved: the next generation, within about a second.
    docs.write(kPrefs, onePreset("A", 10), kT0 + 2);
    ASSERT_TRUE(waitGeneration(3));
    EXPECT_EQ(loader.snapshot()->slices[0].outline[0], 10.0f);
    EXPECT_EQ(first->slices[0].outline[0], 0.0f);  // a held set never changes

    // Deleted: an empty set replaces it.
    ASSERT_TRUE(fs::remove(fs::u8path(docs.path(kPrefs))));
    ASSERT_TRUE(waitGeneration(4));
    EXPECT_TRUE(loader.snapshot()->slices.empty());
    EXPECT_TRUE(loader.snapshot()->sourcePath.empty());
}

// The render thread's refresh: the published set, a change reported once, and a set let go
// there is freed later by the worker, never by the frame that let it go.
TEST_F(Loader, RefreshHandsOverAndTheWorkerFreesWhatWasLetGo) {
    std::shared_ptr<const fx::SliceSet> held;
    EXPECT_TRUE(loader.refresh(held));
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(loader.refresh(held));

    docs.write(kPrefs, onePreset("A"), kT0);
    loader.start();
    ASSERT_TRUE(waitGeneration(2));
    const std::weak_ptr<const fx::SliceSet> empty = held;
    EXPECT_TRUE(loader.refresh(held));
    EXPECT_EQ(held, loader.snapshot());
    EXPECT_FALSE(loader.refresh(held));
    EXPECT_FALSE(empty.expired());

    docs.write(kPrefs, onePreset("B"), kT0 + 1);
    ASSERT_TRUE(waitGeneration(3));
    const std::weak_ptr<const fx::SliceSet> a = held;
    EXPECT_TRUE(loader.refresh(held));
    EXPECT_EQ(held->slices[0].name, "B");
    EXPECT_FALSE(a.expired());  // let go by the render thread, still owned by the loader
    waitTwoScans();
    EXPECT_TRUE(a.expired());
    EXPECT_TRUE(empty.expired());
}

TEST_F(Loader, FailedReadKeepsTheSetAndReloadRereads) {
    docs.write(kPrefs, onePreset("A"), kT0);
    loader.start();
    ASSERT_TRUE(waitGeneration(2));

    // Half written, or not a preset at all: the old set stays until the file reads well.
    docs.write(kPrefs, "<XmlState><screens>", kT0 + 1);
    waitTwoScans();
    EXPECT_EQ(generation(), 2u);
    // Caught while the host writes it: the slices read so far are not published.
    const std::string whole = preset(screen(slice("Cut", 0, 0, 10, 10) + slice("Off", 0, 0, 10, 10)));
    docs.write(kPrefs, whole.substr(0, whole.find("Off")), kT0 + 1);
    waitTwoScans();
    EXPECT_EQ(generation(), 2u);
    EXPECT_EQ(firstName(), "A");
    std::string big = docs.write(kPrefs, "", 0);
    resizeFile(big, fx::kMaxPresetBytes + 1);
    docs.touch(kPrefs, kT0 + 2);
    waitTwoScans();
    EXPECT_EQ(generation(), 2u);
    EXPECT_EQ(firstName(), "A");
    docs.write(kPrefs, onePreset("B"), kT0 + 3);
    ASSERT_TRUE(waitGeneration(3));
    EXPECT_EQ(firstName(), "B");

    // Saved again within the same second: the new version is seen all the same.
    docs.write(kPrefs, onePreset("Cc"), kT0 + 3);
    ASSERT_TRUE(waitGeneration(4));
    EXPECT_EQ(firstName(), "Cc");

    // A reload with nothing changed publishes nothing.
    loader.requestReload();
    waitTwoScans();
    EXPECT_EQ(generation(), 4u);
}

TEST_F(Loader, PresetOverride) {
    docs.write(kPrefs, onePreset("Searched"), kT0);
    std::string other = docs.write("elsewhere/mine.xml", onePreset("Mine"), kT0);
    loader.start();
    ASSERT_TRUE(waitGeneration(2));

    const uint64_t changes = loader.presetPathChanges();
    EXPECT_EQ(loader.setPresetPath(other), changes + 1);
    EXPECT_EQ(loader.setPresetPath(other), changes + 1);  // the same path is no change
    EXPECT_EQ(loader.presetPathChanges(), changes + 1);
    ASSERT_TRUE(waitGeneration(3));
    EXPECT_EQ(firstName(), "Mine");
    EXPECT_EQ(loader.snapshot()->sourcePath, other);

    loader.setPresetPath(docs.path("missing.xml"));
    ASSERT_TRUE(waitGeneration(4));
    EXPECT_TRUE(loader.snapshot()->slices.empty());

    loader.setPresetPath("");
    ASSERT_TRUE(waitGeneration(5));
    EXPECT_EQ(firstName(), "Searched");
}

// A file that fails is read once for each stamp it has, not on every scan; a forced scan
// reads it again.
TEST_F(Loader, FailedFileIsReadAgainOnlyWhenItsStampChanges) {
    docs.write(kPrefs, std::string(1 << 20, 'x'), kT0);
    loader.start();
    waitTwoScans();
    waitTwoScans();
    EXPECT_EQ(reads.load(), 1);
    EXPECT_EQ(generation(), 0u);

    docs.touch(kPrefs, kT0 + 1);
    ASSERT_TRUE(waitFor([&] { return reads.load() == 2; }));
    waitTwoScans();
    EXPECT_EQ(reads.load(), 2);

    loader.requestReload();
    ASSERT_TRUE(waitFor([&] { return reads.load() == 3; }));
    waitTwoScans();  // the read is over: Windows renames nothing over an open file
    docs.write(kPrefs, onePreset("Good"), kT0 + 1);
    ASSERT_TRUE(waitGeneration(2));
    EXPECT_EQ(firstName(), "Good");
}

#ifndef _WIN32
// Thread counts and named pipes: POSIX only.
TEST_F(Loader, ShutdownWhileSleepingAndRestart) {
    const int before = threadCount();
    docs.write(kPrefs, onePreset("A"), kT0);
    loader.start();
    loader.start();  // started once only
    ASSERT_TRUE(waitGeneration(2));
    EXPECT_EQ(threadCount(), before + 1);

    auto t0 = Clock::now();
    loader.shutdown();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
    // Joined; the kernel's record of the thread can outlive the join for a moment, the longer
    // as the worker runs only on idle cores.
    EXPECT_TRUE(waitFor([&] { return threadCount() == before; }));

    // What was loaded survives; a new start watches on from there.
    EXPECT_EQ(generation(), 2u);
    loader.start();
    waitTwoScans();
    EXPECT_EQ(generation(), 2u);
    docs.write(kPrefs, onePreset("B"), kT0 + 1);
    ASSERT_TRUE(waitGeneration(3));
    loader.shutdown();
    EXPECT_TRUE(waitFor([&] { return threadCount() == before; }));
}

#ifdef __linux__
// The worker parses beside the host's frames: it gets a core only when no other thread wants it.
TEST_F(Loader, WorkerRunsOnlyOnIdleCores) {
    const std::vector<std::string> before = threadIds();
    loader.start();
    ASSERT_TRUE(waitFor([&] { return scans.load() >= 1; }));
    int workers = 0;
    for (const std::string& id : threadIds()) {
        if (std::find(before.begin(), before.end(), id) != before.end()) continue;
        ++workers;
        EXPECT_EQ(sched_getscheduler(std::stoi(id)), SCHED_IDLE);
    }
    EXPECT_EQ(workers, 1);
}
#endif

// A named pipe as the "Preset File" or as the preferences would hold an open for reading until
// a writer comes: it is refused, and the loader goes on.
TEST_F(Loader, PipesAreRefusedWithoutWaiting) {
    const std::string pipe = docs.path("pipe.xml");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    docs.mkdirs("Resolume Arena/Preferences");
    ASSERT_EQ(mkfifo(docs.path(kPrefs).c_str(), 0600), 0);
    loader.setPresetPath(pipe);
    loader.start();
    ASSERT_TRUE(waitFor([&] { return reads.load() >= 1; }));
    const std::string good = docs.write("good.xml", onePreset("Good"), kT0);
    loader.setPresetPath(good);
    ASSERT_TRUE(waitGeneration(2));
    loader.setPresetPath("");
    waitTwoScans();
    EXPECT_EQ(firstName(), "Good");
}

TEST_F(Loader, ShutdownWhileReadingDetachesTheWorker) {
    const int before = threadCount();
    docs.write("slow.xml", onePreset("Slow"), kT0);
    loader.setPresetPath(gate.path);
    loader.start();
    ASSERT_TRUE(gate.waitEntered());

    auto t0 = Clock::now();
    loader.shutdown();
    auto waited = Clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(threadCount(), before + 1);  // detached, still reading

    // The detached worker finishes its scan, publishes it and ends.
    gate.open();
    ASSERT_TRUE(waitGeneration(2));
    EXPECT_EQ(firstName(), "Slow");
    EXPECT_TRUE(waitFor([&] { return threadCount() == before; }));
}

TEST_F(Loader, WorkerLeftOverFromBeforeARestartPublishesNothing) {
    const int before = threadCount();
    docs.write("slow.xml", onePreset("Stale"), kT0);
    loader.setPresetPath(gate.path);
    loader.start();
    ASSERT_TRUE(gate.waitEntered());
    loader.shutdown();

    std::string fresh = docs.write("fresh.xml", onePreset("Fresh"), kT0);
    loader.setPresetPath(fresh);
    loader.start();
    ASSERT_TRUE(waitGeneration(2));
    EXPECT_EQ(threadCount(), before + 2);

    gate.open();
    EXPECT_TRUE(waitFor([&] { return threadCount() == before + 1; }));
    waitFor([] { return false; }, 1.2);  // give a stale publication the time it would need
    EXPECT_EQ(generation(), 2u);
    EXPECT_EQ(firstName(), "Fresh");
    loader.shutdown();
    EXPECT_TRUE(waitFor([&] { return threadCount() == before; }));
}

#endif

}  // namespace
