// The Windows DLL as a host runs it: loaded with LoadLibraryW, driven through plugMain on a
// WGL context, frames rendered into the host's frame buffer and read back, then unloaded.
#include "platform/utf16.h"
#include "tools/volumary-host/os/os.h"
#include "tools/volumary-host/host/gl_frame.h"
#include "tools/volumary-host/plugin_library.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 64;

FFUInt32 parameterNumber(const vhost::PluginLibrary& lib, const std::string& name) {
    for (FFUInt32 n = 0; n < lib.parameterCount(); ++n)
        if (lib.parameterName(n) == name) return n;
    ADD_FAILURE() << "no parameter \"" << name << "\"";
    return 0;
}

FFUInt32 optionIndex(const vhost::PluginLibrary& lib, FFUInt32 number, const std::string& option) {
    for (FFUInt32 j = 0; j < lib.elementCount(number); ++j)
        if (lib.elementName(number, j) == option) return j;
    ADD_FAILURE() << "no option \"" << option << "\"";
    return 0;
}

// Threads of this process that Windows knows of (a GL driver's own threads may not be among them).
int threadCount() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snap, &entry); more; more = Thread32Next(snap, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snap);
    return count;
}

bool pluginMapped() { return GetModuleHandleW(L"Volumary.dll") != nullptr; }

// One context for the whole run, as a host has; the plug-in is loaded per test.
class PluginGl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        if (!vhost::createGlContext(gl, error)) contextError = error.empty() ? "no context" : error;
    }
    static void TearDownTestSuite() { vhost::releaseGlContext(gl); }

    void SetUp() override {
        ASSERT_TRUE(contextError.empty()) << contextError;
        lib = std::make_unique<vhost::PluginLibrary>(vhost::pluginNextToExecutable());
        ASSERT_TRUE(lib->valid()) << lib->error();
        ASSERT_TRUE(vhost::createInputTexture(input, kSize, kSize));
        ASSERT_TRUE(vhost::createFrameBuffer(frame, kSize, kSize));
        std::vector<uint8_t> opaqueWhite(static_cast<size_t>(kSize) * kSize * 4, 255);
        vhost::uploadInput(input, opaqueWhite.data());
    }
    void TearDown() override {
        vhost::releaseFrameBuffer(frame);
        vhost::releaseInputTexture(input);
    }

    FFInstanceID instantiate() {
        const FFGLViewportStruct viewport{0, 0, kSize, kSize};
        return lib->instantiate(viewport);
    }

    FFResult renderFrame(FFInstanceID instance) {
        FFGLTextureStruct texture{kSize, kSize, kSize, kSize, input.name};
        FFGLTextureStruct* textures[] = {&texture};
        ProcessOpenGLStruct process{1, textures, frame.fbo};
        vhost::beginHostFrame(frame);
        return lib->call(ffcode::ProcessOpenGL, &process, instance).UIntValue;
    }

    static vhost::GlContext gl;
    static std::string contextError;
    std::unique_ptr<vhost::PluginLibrary> lib;
    vhost::InputTexture input;
    vhost::HostFrameBuffer frame;
};

vhost::GlContext PluginGl::gl;
std::string PluginGl::contextError;

TEST_F(PluginGl, RendersAFrameAndUnloads) {
    ASSERT_TRUE(lib->initialise());
    FFInstanceID instance = instantiate();
    ASSERT_NE(instance, nullptr) << "instantiation failed: the DLL found no usable GL through WGL";
    // Without the intro the object is in full view from the first frame.
    ASSERT_TRUE(lib->setFloat(instance, parameterNumber(*lib, "Intro On Clip Start"), 0.0f));

    EXPECT_EQ(renderFrame(instance), FF_SUCCESS);
    std::vector<uint8_t> pixels;
    vhost::readFrame(frame, pixels);
    size_t visible = 0;
    for (size_t i = 3; i < pixels.size(); i += 4) visible += pixels[i] != 0;
    EXPECT_GT(visible, 0u) << "the frame came back fully transparent";
    // The effect draws the picture as a turned slab over transparent black, not a copy of it.
    EXPECT_LT(visible, pixels.size() / 4) << "every pixel is covered, as by a plain copy of the input";

    EXPECT_TRUE(lib->deinstantiate(instance));
    EXPECT_TRUE(lib->deinitialise());
    lib.reset();
    EXPECT_FALSE(pluginMapped());
}

