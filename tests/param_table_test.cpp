// The parameter table as a host sees it through plugMain.
#include "effect/params.h"
#include "framework/param_spec.h"
#include "test_support.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using vhost::PluginLibrary;

// An entry's position in kExpected is its host number, so the order of the entries matters as much
// as their contents. A colour takes four entries in a row.
struct HostParam {
    const char* name;
    FFUInt32 type;
    const char* group;
    float defaultValue;
    // What the host is told as the range, which for options is 0 to 1 however many there are.
    // Motion therefore has default 4 outside its range of 0 to 1, and its index is not clamped to
    // that range.
    float min, max;
    const char* options;  // option names joined by "|", for option parameters
};

constexpr FFUInt32 kOpt = fftype::Option, kInt = fftype::Integer, kSld = fftype::Standard,
                   kTxt = fftype::Text, kFil = fftype::File, kEvt = fftype::Event, kTgl = fftype::Boolean;

// Written out apart from the list in effect/params.h on purpose: hosts save values by number,
// so any change here is a change to what saved sets mean.
const HostParam kExpected[] = {
    {"Target", kOpt, "Mode", 0, 0, 1, "Whole Frame|Each Slice"},
    {"Slices", kOpt, "Slices", 0, 0, 1, "Advanced Output|Grid|Full Frame"},
    {"Screen", kOpt, "Slices", 0, 0, 1, "All|1|2|3|4|5|6|7|8|9|10|11|12"},
    {"Slice From", kInt, "Slices", 0, 0, 512, nullptr},
    {"Slice To", kInt, "Slices", 0, 0, 512, nullptr},
    {"Name Filter", kTxt, "Slices", 0, 0, 1, nullptr},
    {"Grid Columns", kInt, "Slices", 4, 1, 64, nullptr},
    {"Grid Rows", kInt, "Slices", 2, 1, 64, nullptr},
    {"Grid Gap", kSld, "Slices", 0, 0, 200, nullptr},
    {"Preset File", kFil, "Slices", 0, 0, 1, nullptr},
    {"Reload Slices", kEvt, "Slices", 0, 0, 1, nullptr},
    {"Motion", kOpt, "Motion", 4, 0, 1,
     "None|Spin Y|Spin X|Spin Z|Swing|Nod|Wobble|Orbit|Tumble|Flip|Pendulum|Float|Pulse|Shake"},
    {"Speed", kSld, "Motion", 0.35f, 0, 4, nullptr},
    {"Amount", kSld, "Motion", 0.7f, 0, 1, nullptr},
    {"BPM Sync", kOpt, "Motion", 0, 0, 1, "Off|8 Beats|4 Beats|2 Beats|1 Beat|1/2 Beat"},
    {"Stagger", kSld, "Motion", 0.15f, 0, 1, nullptr},
    {"Rotate X", kSld, "Transform", 0, -180, 180, nullptr},
    {"Rotate Y", kSld, "Transform", 0, -180, 180, nullptr},
    {"Rotate Z", kSld, "Transform", 0, -180, 180, nullptr},
    {"Scale", kSld, "Transform", 0.8f, 0.05f, 4, nullptr},
    {"Position X", kSld, "Transform", 0, -1, 1, nullptr},
    {"Position Y", kSld, "Transform", 0, -1, 1, nullptr},
    {"Depth", kSld, "Transform", 0.12f, 0, 1, nullptr},
    {"Perspective", kSld, "Transform", 0.4f, 0, 1, nullptr},
    {"Intro", kOpt, "Intro", 1, 0, 1, "None|Zoom In|Spin In|Flip In|Twist In|Swing In|Pop"},
    {"Intro Time", kSld, "Intro", 1.2f, 0.1f, 6, nullptr},
    {"Intro On Clip Start", kTgl, "Intro", 1, 0, 1, nullptr},
    {"Play Intro", kEvt, "Intro", 0, 0, 1, nullptr},
    {"Keying", kOpt, "Key", 1, 0, 1, "Alpha Only|Black Background|White Background"},
    {"Key Threshold", kSld, "Key", 0.08f, 0, 1, nullptr},
    {"Key Softness", kSld, "Key", 0.08f, 0, 1, nullptr},
    {"Side Color", fftype::Hue, "Sides", 0, 0, 1, nullptr},
    {"Side Color_saturation", fftype::Saturation, "Sides", 0, 0, 1, nullptr},
    {"Side Color_brightness", fftype::Brightness, "Sides", 32.0f / 255.0f, 0, 1, nullptr},
    {"Side Color_alpha", fftype::Alpha, "Sides", 1, 0, 1, nullptr},
    {"Side Tint", kSld, "Sides", 0, 0, 1, nullptr},
    {"Side Darkness", kSld, "Sides", 0.45f, 0, 1, nullptr},
    {"Depth Shade", kSld, "Sides", 0.5f, 0, 1, nullptr},
    {"Back Face", kOpt, "Sides", 0, 0, 1, "Image|Dark|Side Color"},
    {"Light", kSld, "Light", 0.5f, 0, 1, nullptr},
    {"Light X", kSld, "Light", -0.4f, -1, 1, nullptr},
    {"Light Y", kSld, "Light", 0.5f, -1, 1, nullptr},
    {"Shine", kSld, "Light", 0.35f, 0, 1, nullptr},
    {"Shine Speed", kSld, "Light", 0.35f, 0, 4, nullptr},
    {"Quality", kOpt, "Output", 1, 0, 1, "Low|Medium|High"},
    {"FX Opacity", kSld, "Output", 1, 0, 1, nullptr},
};
// The checks below index kExpected by host number up to kHostParamCount, so a shorter list would
// be read past its end. Adding a row to the parameter table stops the build here until its entry
// is written by hand.
static_assert(std::size(kExpected) == effect::kHostParamCount, "the list and the saved numbers agree");

