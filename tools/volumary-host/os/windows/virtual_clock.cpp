// Deterministic time for the plug-in on Windows. There is no symbol interposition here, so the
// plug-in's own import of QueryPerformanceCounter (which its steady clock reads) is pointed at
// the tool: while a VirtualTimeScope is open on a thread, that thread's reads give the scope's
// time; every other thread, and every other module, gets the system's answer.
#include "tools/volumary-host/os/os.h"

#include <windows.h>


namespace {

thread_local bool tActive = false;
thread_local int64_t tNanoseconds = 0;

constexpr int64_t kNanosPerSecond = 1000000000;

int64_t counterFrequency() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : int64_t{10000000};
    }();
    return frequency;
}

BOOL WINAPI virtualPerformanceCounter(LARGE_INTEGER* counter) {
    if (tActive && counter) {
        const int64_t f = counterFrequency();
        // Split so that nanoseconds × frequency cannot overflow.
        counter->QuadPart = tNanoseconds / kNanosPerSecond * f + tNanoseconds % kNanosPerSecond * f / kNanosPerSecond;
        return TRUE;
    }
    return QueryPerformanceCounter(counter);
}

template <typename T>
T* at(HMODULE module, DWORD offset) {
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + offset);
}

// Replaces every import slot of `module` that holds `target` with `replacement`.
int patchImports(HMODULE module, void* target, void* replacement) {
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(module);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
    auto* nt = at<IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
    if (nt->Signature != IMAGE_NT_SIGNATURE) return 0;
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return 0;
    int patched = 0;
    for (auto* desc = at<IMAGE_IMPORT_DESCRIPTOR>(module, dir.VirtualAddress); desc->Name != 0; ++desc) {
        for (auto* slot = at<IMAGE_THUNK_DATA>(module, desc->FirstThunk); slot->u1.Function != 0; ++slot) {
            if (reinterpret_cast<void*>(slot->u1.Function) != target) continue;
            DWORD old = 0;
            if (!VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), PAGE_READWRITE, &old)) continue;
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), old, &old);
            ++patched;
        }
    }
    return patched;
}

}  // namespace

namespace vhost {

bool attachVirtualClock(void* module) {
    if (!module) return false;
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    void* system = kernel ? reinterpret_cast<void*>(GetProcAddress(kernel, "QueryPerformanceCounter")) : nullptr;
    if (!system) return false;
    return patchImports(static_cast<HMODULE>(module), system, reinterpret_cast<void*>(&virtualPerformanceCounter)) > 0;
}

VirtualTimeScope::VirtualTimeScope(int64_t nanoseconds) : wasActive(tActive), previous(tNanoseconds) {
    tNanoseconds = nanoseconds;
    tActive = true;
}

VirtualTimeScope::~VirtualTimeScope() {
    tActive = wasActive;
    tNanoseconds = previous;
}


}  // namespace vhost
