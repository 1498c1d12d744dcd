// "Each Slice" through plugMain: the plug-in reads the layout named by "Preset File" on its
// own thread, and "Reload Slices" brings in a rewritten file.
#include "e2e_support.h"
#include "tools/volumary-host/plugin_library.h"
#include "tools/volumary-host/host/params.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 54;

// One slice covering the left or the right half of a 1920 x 1080 composition.
std::string halfLayout(bool left) {
    // The slice's corners run clockwise from the top left. The left layout spans x 0 to 960 of
    // 1920, which is columns 0 to 47 of the 96-pixel frame; the right one spans the rest.
    const char* x0 = left ? "0" : "960";
    const char* x1 = left ? "960" : "1920";
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"AdvancedOutput\">"
                       "<ScreenSetup name=\"ScreenSetup\"><CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/>"
                       "<screens><Screen name=\"Screen 1\"><layers><Slice uniqueId=\"1\"><Params name=\"Common\">"
                       "<Param name=\"Name\" T=\"STRING\" default=\"Layer\" value=\"Half\"/></Params><InputRect>") +
           "<v x=\"" + x0 + "\" y=\"0\"/><v x=\"" + x1 + "\" y=\"0\"/><v x=\"" + x1 + "\" y=\"1080\"/><v x=\"" + x0 +
           "\" y=\"1080\"/></InputRect></Slice></layers></Screen></screens></ScreenSetup></XmlState>\n";
}

// The stream closes on return, so the text has been handed over in full before the test tells the
// plug-in to read the file.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Counts of pixels, not shares; zero means nothing in that half passed the alpha threshold.
struct Halves {
    int left = 0;
    int right = 0;
};

// One plug-in instance with the host objects it draws with. It keeps only a reference to the
// library, which must outlive it, and it needs a current OpenGL context from construction to
// destruction.
class SliceHost {
public:
    explicit SliceHost(const vhost::PluginLibrary& library) : lib(library) {
        vhost::createFrameBuffer(fb, kWidth, kHeight);
        vhost::createInputTexture(input, kWidth, kHeight);
        // The input is opaque white all over, so an empty half in the output comes from the slices
        // and not from the picture.
        const std::vector<uint8_t> white(static_cast<size_t>(kWidth) * kHeight * 4, 255);
        vhost::uploadInput(input, white.data());
        params = vhost::listHostParameters(lib, true);
        instance = lib.instantiate(FFGLViewportStruct{0, 0, kWidth, kHeight});
    }
    ~SliceHost() {
        // instantiate() can give null, which the test checks only after construction, so the
        // destructor has to allow for it. The instance goes before the texture and frame buffer it
        // was drawn with.
        if (instance) lib.deinstantiate(instance);
        vhost::releaseInputTexture(input);
        vhost::releaseFrameBuffer(fb);
    }

    // A setting may resolve to several parameter values, which are sent in order, text and numbers
    // by different calls. It stops at the first one refused, and those already sent stay in force.
    bool set(const std::string& name, const std::string* value) {
        std::vector<vhost::ParamValue> values;
        std::string error;
        if (!vhost::resolveSetting(params, name, value, false, values, error)) return false;
        for (const vhost::ParamValue& v : values)
            if (!(v.isText ? lib.setText(instance, v.number, v.text.c_str()) : lib.setFloat(instance, v.number, v.value)))
                return false;
        return true;
    }
    bool set(const std::string& name, const std::string& value) { return set(name, &value); }

    // A button goes down and up again, as a host sends a click.
    bool press(const std::string& name) {
        // An unknown name gives null and so false. The && order sends 1 before 0, and the release
        // is not sent if the press was refused.
        const vhost::HostParameter* p = vhost::findParameter(params, name);
        return p && lib.setFloat(instance, p->number, 1.0f) && lib.setFloat(instance, p->number, 0.0f);
    }

    // Coverage in each half of one frame.
    Halves frame() {
        vhost::beginHostFrame(fb);
        FFGLTextureStruct texture{kWidth, kHeight, kWidth, kHeight, input.name};
        FFGLTextureStruct* inputs[1] = {&texture};
        ProcessOpenGLStruct record{1, inputs, fb.fbo};
        lib.call(ffcode::ProcessOpenGL, &record, instance);
        std::vector<uint8_t> pixels;
        vhost::readFrame(fb, pixels);
        Halves h;
        // Alpha must be above 128, so faint edge pixels that spill over the middle do not count.
        // Column 47 still belongs to the left half and column 48 to the right.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (pixels[(static_cast<size_t>(y) * kWidth + x) * 4 + 3] > 128) (x < kWidth / 2 ? h.left : h.right) += 1;
        return h;
    }

    // Frames until only one half is covered (the loader works in real time), at most 5 s.
    bool waitForHalf(bool left) {
        // The time limit is taken from the steady clock, so a change of the system's date cannot
        // stretch or cut it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            const Halves h = frame();
            if ((left ? h.left : h.right) > 0 && (left ? h.right : h.left) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    const vhost::PluginLibrary& lib;
    vhost::HostFrameBuffer fb;
    vhost::InputTexture input;
    std::vector<vhost::HostParameter> params;
    FFInstanceID instance = nullptr;
};

TEST(EachSlice, PresetFileIsDrawnPerSliceAndReloadSlicesTakesTheRewrittenFile) {
    ASSERT_TRUE(e2e::ensureGl());
    vhost::PluginLibrary lib(e2e::kPluginPath);
    ASSERT_TRUE(lib.valid()) << lib.error();
    const std::string preset = e2e::freshFolder("slices") + "/half.xml";
    writeFile(preset, halfLayout(true));
    {
        SliceHost host(lib);
        ASSERT_NE(host.instance, nullptr);
        // These settings keep the picture flat and still, so that a slice stays within its own
        // half; turned or moving, it could cross the middle and waitForHalf would not see the
        // other half empty.
        for (const char* flat : {"Motion=None", "Intro=None", "Depth=0", "Scale=1", "Perspective=0", "Keying=Alpha Only"}) {
            const std::string s(flat);
            // Splits at the first "=": "Keying=Alpha Only" becomes the name "Keying" and the value
            // "Alpha Only".
            const size_t eq = s.find('=');
            const std::string value = s.substr(eq + 1);
            ASSERT_TRUE(host.set(s.substr(0, eq), &value)) << flat;
        }
        // The baseline for what follows: both halves are covered before any layout is used, so a
        // half that empties later does so because of the slices.
        const Halves whole = host.frame();  // "Whole Frame": the picture covers both halves
        EXPECT_GT(whole.left, 0);
        EXPECT_GT(whole.right, 0);

        ASSERT_TRUE(host.set("Target", "Each Slice"));
        ASSERT_TRUE(host.set("Preset File", preset));
        EXPECT_TRUE(host.waitForHalf(true)) << "the left slice never showed alone";

        // The path stays the same, so "Preset File" has no new value to send and the button alone
        // asks for the new content. The left half was seen alone before, so the right half alone
        // can only come from the rewritten file.
        writeFile(preset, halfLayout(false));
        ASSERT_TRUE(host.press("Reload Slices"));
        EXPECT_TRUE(host.waitForHalf(false)) << "the rewritten layout never showed";
    }
    // The block above has ended, so the instance is already gone when the module shuts down.
    EXPECT_TRUE(lib.deinitialise());
}

}  // namespace