// A large, valid preset: many slices with long outlines, tens of megabytes of XML.
std::string largePreset(size_t targetBytes) {
    std::string contour = "<InputContour>\n";
    char point[64];
    for (int i = 0; i < 256; ++i) {
        std::snprintf(point, sizeof point, "<v x=\"%d.25\" y=\"%d.75\"/>\n", (i * 37) % 1900, (i * 11) % 1060);
        contour += point;
    }
    contour += "</InputContour>\n";
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"AdvancedOutput\">\n"
        "<ScreenSetup name=\"ScreenSetup\">\n"
        "<CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/>\n<screens>\n<Screen name=\"Screen 1\">\n"
        "<layers>\n";
    xml.reserve(targetBytes + contour.size() * 2);
    for (int slice = 0; xml.size() < targetBytes; ++slice) {
        xml += "<Slice uniqueId=\"" + std::to_string(slice) + "\">\n<Params name=\"Common\">\n"
               "<Param name=\"Name\" T=\"STRING\" default=\"Layer\" value=\"Slice " + std::to_string(slice) + "\"/>\n"
               "</Params>\n";
        xml += contour;
        xml += "</Slice>\n";
    }
    return xml + "</layers>\n</Screen>\n</screens>\n</ScreenSetup>\n</XmlState>\n";
}

std::string writeTempFile(const std::string& name, const std::string& content) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    const std::wstring wpath = std::wstring(dir) + std::wstring(name.begin(), name.end());
    FILE* f = _wfopen(wpath.c_str(), L"wb");
    if (!f) return std::string();
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
    return platform::utf8FromUtf16(wpath);
}

// The host unloads the plug-in while its slice loader is busy with a large preset: the process
// goes on, and the library leaves memory once the loader's thread has let go of it.
TEST_F(PluginGl, UnloadingWhileTheSliceLoaderParsesALargePresetIsSafe) {
    const std::string preset = writeTempFile("volumary-large-preset.xml", largePreset(40u << 20));
    ASSERT_FALSE(preset.empty());
    ASSERT_TRUE(lib->initialise());
    FFInstanceID instance = instantiate();
    ASSERT_NE(instance, nullptr);
    const FFUInt32 target = parameterNumber(*lib, "Target");
    ASSERT_TRUE(lib->setFloat(instance, target, static_cast<float>(optionIndex(*lib, target, "Each Slice"))));
    ASSERT_TRUE(lib->setText(instance, parameterNumber(*lib, "Preset File"), preset.c_str()));

    const int threadsBefore = threadCount();
    renderFrame(instance);
    bool loaderStarted = false;
    for (int i = 0; i < 50 && !loaderStarted; ++i, Sleep(20)) loaderStarted = threadCount() > threadsBefore;
    if (!loaderStarted) {
        lib->deinstantiate(instance);
        lib->deinitialise();
        GTEST_SKIP() << "rendering in \"Each Slice\" mode started no slice loader thread";
    }

    EXPECT_TRUE(lib->deinstantiate(instance));
    EXPECT_TRUE(lib->deinitialise());
    lib.reset();  // FreeLibrary
    bool unloaded = false;
    for (int i = 0; i < 200 && !unloaded; ++i, Sleep(50)) unloaded = !pluginMapped();
    EXPECT_TRUE(unloaded) << "the library stayed loaded after its loader thread should have ended";
    Sleep(200);  // a crash in code that was unmapped would end the process here
}

}  // namespace
