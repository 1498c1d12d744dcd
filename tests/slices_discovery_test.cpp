// The file helpers of the platform layer and the discovery of the preset in use, on temporary
// folder trees with controlled modification times.
#include "platform/platform.h"
#include "slices/discovery.h"
#include "slices/preset.h"
#include "testing/slices_test_util.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <limits>

namespace {

using namespace slicetest;

constexpr time_t kT0 = 1700000000;  // an arbitrary base time; later files get kT0 + n

// Windows finds "preferences" on its first try, as "Preferences": its names ignore case.
bool samePath(std::string a, std::string b) {
#ifdef _WIN32
    for (std::string* s : {&a, &b})
        for (char& c : *s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
#endif
    return a == b;
}

TEST(PlatformFiles, JoinPath) {
    EXPECT_EQ(platform::joinPath("", "a"), "a");
    EXPECT_EQ(platform::joinPath("/x/", "a"), "/x/a");
#ifdef _WIN32
    EXPECT_EQ(platform::joinPath("C:\\x", "a"), "C:\\x\\a");
    EXPECT_EQ(platform::joinPath("C:\\x\\", "a"), "C:\\x\\a");
#else
    EXPECT_EQ(platform::joinPath("/x", "a"), "/x/a");
#endif
}

#ifdef _WIN32
TEST(PlatformFiles, DocumentsFolderFromTheShell) {
    std::string docs = platform::documentsFolder();
    EXPECT_FALSE(docs.empty());
    EXPECT_GT(platform::fileStamp(docs).modified, 0);
}
#else
TEST(PlatformFiles, DocumentsFolderIsBelowHome) {
    const char* saved = std::getenv("HOME");
    std::string home = saved ? saved : "";
    setenv("HOME", "/some/home", 1);
    EXPECT_EQ(platform::documentsFolder(), "/some/home/Documents");
    unsetenv("HOME");
    EXPECT_EQ(platform::documentsFolder(), "");
    if (saved) setenv("HOME", home.c_str(), 1);
}
#endif

TEST(PlatformFiles, FileStamp) {
    TempDir dir;
    dir.write("f.xml", "x", kT0);
    const platform::FileStamp stamp = platform::fileStamp(dir.path("f.xml"));
    EXPECT_EQ(stamp.modified, fileTimeOf(kT0));
    EXPECT_EQ(stamp.size, 1u);
    EXPECT_FALSE(platform::fileStamp(dir.path("missing.xml")).valid());
    EXPECT_EQ(platform::fileStamp(dir.path("missing.xml")).modified, 0);
    EXPECT_GT(platform::fileStamp(dir.root).modified, 0);  // folders have stamps too
}

// A host's save can finish within the clock tick of an earlier look, and some file systems
// keep whole seconds only: the same modification time must still tell two versions apart.
TEST(PlatformFiles, FileStampSeesASaveWithinTheSameTick) {
    TempDir dir;
    const std::string path = dir.write("f.xml", "<ScreenSetup><scr", kT0);
    const platform::FileStamp partial = platform::fileStamp(path);
    EXPECT_EQ(partial, platform::fileStamp(path));

    // Written on in place, the time set back to the same second.
    std::ofstream(fs::u8path(path), std::ios::binary | std::ios::app) << "eens/></ScreenSetup>";
    dir.touch("f.xml", kT0);
    const platform::FileStamp appended = platform::fileStamp(path);
    EXPECT_EQ(appended.modified, partial.modified);
    EXPECT_NE(appended, partial);

#ifndef _WIN32
    // Replaced by a new file of the same size and time, renamed over it. Windows gives a file's
    // identity only through an open handle, which a stamp does not hold.
    dir.write("f.xml", std::string(appended.size, 'x'), kT0);
    const platform::FileStamp replaced = platform::fileStamp(path);
    EXPECT_EQ(replaced.modified, partial.modified);
    EXPECT_EQ(replaced.size, appended.size);
    EXPECT_NE(replaced, appended);
#endif
}

#ifndef _WIN32
// tmpfs keeps modification times far past what 64 bits of 100 ns hold.
TEST(PlatformFiles, FileStampSaturatesFarFutureTimes) {
    const std::string path = "/dev/shm/volumary-stamp-" + std::to_string(getpid());
    std::ofstream(path) << "x";
    struct Case {
        time_t seconds;
        int64_t modified;
    } cases[] = {
        {time_t(1) << 40, std::numeric_limits<int64_t>::max()},    // year 36812
        {-(time_t(1) << 40), std::numeric_limits<int64_t>::min()},
        {kT0, fileTimeOf(kT0)},
    };
    for (const Case& c : cases) {
        struct timespec times[2] = {{c.seconds, 0}, {c.seconds, 0}};
        struct stat st;
        if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0 || stat(path.c_str(), &st) != 0 ||
            st.st_mtim.tv_sec != c.seconds) {
            ADD_FAILURE() << "cannot set " << c.seconds << " on " << path;
            continue;
        }
        EXPECT_EQ(platform::fileStamp(path).modified, c.modified) << c.seconds;
    }
    std::remove(path.c_str());
}
#endif

TEST(PlatformFiles, ReadFile) {
    TempDir dir;
    std::string big(200 * 1024 + 17, 'q');
    big[5] = '\0';
    big.back() = 'z';
    std::string path = dir.write("big", big);
    std::string out = "old";
    ASSERT_EQ(platform::readFile(path, out, big.size()), platform::ReadStatus::Ok);
    EXPECT_EQ(out, big);
    EXPECT_EQ(platform::readFile(path, out, big.size() - 1), platform::ReadStatus::TooLarge);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(platform::readFile(dir.write("empty", ""), out, 10), platform::ReadStatus::Ok);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(platform::readFile(dir.path("missing"), out, 10), platform::ReadStatus::CannotOpen);
    EXPECT_EQ(platform::readFile(dir.root, out, 10), platform::ReadStatus::NotRegularFile);
}

TEST(PlatformFiles, ListFiles) {
    TempDir dir;
    for (const char* name : {"a.xml", "LIVE.XML", "b.xml.bak", "c.txt", "Ä.xml"}) dir.write(std::string("p/") + name, "x");
    dir.mkdirs("p/folder.xml");
    std::vector<std::string> names = platform::listFiles(dir.path("p"), ".XmL");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"LIVE.XML", "a.xml", "Ä.xml"}));
    EXPECT_EQ(platform::listFiles(dir.path("p"), "").size(), 5u);
    EXPECT_TRUE(platform::listFiles(dir.path("nothing"), ".xml").empty());
}