// These types report one element with an empty name although they offer no choices. Types that are
// neither listed here nor given options, such as toggles and events, report no elements at all.
bool hasOneBlankElement(FFUInt32 type) { return type == kSld || type == kInt || type == kTxt || type >= 200; }

}  // namespace

// Takes the host as an argument, so the same expectations can be run against any PluginLibrary. A
// failed ASSERT returns from this function only; the calling test carries on after it.
void testsupport::expectHostSeesParamTable(const PluginLibrary& host) {
    ASSERT_EQ(host.parameterCount(), effect::kHostParamCount);
    for (FFUInt32 n = 0; n < effect::kHostParamCount; ++n) {
        const HostParam& e = kExpected[n];
        SCOPED_TRACE("host parameter " + std::to_string(n) + " " + e.name);
        EXPECT_EQ(host.parameterName(n), e.name);
        EXPECT_EQ(host.parameterType(n), e.type);
        EXPECT_EQ(host.parameterGroup(n), e.group);
        // Types that count as text give their default as a string, so the 0 in their kExpected
        // entry is only a filler and is not compared.
        if (fftype::isText(e.type))
            EXPECT_EQ(host.parameterDefaultText(n), "");
        else
            EXPECT_FLOAT_EQ(host.parameterDefault(n), e.defaultValue);
        // No entry has -9 as a bound, so a call that reports success without writing the range is
        // caught by the comparisons below.
        RangeStruct range{-9, -9};
        ASSERT_TRUE(host.parameterRange(n, range));
        EXPECT_FLOAT_EQ(range.min, e.min);
        EXPECT_FLOAT_EQ(range.max, e.max);
        EXPECT_EQ(host.call(ffcode::GetParameterVisibility, n).UIntValue, 1u);
        EXPECT_EQ(host.call(ffcode::GetParameterUsage, n).UIntValue, 0u);
        EXPECT_EQ(host.call(ffcode::GetNumElementSeparators, n).UIntValue, 0u);

        // Builds the expected element names: the split options, one blank for the types above, or
        // none. Grid Columns expects one blank name, Target two names and Play Intro an empty
        // list.
        std::vector<std::string> options = e.options ? fx::splitOptions(e.options) : std::vector<std::string>();
        if (hasOneBlankElement(e.type)) options = {""};
        // Fatal on purpose: with different counts the loop would ask for elements the host does
        // not have, or miss some that it does.
        ASSERT_EQ(host.elementCount(n), options.size());
        for (FFUInt32 j = 0; j < options.size(); ++j) {
            EXPECT_EQ(host.elementName(n, j), options[j]);
            // An option's value is its index, so choosing "Each Slice" for Target sends 1. This is
            // why saved sets depend on the order of the names. The single blank element has value
            // 0.
            EXPECT_FLOAT_EQ(host.elementValue(n, j), e.options ? static_cast<float>(j) : 0.0f);
        }
        // Asks for the first index past the end: 2 for Target with its two options, 0 for a
        // parameter without elements. The name call answers with a null pointer, the value call
        // with a failure code.
        GetParameterElementNameStruct past{n, static_cast<FFUInt32>(options.size())};
        EXPECT_EQ(host.call(ffcode::GetParameterElementName, &past).PointerValue, nullptr);
        EXPECT_TRUE(PluginLibrary::failed(host.call(ffcode::GetParameterElementValue, &past)));

        const bool presetFile = std::strcmp(e.name, "Preset File") == 0;
        EXPECT_EQ(host.fileExtensionCount(n), presetFile ? 1u : 0u);
        if (presetFile) {
            EXPECT_EQ(host.fileExtension(n, 0), "xml");
        }
        // The same check one past the end for extensions: index 1 for Preset File, which has only
        // "xml", and index 0 for all others.
        GetFileParameterExtensionStruct pastExtension{n, presetFile ? 1u : 0u};
        EXPECT_EQ(host.call(ffcode::GetFileParameterExtension, &pastExtension).PointerValue, nullptr);
    }
}

