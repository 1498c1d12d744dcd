// The SliceLoader with its real worker thread against real files, watched through feeds as
// the effect's instances watch it. Each test has a loader of its own whose discovery searches
// a temporary Documents tree.
#include "slices/slice_loader.h"
#include "testing/slices_test_util.h"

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
#include <map>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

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
    bool hasEntered() {
        std::lock_guard<std::mutex> lock(mutex);
        return entered;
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

// What the loader reads, file by file, and a switch that makes reads of a file fail as if it
// could not be opened, as while another program holds it.
class ReadLog {
public:
    void count(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        ++reads[path];
    }
    int of(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        return reads[path];
    }
    void hold(const std::string& path, bool held) {
        std::lock_guard<std::mutex> lock(mutex);
        if (held)
            this->held.push_back(path);
        else
            this->held.erase(std::remove(this->held.begin(), this->held.end(), path), this->held.end());
    }
    bool isHeld(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(held.begin(), held.end(), path) != held.end();
    }

private:
    std::mutex mutex;
    std::map<std::string, int> reads;
    std::vector<std::string> held;
};

class Loader : public ::testing::Test {
protected:
    TempDir docs;
    std::atomic<int> scans{0};
    std::atomic<int> reads{0};
    ReadLog log;
    ReadGate gate{docs.path("slow.xml")};
    slices::SliceLoader loader{[this](slices::PresetCache& cache) {
                               ++scans;
                               return slices::findPresetFileIn(docs.root, cache);
                           },
                           [this](const std::string& path, slices::SliceSet& out) {
                               ++reads;
                               log.count(path);
                               gate.pass(path);
                               if (log.isHeld(path)) return slices::PresetStatus::CannotOpen;
                               return slices::readPresetFile(path, out);
                           }};
    // The feed most tests watch; it asks for the host's current output unless a test says else.
    slices::SliceFeed feed{loader};
    // Feeds refreshed while a test waits, as frames would: an ask that found the loader's lock
    // busy is handed over then.
    std::vector<slices::SliceFeed*> watched{&feed};

    slices::SliceFeed& watch(slices::SliceFeed& f) {
        watched.push_back(&f);
        return f;
    }
    bool until(const std::function<bool()>& done, double seconds = 10.0) {
        return waitFor(
            [&] {
                for (slices::SliceFeed* f : watched) f->refresh();
                return done();
            },
            seconds);
    }

    // The feed's set after a refresh; the empty set while it has none.
    static const slices::SliceSet& setOf(slices::SliceFeed& f) {
        static const slices::SliceSet none;
        f.refresh();
        return f.set() ? *f.set() : none;
    }
    static uint32_t generationOf(slices::SliceFeed& f) { return setOf(f).generation; }
    static std::string firstNameOf(slices::SliceFeed& f) {
        const slices::SliceSet& set = setOf(f);
        return set.slices.empty() ? "" : set.slices[0].name;
    }
    uint32_t generation() { return generationOf(feed); }
    std::string firstName() { return firstNameOf(feed); }
    bool waitGeneration(uint32_t g) {
        return until([&] { return generation() == g; });
    }
    // Returns once a scan that started after this call has completed (the next one has begun).
    // Scans are counted by the discovery, so the feed or another must ask for the host's output.
    void waitTwoScans() {
        const int seen = scans.load();
        ASSERT_TRUE(until([&] { return scans.load() >= seen + 2; }, 30.0));
    }
};

TEST_F(Loader, BeforeStartAndShutdownWithoutStart) {
    EXPECT_FALSE(feed.refresh());
    EXPECT_EQ(feed.set(), nullptr);
    loader.shutdown();
    EXPECT_FALSE(feed.refresh());
    EXPECT_EQ(scans.load(), 0);
}

TEST_F(Loader, PublishesChangesOnly) {
    docs.write(kPrefs, onePreset("A"), kT0);
    feed.ask("");
    ASSERT_TRUE(waitGeneration(2));
    auto first = feed.set();
    EXPECT_EQ(first->sourcePath, docs.path(kPrefs));
    EXPECT_EQ(firstName(), "A");

    // Saved again without a change: read once more, same generation, same set.
    docs.write(kPrefs, onePreset("A"), kT0 + 1);
    waitTwoScans();
    EXPECT_FALSE(feed.refresh());
    EXPECT_EQ(feed.set(), first);

    // A slice moved: the next generation, within about a second.
    docs.write(kPrefs, onePreset("A", 10), kT0 + 2);
    ASSERT_TRUE(waitGeneration(3));
    EXPECT_EQ(feed.set()->slices[0].outline[0], 10.0f);
    EXPECT_EQ(first->slices[0].outline[0], 0.0f);  // a held set never changes

    // Deleted: an empty set replaces it.
    ASSERT_TRUE(fs::remove(fs::u8path(docs.path(kPrefs))));
    ASSERT_TRUE(waitGeneration(4));
    EXPECT_TRUE(feed.set()->slices.empty());
    EXPECT_TRUE(feed.set()->sourcePath.empty());
}

// The render thread's refresh: a change reported once, and a set let go there is freed later by
// the worker, never by the frame that let it go.
TEST_F(Loader, RefreshHandsOverAndTheWorkerFreesWhatWasLetGo) {
    docs.write(kPrefs, onePreset("A"), kT0);
    feed.ask("");
    ASSERT_TRUE(waitFor([&] { return feed.refresh(); }));
    EXPECT_EQ(feed.set()->generation, 2u);
    EXPECT_FALSE(feed.refresh());

    docs.write(kPrefs, onePreset("B"), kT0 + 1);
    const std::weak_ptr<const slices::SliceSet> a = feed.set();
    ASSERT_TRUE(waitFor([&] { return feed.refresh(); }));
    EXPECT_EQ(feed.set()->slices[0].name, "B");
    EXPECT_FALSE(a.expired());  // let go by the render thread, still owned by the loader
    waitTwoScans();
    EXPECT_TRUE(a.expired());
}

TEST_F(Loader, FailedReadKeepsTheSetAndReloadRereads) {
    docs.write(kPrefs, onePreset("A"), kT0);
    feed.ask("");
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
    resizeFile(big, slices::kMaxPresetBytes + 1);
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
    const int before = reads.load();
    feed.ask("", true);
    waitTwoScans();
    EXPECT_EQ(reads.load(), before + 1);
    EXPECT_EQ(generation(), 4u);
}

TEST_F(Loader, AFeedSwitchesItsSource) {
    docs.write(kPrefs, onePreset("Searched"), kT0);
    std::string other = docs.write("elsewhere/mine.xml", onePreset("Mine"), kT0);
    feed.ask("");
    ASSERT_TRUE(waitGeneration(2));

    feed.ask(other);
    ASSERT_TRUE(until([&] { return firstName() == "Mine"; }));
    EXPECT_EQ(feed.set()->sourcePath, other);

    feed.ask(docs.path("missing.xml"));
    ASSERT_TRUE(until([&] { return setOf(feed).slices.empty(); }));

    // The searched source was kept while unasked for a scan or two, or is read again.
    feed.ask("");
    ASSERT_TRUE(until([&] { return firstName() == "Searched"; }));
}

// A file that fails is read once for each stamp it has, not on every scan; a forced scan
// reads it again.
TEST_F(Loader, FailedFileIsReadAgainOnlyWhenItsStampChanges) {
    docs.write(kPrefs, std::string(1 << 20, 'x'), kT0);
    feed.ask("");
    waitTwoScans();
    waitTwoScans();
    EXPECT_EQ(reads.load(), 1);
    EXPECT_EQ(generation(), 0u);

    docs.touch(kPrefs, kT0 + 1);
    ASSERT_TRUE(until([&] { return reads.load() == 2; }));
    waitTwoScans();
    EXPECT_EQ(reads.load(), 2);

    feed.ask("", true);
    ASSERT_TRUE(until([&] { return reads.load() == 3; }));
    waitTwoScans();  // the read is over: Windows renames nothing over an open file
    docs.write(kPrefs, onePreset("Good"), kT0 + 1);
    ASSERT_TRUE(waitGeneration(2));
    EXPECT_EQ(firstName(), "Good");
}

// A file that could not be opened or read through is tried again at each scan, and read once
// it can be, with no new stamp.
TEST_F(Loader, FileThatCannotBeOpenedIsTriedAgainEachScan) {
    const std::string mine = docs.write("mine.xml", onePreset("Mine"), kT0);
    slices::SliceFeed searching(loader);  // keeps the scans counted
    watch(searching).ask("");
    log.hold(mine, true);
    feed.ask(mine);
    ASSERT_TRUE(until([&] { return log.of(mine) >= 2; }));
    const int tries = log.of(mine);
    waitTwoScans();
    EXPECT_GE(log.of(mine), tries + 1);
    EXPECT_LE(log.of(mine), tries + 3);  // at most once a scan
    EXPECT_TRUE(setOf(feed).slices.empty());

    log.hold(mine, false);
    ASSERT_TRUE(until([&] { return firstName() == "Mine"; }));
    const int read = log.of(mine);
    waitTwoScans();
    EXPECT_EQ(log.of(mine), read);  // read well: it waits for a new stamp again
}

// Every instance draws the set of its own source, however the others' frames fall in between;
// instances asking for the same source share its reads and its set.
TEST_F(Loader, EachFeedGetsTheSetOfItsOwnSource) {
    docs.write(kPrefs, onePreset("Searched"), kT0);
    const std::string four = docs.write("four.xml", preset(screen(slice("F1", 0, 0, 10, 10) + slice("F2", 0, 0, 10, 10) +
                                                                  slice("F3", 0, 0, 10, 10) + slice("F4", 0, 0, 10, 10))),
                                        kT0);
    const std::string one = docs.write("one.xml", onePreset("One"), kT0);
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        std::vector<std::string> firstNames;
    } cases[] = {
        {"two files", {four, one}, {"F1", "One"}},
        {"the host's output and a file", {"", one}, {"Searched", "One"}},
        {"three on one file", {four, four, four}, {"F1", "F1", "F1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        slices::SliceLoader fresh{[&](slices::PresetCache& cache) { return slices::findPresetFileIn(docs.root, cache); },
                              [&](const std::string& path, slices::SliceSet& out) {
                                  log.count(path + "#" + c.what);
                                  return slices::readPresetFile(path, out);
                              }};
        std::vector<std::unique_ptr<slices::SliceFeed>> feeds;
        for (const std::string& path : c.paths) {
            feeds.push_back(std::make_unique<slices::SliceFeed>(fresh));
            feeds.back()->ask(path);
        }
        ASSERT_TRUE(waitFor([&] {
            for (size_t i = 0; i < feeds.size(); ++i)
                if (firstNameOf(*feeds[i]) != c.firstNames[i]) return false;
            return true;
        }));
        // Frames in turn, each asking as the effect does: each keeps its own.
        for (int frame = 0; frame < 200; ++frame)
            for (size_t i = 0; i < feeds.size(); ++i) {
                feeds[i]->ask(c.paths[i]);
                ASSERT_EQ(firstNameOf(*feeds[i]), c.firstNames[i]) << "frame " << frame << ", feed " << i;
            }
        for (const std::string& path : c.paths) {
            if (path.empty()) continue;
            EXPECT_EQ(log.of(path + "#" + c.what), 1) << path;
        }
        if (c.paths.size() == 3) {
            EXPECT_EQ(feeds[0]->set(), feeds[1]->set());
            EXPECT_EQ(feeds[0]->set(), feeds[2]->set());
        }
        feeds.clear();
        fresh.shutdown();
    }
}

// "Reload Slices" on one instance reads its own source again, no other.
TEST_F(Loader, ReloadRereadsOnlyThatFeedsSource) {
    const std::string a = docs.write("a.xml", onePreset("A"), kT0);
    const std::string b = docs.write("b.xml", onePreset("B"), kT0);
    slices::SliceFeed other(loader);
    feed.ask(a);
    watch(other).ask(b);
    ASSERT_TRUE(until([&] { return firstName() == "A" && firstNameOf(other) == "B"; }));
    slices::SliceFeed searching(loader);  // keeps the scans counted
    watch(searching).ask("");
    waitTwoScans();
    EXPECT_EQ(log.of(a), 1);
    EXPECT_EQ(log.of(b), 1);

    feed.ask(a, true);
    ASSERT_TRUE(until([&] { return log.of(a) == 2; }));
    waitTwoScans();
    EXPECT_EQ(log.of(a), 2);
    EXPECT_EQ(log.of(b), 1);
}

// A source nobody asks for is dropped within a few scans, its set freed by the worker; the
// feed that went freed nothing.
TEST_F(Loader, SourceOfAFeedThatWentIsDroppedByTheWorker) {
    const std::string mine = docs.write("mine.xml", onePreset("Mine"), kT0);
    slices::SliceFeed searching(loader);  // keeps the scans counted
    watch(searching).ask("");
    auto going = std::make_unique<slices::SliceFeed>(loader);
    going->ask(mine);
    ASSERT_TRUE(until([&] { return firstNameOf(*going) == "Mine"; }));
    const std::weak_ptr<const slices::SliceSet> set = going->set();
    going.reset();
    EXPECT_FALSE(set.expired());
    for (int i = 0; i <= slices::SliceLoader::kScansKeptUnasked; ++i) waitTwoScans();
    EXPECT_TRUE(set.expired());

    // Asked for again: read again.
    feed.ask(mine);
    ASSERT_TRUE(until([&] { return firstName() == "Mine"; }));
    EXPECT_EQ(log.of(mine), 2);
}

// Beyond kMaxSources the feed asking for one more gets the empty set, and its own once another
// source is let go.
TEST_F(Loader, SourcesAreBounded) {
    std::vector<std::unique_ptr<slices::SliceFeed>> feeds;
    for (size_t i = 0; i <= slices::SliceLoader::kMaxSources; ++i) {
        const std::string name = "S" + std::to_string(i);
        feeds.push_back(std::make_unique<slices::SliceFeed>(loader));
        feeds.back()->ask(docs.write(name + ".xml", onePreset(name), kT0));
        // One after the other, so that the last is the one beyond the bound.
        if (i == slices::SliceLoader::kMaxSources) break;
        ASSERT_TRUE(until([&] { return firstNameOf(*feeds.back()) == name; }));
    }
    slices::SliceFeed& last = *feeds.back();
    ASSERT_TRUE(until([&] { return last.refresh() || last.set(); }));
    EXPECT_TRUE(last.set()->slices.empty());
    EXPECT_EQ(log.of(docs.path("S16.xml")), 0);

    feeds.front().reset();
    ASSERT_TRUE(until([&] { return firstNameOf(last) == "S16"; }));
}

#ifndef _WIN32
// Thread counts and named pipes: POSIX only.
TEST_F(Loader, ShutdownWhileSleepingAndRestart) {
    const int before = threadCount();
    docs.write(kPrefs, onePreset("A"), kT0);
    feed.ask("");
    loader.start();  // started once only
    ASSERT_TRUE(waitGeneration(2));
    EXPECT_EQ(threadCount(), before + 1);

    auto t0 = Clock::now();
    loader.shutdown();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
    // Joined; the kernel's record of the thread can outlive the join for a moment, the longer
    // as the worker runs only on idle cores.
    EXPECT_TRUE(until([&] { return threadCount() == before; }));

    // What was loaded survives; a new start watches on from there.
    EXPECT_EQ(generation(), 2u);
    loader.start();
    waitTwoScans();
    EXPECT_EQ(generation(), 2u);
    docs.write(kPrefs, onePreset("B"), kT0 + 1);
    ASSERT_TRUE(waitGeneration(3));
    loader.shutdown();
    EXPECT_TRUE(until([&] { return threadCount() == before; }));
}

#ifdef __linux__
// The worker parses beside the host's frames: it gets a core only when no other thread wants it.
TEST_F(Loader, WorkerRunsOnlyOnIdleCores) {
    const std::vector<std::string> before = threadIds();
    feed.ask("");
    ASSERT_TRUE(until([&] { return scans.load() >= 1; }));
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
    feed.ask(pipe);
    ASSERT_TRUE(until([&] { return reads.load() >= 1; }));
    const std::string good = docs.write("good.xml", onePreset("Good"), kT0);
    feed.ask(good);
    ASSERT_TRUE(waitGeneration(2));
    slices::SliceFeed searching(loader);
    watch(searching).ask("");
    waitTwoScans();
    EXPECT_EQ(firstName(), "Good");
    EXPECT_TRUE(setOf(searching).slices.empty());
}

TEST_F(Loader, ShutdownWhileReadingDetachesTheWorker) {
    const int before = threadCount();
    docs.write("slow.xml", onePreset("Slow"), kT0);
    feed.ask(gate.path);
    ASSERT_TRUE(until([&] { return gate.hasEntered(); }));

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
    EXPECT_TRUE(until([&] { return threadCount() == before; }));
}

TEST_F(Loader, WorkerLeftOverFromBeforeARestartPublishesNothing) {
    const int before = threadCount();
    docs.write("slow.xml", onePreset("Stale"), kT0);
    feed.ask(gate.path);
    ASSERT_TRUE(until([&] { return gate.hasEntered(); }));
    loader.shutdown();

    std::string fresh = docs.write("fresh.xml", onePreset("Fresh"), kT0);
    feed.ask(fresh);  // starts the loader again
    ASSERT_TRUE(waitGeneration(2));
    EXPECT_EQ(threadCount(), before + 2);

    gate.open();
    EXPECT_TRUE(until([&] { return threadCount() == before + 1; }));
    waitFor([] { return false; }, 1.2);  // give a stale publication the time it would need
    EXPECT_EQ(generation(), 2u);
    EXPECT_EQ(firstName(), "Fresh");
    loader.shutdown();
    EXPECT_TRUE(until([&] { return threadCount() == before; }));
}

#endif

}  // namespace
