// macOS's platform logic, run on Linux: the system GL library through a stand-in exporting the
// same names, and where Documents is.
#ifndef _WIN32
#include "platform/macos/home.h"
#include "platform/macos/system_gl.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Checks the helpers that reach the system's GL library and the folder chosen for Documents. The
// GL tests open a library into a record, pass that record to the symbol and context lookups, and
// hold the answers against dlsym on the same handle. A record whose library could not be opened
// goes through the same lookups, which must answer null.
TEST(MacosSystemGl, EntryPointsAndContextFromTheLibrary) {
    const platform::SystemGl gl = platform::openSystemGl(VOLUMARY_STAND_IN_SYSTEM_GL);
    ASSERT_NE(gl.library, nullptr);
    EXPECT_EQ(platform::systemGlSymbol(gl, "glBindTexture"), dlsym(gl.library, "glBindTexture"));
    EXPECT_NE(platform::systemGlSymbol(gl, "glBindTexture"), nullptr);
    EXPECT_EQ(platform::systemGlSymbol(gl, "glNoSuchFunction"), nullptr);

    // Contexts are told apart by what the library answers, null when none is current.
    auto* context = static_cast<void**>(dlsym(gl.library, "g_standInContext"));
    // The loop below writes through this pointer, so the test has to stop here if the variable is
    // not exported.
    ASSERT_NE(context, nullptr);
    int first = 0, second = 0;
    // The addresses are only compared, so two local ints can pass for contexts. Null comes last,
    // which also keeps the library from holding the address of a dead local.
    for (void* current : {static_cast<void*>(&first), static_cast<void*>(&second), static_cast<void*>(nullptr)}) {
        *context = current;
        EXPECT_EQ(platform::systemGlCurrentContext(gl), current);
    }
}

TEST(MacosSystemGl, WithoutTheLibraryEverythingIsNull) {
    // A failed open still gives a usable record with a null library, and both lookups must take it
    // as it is.
    const platform::SystemGl gl = platform::openSystemGl("/no/such/OpenGL.framework/OpenGL");
    EXPECT_EQ(gl.library, nullptr);
    EXPECT_EQ(platform::systemGlSymbol(gl, "glBindTexture"), nullptr);
    EXPECT_EQ(platform::systemGlCurrentContext(gl), nullptr);
}

TEST(MacosDocuments, EnvironmentFirstThenUserDatabase) {
    // An empty home counts as unset: "" with "/Users/b" gives "/Users/b/Documents". A trailing
    // slash is not doubled, and with neither home the answer is empty rather than "/Documents".
    const struct {
        const char* environment;
        const char* database;
        const char* documents;
    } cases[] = {
        {"/Users/a", "/Users/b", "/Users/a/Documents"},
        {"/Users/a/", nullptr, "/Users/a/Documents"},
        {nullptr, "/Users/b", "/Users/b/Documents"},
        {"", "/Users/b", "/Users/b/Documents"},
        {nullptr, "", ""},
        {nullptr, nullptr, ""},
    };
    // The message puts words in place of null, because streaming a null char pointer is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(platform::documentsBelowHome(c.environment, c.database), c.documents)
            << (c.environment ? c.environment : "(unset)") << " / " << (c.database ? c.database : "(none)");
}

}  // namespace
#endif