TEST(ParamTable, HostSeesTheTableThroughPlugMain) {
    testsupport::expectHostSeesParamTable(testsupport::inProcessHost());
}

// Numbers past the table: names, option texts and extensions are null, numbers fail, the
// range reads 0..1.
TEST(ParamTable, NumbersThatDoNotExist) {
    const PluginLibrary& host = testsupport::inProcessHost();
    // kHostParamCount is the first number past the table and catches an off-by-one bound. The two
    // largest catch arithmetic on the number that wraps around: adding 1 to 0xFFFFFFFF gives 0,
    // which would be a valid parameter.
    for (FFUInt32 n : {effect::kHostParamCount, effect::kHostParamCount + 1, 1000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(host.call(ffcode::GetParameterName, n).PointerValue, nullptr);
        EXPECT_TRUE(PluginLibrary::failed(host.call(ffcode::GetParameterType, n)));
        EXPECT_TRUE(PluginLibrary::failed(host.call(ffcode::GetParameterDefault, n)));
        EXPECT_TRUE(PluginLibrary::failed(host.call(ffcode::GetNumParameterElements, n)));
        EXPECT_TRUE(PluginLibrary::failed(host.call(ffcode::GetParameterVisibility, n)));
        EXPECT_EQ(host.fileExtensionCount(n), 0u);
        EXPECT_EQ(host.fileExtension(n, 0), "");
        // The helper returns a string, so a missing name reads as empty here, just like the blank
        // element of an existing slider. The failed element count above is what tells the two
        // apart.
        EXPECT_EQ(host.elementName(n, 0), "");
        // A range query succeeds even for a number that does not exist. The -9 values make sure
        // that 0 and 1 were really written by the call.
        RangeStruct range{-9, -9};
        ASSERT_TRUE(host.parameterRange(n, range));
        EXPECT_EQ(range.min, 0.0f);
        EXPECT_EQ(range.max, 1.0f);
        // A valid buffer with its true size is passed, so the failure can only come from the
        // parameter number.
        char buffer[8] = "x";
        GetStringStruct group{n, {buffer, sizeof buffer}};
        EXPECT_TRUE(PluginLibrary::failed(host.call(ffcode::GetParameterGroup, &group)));
    }
}