TEST(PlatformFiles, ListFilesStopsAtTheLimit) {
    TempDir dir;
    dir.mkdirs("p");
    for (size_t i = 0; i < platform::kMaxListedFiles + 500; ++i)
        std::ofstream(fs::u8path(dir.path("p/" + std::to_string(i) + ".xml")));
    EXPECT_EQ(platform::listFiles(dir.path("p"), ".xml").size(), platform::kMaxListedFiles);
}

// A Documents tree with the host's folders.
struct Documents : TempDir {
    const std::string arenaPrefs = "Resolume Arena/Preferences/AdvancedOutput.xml";
    const std::string presets = "Resolume Arena/Presets/Advanced Output/";

    std::string withScreens() const { return preset(screen(slice("A", 0, 0, 10, 10))); }
    std::string naming(const std::string& presetName) const { return preset("", presetName); }

    slices::PresetChoice find(slices::PresetCache& cache) const { return slices::findPresetFileIn(root, cache); }
    slices::PresetChoice find() const {
        slices::PresetCache cache;
        return find(cache);
    }
};

TEST(FindPresetFile, NothingFound) {
    Documents docs;
    EXPECT_EQ(docs.find().path, "");
    docs.write("Resolume Arena/Presets/Advanced Output/x.xml", docs.withScreens(), kT0);
    slices::PresetCache cache;
    slices::PresetChoice choice = docs.find(cache);
    EXPECT_EQ(choice.path, "");
    EXPECT_FALSE(choice.stamp.valid());
    EXPECT_FALSE(cache.advancedOutputStamp.valid());
    EXPECT_EQ(slices::findPresetFileIn(docs.path("no such folder"), cache).path, "");
}

