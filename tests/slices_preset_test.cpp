// The Advanced Output preset model: what parsePreset keeps of a text, and sameSlices.
#include "slices/preset.h"
#include "slices_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using fx::SliceSet;
using namespace slicetest;

SliceSet parsed(const std::string& text) {
    SliceSet set;
    EXPECT_TRUE(fx::parsePreset(text, set)) << text;
    return set;
}

std::vector<std::string> names(const SliceSet& set) {
    std::vector<std::string> out;
    for (const auto& s : set.slices) out.push_back(s.name);
    return out;
}

// A layer element with a custom body under Params / point lists.
std::string layer(const std::string& element, const std::string& params, const std::string& lists) {
    return "<" + element + "><Params name=\"p\">" + params + "</Params>" + lists + "</" + element + ">";
}

TEST(ParsePreset, ReadsScreensSlicesAndComposition) {
    std::string text = preset(screen(slice("Left", 0, 0, 960, 1080) + slice("Right", 960, 0, 960, 1080)) +
                                  screen(slice("Top", 0, 0, 100, 50)),
                              "Stage A");
    SliceSet set = parsed(text);
    EXPECT_EQ(set.compositionWidth, 1920.0f);
    EXPECT_EQ(set.compositionHeight, 1080.0f);
    EXPECT_EQ(set.screenCount, 2);
    EXPECT_EQ(set.presetFile, "Stage A");
    EXPECT_EQ(set.generation, 0u);
    EXPECT_TRUE(set.sourcePath.empty());
    ASSERT_EQ(names(set), (std::vector<std::string>{"Left", "Right", "Top"}));
    EXPECT_EQ(set.slices[0].screen, 1);
    EXPECT_EQ(set.slices[2].screen, 2);
    EXPECT_TRUE(set.slices[1].enabled);
    EXPECT_TRUE(set.slices[1].rectangle);
    EXPECT_EQ(set.slices[1].outline, (std::vector<float>{960, 0, 1920, 0, 1920, 1080, 960, 1080}));
}

TEST(ParsePreset, RejectsWhatIsNoPreset) {
    SliceSet set;
    set.slices.resize(3);  // the reset must clear it
    EXPECT_FALSE(fx::parsePreset("<ScreenSetup />", set));  // 15 bytes
    EXPECT_TRUE(set.slices.empty());
    EXPECT_TRUE(fx::parsePreset("<ScreenSetup  />", set));  // 16 bytes
    EXPECT_FALSE(fx::parsePreset("<XmlState><screens/></XmlState>", set));
    EXPECT_FALSE(fx::parsePreset("", set));
    std::string deep = "<ScreenSetup>";
    for (int i = 0; i < 70; ++i) deep += "<e>";
    EXPECT_FALSE(fx::parsePreset(deep, set));
}

