// A detached worker keeps its library loaded: the host's FreeLibrary while the worker runs
// leaves the code in place, and the library goes only when the worker ends.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <windows.h>

namespace {

using StartWorker = bool (*)(HANDLE, HANDLE);
constexpr const wchar_t* kProbe = L"worker_pin_probe.dll";

bool loadedWithin(bool wanted, DWORD milliseconds) {
    for (DWORD waited = 0;; waited += 10) {
        if ((GetModuleHandleW(kProbe) != nullptr) == wanted) return true;
        if (waited >= milliseconds) return false;
        Sleep(10);
    }
}

TEST(WorkerThread, KeepsItsLibraryLoadedUntilItEnds) {
    HMODULE probe = LoadLibraryW(kProbe);
    ASSERT_NE(probe, nullptr) << "the probe library lies next to the test executable";
    auto start = reinterpret_cast<StartWorker>(reinterpret_cast<void*>(GetProcAddress(probe, "probeStartWorker")));
    ASSERT_NE(start, nullptr);
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(start(started, release));
    ASSERT_EQ(WaitForSingleObject(started, 5000), WAIT_OBJECT_0);

    EXPECT_TRUE(FreeLibrary(probe));
    EXPECT_TRUE(loadedWithin(true, 0)) << "unloaded under a running worker";
    SetEvent(release);
    EXPECT_TRUE(loadedWithin(false, 5000)) << "the ended worker did not let go of its library";
    CloseHandle(started);
    CloseHandle(release);
}

}  // namespace
#endif
