// GL entry points on Windows: what counts as an answer of wglGetProcAddress, and the GL 1.1
// functions that only opengl32.dll's own exports give.
#ifdef _WIN32
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

namespace {

TEST(WglLookup, SmallNumbersAndAllBitsSetAreNoAddress) {
    for (intptr_t v : {0, 1, 2, 3, -1}) EXPECT_FALSE(platform::isRealWglAddress(reinterpret_cast<void*>(v))) << v;
    for (intptr_t v : {4, -2, 0x10000}) EXPECT_TRUE(platform::isRealWglAddress(reinterpret_cast<void*>(v))) << v;
}

TEST(WglLookup, FallsBackToTheLibrarysOwnExport) {
    // No context is current, so wglGetProcAddress knows nothing; the export must stand in.
    HMODULE opengl32 = LoadLibraryA("opengl32.dll");
    ASSERT_NE(opengl32, nullptr);
    void* exported = reinterpret_cast<void*>(GetProcAddress(opengl32, "glBindTexture"));
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(platform::glProcAddress("glBindTexture"), exported);
    EXPECT_EQ(platform::glProcAddress("glNoSuchFunction"), nullptr);
}

}  // namespace
#endif