TEST(FindPresetFile, HostFolderOrder) {
    struct Case {
        std::vector<std::string> prefs;
        std::string chosen;
    } cases[] = {
        {{"Resolume Avenue/Preferences", "Resolume Arena/Preferences"}, "Resolume Arena/Preferences"},
        {{"Resolume Avenue/Preferences", "Resolume Arena 7/preferences"}, "Resolume Arena 7/preferences"},
        {{"Resolume Avenue/preferences"}, "Resolume Avenue/preferences"},
    };
    for (const Case& c : cases) {
        Documents docs;
        for (const std::string& folder : c.prefs) docs.write(folder + "/AdvancedOutput.xml", docs.withScreens(), kT0);
        slices::PresetChoice choice = docs.find();
        EXPECT_TRUE(samePath(choice.path, docs.path(c.chosen + "/AdvancedOutput.xml"))) << choice.path;
        EXPECT_EQ(choice.stamp.modified, fileTimeOf(kT0));
    }
}

TEST(FindPresetFile, NewestWinsWhenNoPresetIsNamed) {
    Documents docs;
    docs.write(docs.arenaPrefs, docs.withScreens(), kT0 + 10);
    docs.write(docs.presets + "old.xml", "x", kT0);
    docs.write(docs.presets + "notes.txt", "x", kT0 + 50);
    docs.mkdirs(docs.presets + "folder.xml");
    slices::PresetCache cache;
    EXPECT_EQ(docs.find(cache).path, docs.path(docs.arenaPrefs));

    docs.write(docs.presets + "LIVE.XML", "x", kT0 + 20);
    docs.write(docs.presets + "same.xml", "x", kT0 + 20);
    slices::PresetChoice choice = docs.find(cache);
    EXPECT_TRUE(choice.path == docs.path(docs.presets + "LIVE.XML") || choice.path == docs.path(docs.presets + "same.xml"));
    EXPECT_EQ(choice.stamp.modified, fileTimeOf(kT0 + 20));

    docs.touch(docs.arenaPrefs, kT0 + 30);  // saving the preferences makes them the newest again
    EXPECT_EQ(docs.find(cache).path, docs.path(docs.arenaPrefs));

    docs.touch(docs.presets + "LIVE.XML", kT0 + 30);  // equal stamps: the preferences stay
    EXPECT_EQ(docs.find(cache).path, docs.path(docs.arenaPrefs));
}

TEST(FindPresetFile, NamedPreset) {
    Documents docs;
    docs.write(docs.arenaPrefs, docs.naming("Stage A"), kT0);
    docs.write(docs.presets + "Stage A.xml", "x", kT0 + 1);
    docs.write(docs.presets + "Newer.xml", "x", kT0 + 100);
    slices::PresetCache cache;
    slices::PresetChoice choice = docs.find(cache);
    EXPECT_EQ(choice.path, docs.path(docs.presets + "Stage A.xml"));
    EXPECT_EQ(choice.stamp.modified, fileTimeOf(kT0 + 1));
    EXPECT_EQ(cache.advancedOutputPath, docs.path(docs.arenaPrefs));
    EXPECT_EQ(cache.resolvedPath, choice.path);

    // Once their stamp changes they are read, fail to parse, and the newest file wins.
    docs.write(docs.arenaPrefs, "garbage", kT0);
    EXPECT_EQ(docs.find(cache).path, docs.path(docs.presets + "Newer.xml"));
    // The failure is remembered by the stamp: unchanged, they are not read again.
    EXPECT_EQ(cache.advancedOutputStamp, platform::fileStamp(docs.path(docs.arenaPrefs)));
    EXPECT_EQ(cache.resolvedPath, docs.path(docs.arenaPrefs));
}

