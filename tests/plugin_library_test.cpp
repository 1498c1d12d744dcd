// The built plug-in library loaded as a host loads it (dlopen, or LoadLibraryW under wine),
// from a private copy so that its module state is fresh. Instances need GL: the session with
// values is in tests/gl/plugin_library_gl_test.cpp.
#include "test_support.h"

namespace {

using vhost::PluginLibrary;

TEST(PluginLibrary, AHostSeesTheTableOfTheBuiltLibrary) {
    testsupport::PluginCopy copy;
    ASSERT_FALSE(copy.path().empty()) << "cannot copy " << vhost::pluginNextToExecutable();
    PluginLibrary lib(copy.path());
    ASSERT_TRUE(lib.valid()) << lib.error();

    // The first question builds the prototype on the way.
    EXPECT_EQ(lib.parameterCount(), 46u);
    ASSERT_NE(lib.info(), nullptr);
    EXPECT_EQ(std::string(lib.info()->PluginUniqueID, 4), "Zv2q");
    EXPECT_TRUE(PluginLibrary::failed(lib.call(ffcode::InstantiateGL, nullptr)));

    testsupport::expectHostSeesParamTable(lib);
    EXPECT_TRUE(lib.deinitialise());
    EXPECT_EQ(lib.parameterCount(), 46u);  // and again after a de-initialise
    EXPECT_TRUE(lib.deinitialise());
}

TEST(PluginLibrary, AMissingLibraryIsReported) {
    PluginLibrary lib("no-such-folder/Volumary-missing.so");
    EXPECT_FALSE(lib.valid());
    EXPECT_FALSE(lib.error().empty());
}

}  // namespace