TEST(ParsePreset, LayersCountOnlyUnderScreens) {
    // A layer before any Screen is no layer, nor are its children; screens are counted over
    // the whole document wherever a "screens" element stands.
    std::string text = "<ScreenSetup><layers>" + slice("Early", 0, 0, 10, 10) + "</layers><screens>" +
                       screen(slice("A", 0, 0, 10, 10)) + "</screens><other><screens>" +
                       screen(slice("B", 0, 0, 10, 10)) + "</screens></other><Screen/></ScreenSetup>";
    SliceSet set = parsed(text);
    EXPECT_EQ(names(set), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(set.slices[1].screen, 2);
    EXPECT_EQ(set.screenCount, 2);
}

TEST(ParsePreset, ChoosesAndClosesOutlines) {
    const std::string rect = pointList("InputRect", {0, 0, 100, 0, 100, 50, 0, 50});
    struct Case {
        const char* what;
        std::string lists;
        std::vector<float> outline;
        bool rectangle;
    } cases[] = {
        {"two contour points: the rectangle wins", pointList("InputContour", {1, 1, 2, 2}) + rect,
         {0, 0, 100, 0, 100, 50, 0, 50}, true},
        {"a contour of three wins", rect + pointList("InputContour", {0, 0, 10, 0, 5, 8}), {0, 0, 10, 0, 5, 8}, false},
        {"closing point dropped", pointList("InputContour", {0, 0, 100, 0, 100, 50, 0, 50, 0.0005f, -0.0005f}),
         {0, 0, 100, 0, 100, 50, 0, 50}, true},
        {"triangle closed to three points", pointList("InputContour", {0, 0, 10, 0, 5, 8, 0, 0}), {0, 0, 10, 0, 5, 8},
         false},
        {"self-closing InputRect, later ones ignored",
         "<InputRect/>" + rect + pointList("InputContour", {0, 0, 10, 0, 5, 8}), {0, 0, 10, 0, 5, 8}, false},
        {"points deeper inside the list count",
         "<InputContour><g>" + point(0, 0) + point(4, 0) + "</g>" + point(2, 3) + "</InputContour>", {0, 0, 4, 0, 2, 3},
         false},
        {"unusable points skipped",
         "<InputContour><v x=\"1\"/><v x=\"nan\" y=\"1\"/><v x=\"1e39\" y=\"1\"/><v x=\"inf\" y=\"0\"/>"
         "<v x=\"1000000\" y=\"0\"/><v x=\"0\" y=\"-1000000\"/>" +
             point(999999.9f, 0) + point(0, 0) + point(0, 9) + "</InputContour>",
         {999999.9f, 0, 0, 0, 0, 9}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SliceSet set = parsed(preset(screen(layer("Slice", nameParam("S"), c.lists))));
        ASSERT_EQ(set.slices.size(), 1u);
        EXPECT_EQ(set.slices[0].outline, c.outline);
        EXPECT_EQ(set.slices[0].rectangle, c.rectangle);
    }
}

TEST(ParsePreset, DropsUnusableLayersAndNamesTheRest) {
    std::string layers = layer("Mask", "", pointList("InputRect", {0, 0, 1, 0, 1, 1, 0, 1})) +  // masks skipped
                         layer("Foo", "", pointList("InputRect", {0, 0, 1, 0, 1, 1, 0, 1})) +
                         layer("Foo", "", pointList("InputRect", {0, 0, 1, 0})) +              // too few points
                         layer("Masks", "", pointList("InputRect", {0, 0, 1, 0, 1, 1, 0, 1})) +
                         layer("Foo", nameParam(""), pointList("InputRect", {0, 0, 1, 0, 1, 1, 0, 1})) +
                         "<Slice/>";
    SliceSet set = parsed(preset(screen(layers)));
    EXPECT_EQ(names(set), (std::vector<std::string>{"Foo 1", "Masks 2", "Foo 3"}));
}

TEST(ParsePreset, Params) {
    const std::string rect = pointList("InputRect", {0, 0, 1, 0, 1, 1, 0, 1});
    auto enabledParam = [](const std::string& attributes) { return "<Param name=\"Enabled\" " + attributes + "/>"; };
    struct Case {
        std::string params;
        std::string name;
        bool enabled;
    } cases[] = {
        {enabledParam("value=\"0\""), "L 1", false},
        {enabledParam("value=\"false\""), "L 1", false},
        {enabledParam("value=\"False\""), "L 1", false},
        {enabledParam("value=\"\""), "L 1", false},
        {enabledParam("value=\"FALSE\""), "L 1", true},
        {enabledParam("value=\"no\""), "L 1", true},
        {enabledParam("default=\"0\""), "L 1", false},
        {enabledParam("default=\"0\" value=\"1\""), "L 1", true},   // value beats default
        {enabledParam("novalue=\"0\"") + enabledParam("value=\"0\""), "L 1", false},  // skipped, then the first
        {enabledParam("value=\"1\"") + enabledParam("value=\"0\""), "L 1", true},     // only the first counts
        {nameParam("First") + nameParam("Second"), "First", true},
        {"<Param value=\"X\"/>" + nameParam("Named"), "Named", true},
        {"<Params>" + nameParam("Too deep") + "</Params>", "L 1", true},
        {"<Param name=\"Name\" default=\"Def\"/>", "Def", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        SliceSet set = parsed(preset(screen(layer("L", c.params, rect))));
        ASSERT_EQ(set.slices.size(), 1u);
        EXPECT_EQ(set.slices[0].name, c.name);
        EXPECT_EQ(set.slices[0].enabled, c.enabled);
    }
}

TEST(ParsePreset, Limits) {
    std::vector<float> many;
    for (int i = 0; i < 300; ++i) many.insert(many.end(), {float(i), float(i % 7)});
    SliceSet set = parsed(preset(screen(layer("L", "", pointList("InputContour", many)))));
    ASSERT_EQ(set.slices.size(), 1u);
    EXPECT_EQ(set.slices[0].outline.size(), 512u);
    EXPECT_EQ(set.slices[0].outline[510], 255.0f);

    std::string layers;
    for (int i = 0; i < 4100; ++i) layers += layer("L", "", pointList("InputRect", {0, 0, 1, 0, 1, 1}));
    set = parsed(preset(screen(layers)));
    ASSERT_EQ(set.slices.size(), 4096u);
    EXPECT_EQ(set.slices.back().name, "L 4096");
}

TEST(ParsePreset, RectangleTolerance) {
    struct Case {
        std::vector<float> points;
        bool rectangle;
    } cases[] = {
        {{0, 0, 100, 0, 100, 50, 0, 50}, true},
        {{0, 0, 100, 0, 100, 50, 1.5f, 50}, true},   // deviation 1.5, tolerance 2.0
        {{0, 0, 100, 0, 100, 50, 2.5f, 50}, false},
        {{50, 0, 100, 50, 50, 100, 0, 50}, true},     // turned by 45 degrees
        {{0, 0, 100, 0, 120, 50, 20, 50}, false},     // parallelogram
        {{0, 0, 0.4f, 0, 0.4f, 50, 0, 50}, false},    // a side below half a pixel
        {{0, 0, 100, 0, 100, 50}, false},             // three points
    };
    for (const Case& c : cases) {
        SliceSet set = parsed(preset(screen(layer("L", "", pointList("InputContour", c.points)))));
        ASSERT_EQ(set.slices.size(), 1u);
        EXPECT_EQ(set.slices[0].rectangle, c.rectangle) << testing::PrintToString(c.points);
    }
}

TEST(ParsePreset, TruncatedTextKeepsWhatWasRead) {
    std::string text = preset(screen(slice("A", 0, 0, 10, 10) + slice("B", 0, 0, 10, 10)));
    SliceSet set = parsed(text.substr(0, text.find("<Slice", text.find("A\"")) + 20));
    EXPECT_EQ(names(set), (std::vector<std::string>{"A"}));
    EXPECT_EQ(set.screenCount, 1);
}

TEST(ParsePreset, CompositionSizeFromTheLastElementCarryingIt) {
    SliceSet set = parsed(
        "<ScreenSetup><CurrentCompositionTextureSize width=\" 640.5\" height=\"1e3\"/>"
        "<CurrentCompositionTextureSize width=\"800\"/><CurrentCompositionTextureSize height=\"abc\"/></ScreenSetup>");
    EXPECT_EQ(set.compositionWidth, 800.0f);
    EXPECT_EQ(set.compositionHeight, 0.0f);
}

TEST(ReadXmlNumber, ReadsLikeAtof) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"12.5", 12.5}, {" \t-3", -3},   {"+4e2", 400},   {"1e", 1},     {".5x", 0.5}, {"abc", 0},
                 {"", 0},        {"--5", 0},      {"0x10", 16},    {"-0x1p3", -8}, {"1e400", inf}, {"1e-400", 0},
                 {"-inf", -inf}, {"5.", 5}, {"0x1e5p-2000", 0}};
    for (const Case& c : cases) EXPECT_EQ(fx::readXmlNumber(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isnan(fx::readXmlNumber("nan")));
}

TEST(SameSlices, ComparesWhatTheEffectUses) {
    SliceSet base = parsed(preset(screen(slice("A", 0, 0, 10, 10)), "P"));
    base.sourcePath = "/x.xml";
    struct Case {
        const char* what;
        void (*change)(SliceSet&);
        bool same;
    } cases[] = {
        {"identical", [](SliceSet&) {}, true},
        {"generation, preset name, screen count, rectangle flag",
         [](SliceSet& s) {
             s.generation = 9;
             s.presetFile = "Q";
             s.screenCount = 5;
             s.slices[0].rectangle = false;
         },
         true},
        {"name", [](SliceSet& s) { s.slices[0].name = "B"; }, false},
        {"screen", [](SliceSet& s) { s.slices[0].screen = 2; }, false},
        {"enabled", [](SliceSet& s) { s.slices[0].enabled = false; }, false},
        {"a point", [](SliceSet& s) { s.slices[0].outline[3] = 1; }, false},
        {"point count", [](SliceSet& s) { s.slices[0].outline.resize(6); }, false},
        {"slice count", [](SliceSet& s) { s.slices.push_back(s.slices[0]); }, false},
        {"width", [](SliceSet& s) { s.compositionWidth = 1; }, false},
        {"source", [](SliceSet& s) { s.sourcePath = "/y.xml"; }, false},
    };
    for (const Case& c : cases) {
        SliceSet other = base;
        c.change(other);
        EXPECT_EQ(fx::sameSlices(base, other), c.same) << c.what;
    }
    SliceSet withNaN = base;
    withNaN.compositionWidth = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(fx::sameSlices(withNaN, withNaN));
}

}  // namespace