// Keeps every other reader out of a file while it lives, as a sync tool or a virus scanner does
// for a moment: on Windows an open that shares nothing, elsewhere the read permission taken
// away (which root does not heed).
class LockedOut {
public:
    explicit LockedOut(const std::string& path_) : path(path_) {
#ifdef _WIN32
        handle = CreateFileW(fs::u8path(path).wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        holds = handle != INVALID_HANDLE_VALUE;
#else
        holds = geteuid() != 0 && chmod(path.c_str(), 0) == 0;
#endif
    }
    ~LockedOut() {
#ifdef _WIN32
        if (holds) CloseHandle(handle);
#else
        if (holds) chmod(path.c_str(), 0644);
#endif
    }
    LockedOut(const LockedOut&) = delete;
    LockedOut& operator=(const LockedOut&) = delete;

    const std::string path;
    bool holds = false;

private:
#ifdef _WIN32
    HANDLE handle = INVALID_HANDLE_VALUE;
#endif
};

// Preferences that could not be opened are not remembered: the next scan reads them and finds
// the preset they name.
TEST(FindPresetFile, PreferencesThatCannotBeOpenedAreTriedAgain) {
    Documents docs;
    docs.write(docs.arenaPrefs, docs.naming("Stage A"), kT0);
    docs.write(docs.presets + "Stage A.xml", "x", kT0 - 1);
    slices::PresetCache cache;
    {
        LockedOut held(docs.path(docs.arenaPrefs));
        if (!held.holds) GTEST_SKIP() << "no way to keep this process from reading a file";
        EXPECT_EQ(docs.find(cache).path, docs.path(docs.arenaPrefs));
        EXPECT_FALSE(cache.advancedOutputStamp.valid());
    }
    EXPECT_EQ(docs.find(cache).path, docs.path(docs.presets + "Stage A.xml"));
}

TEST(FindPresetFile, NamedPresetFallsBackToTheNewest) {
    struct Case {
        const char* what;
        std::string prefs;
    } cases[] = {
        {"named preset missing", preset("", "Gone")},
        {"name with a colon", preset("", "C:Stage A")},
        {"name with a slash", preset("", "sub/Stage A")},
        // The system ends a name at a NUL: "Stage A\0.xml" would open "Stage A", no preset.
        {"name ending in a NUL", preset("", "Stage A&#0;")},
        {"name that is a NUL", preset("", "&#0;")},  // would open the Presets folder itself
        {"name with a tab", preset("", "Stage&#9;A")},
        {"preferences with screens keep their own slices", preset(screen(slice("A", 0, 0, 1, 1)), "Stage A")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Documents docs;
        docs.write(docs.arenaPrefs, c.prefs, kT0);
        docs.write(docs.presets + "Stage A.xml", "x", kT0 - 5);
        docs.write(docs.presets + "Stage A", "x", kT0 - 5);
#ifndef _WIN32
        docs.write(docs.presets + "Stage\tA.xml", "x", kT0 - 5);  // Windows allows no such name
#endif
        docs.write(docs.presets + "sub/Stage A.xml", "x", kT0 - 5);
        docs.write(docs.presets + "Newer.xml", "x", kT0 + 5);
        EXPECT_EQ(docs.find().path, docs.path(docs.presets + "Newer.xml"));
        docs.touch(docs.presets + "Newer.xml", kT0 - 10);
        EXPECT_EQ(docs.find().path, docs.path(docs.arenaPrefs));
    }
}

TEST(FindPresetFile, OversizePreferencesStayTheChoice) {
    Documents docs;
    std::string path = docs.write(docs.arenaPrefs, "", 0);
    resizeFile(path, slices::kMaxPresetBytes + 1);
    docs.touch(docs.arenaPrefs, kT0);
    docs.write(docs.presets + "older.xml", "x", kT0 - 1);
    slices::PresetCache cache;
    EXPECT_EQ(docs.find(cache).path, path);
    EXPECT_EQ(cache.advancedOutputStamp, platform::fileStamp(path));
}

TEST(FindPresetFile, EmptyDocumentsSearchesTheCurrentFolder) {
    Documents docs;
    docs.write(docs.arenaPrefs, docs.withScreens(), kT0);
    const fs::path saved = fs::current_path();
    fs::current_path(fs::u8path(docs.root));
    slices::PresetCache cache;
    slices::PresetChoice choice = slices::findPresetFileIn("", cache);
    fs::current_path(saved);
    EXPECT_EQ(choice.path, native(docs.arenaPrefs));
    EXPECT_EQ(choice.stamp.modified, fileTimeOf(kT0));
}

}  // namespace
