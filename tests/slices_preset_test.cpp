// The Advanced Output preset model: what parsePreset keeps of a text, and sameSlices.
#include "slices/preset.h"
#include "slices/xml_reader.h"
#include "slices/preset_internal.h"
#include "heap_watch.h"
#include "testing/slices_test_util.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

using slices::PresetStatus;
using slices::SliceSet;
using namespace slicetest;

// EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a function
// that returns one. After a failed parse the test goes on with whatever the set holds, so callers
// check the slice count before they index into it.
SliceSet parsed(const std::string& text) {
    SliceSet set;
    EXPECT_EQ(slices::parsePreset(text, set), PresetStatus::Ok) << text;
    return set;
}

// Comparing this list with an expected one checks count, order and names of the slices in a single
// assertion.
std::vector<std::string> names(const SliceSet& set) {
    std::vector<std::string> out;
    for (const auto& s : set.slices) out.push_back(s.name);
    return out;
}

// A layer element with a custom body under Params / point lists.
std::string layer(const std::string& element, const std::string& params, const std::string& lists) {
    // Nothing is escaped here: params and lists go in as ready XML. The point lists stand beside
    // Params, not inside it.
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
    // parsePreset is given a text and no path, so generation and sourcePath stay at their
    // defaults.
    EXPECT_EQ(set.generation, 0u);
    EXPECT_TRUE(set.sourcePath.empty());
    ASSERT_EQ(names(set), (std::vector<std::string>{"Left", "Right", "Top"}));
    // Screens are numbered from 1 in document order, so the slice of the second screen element
    // carries 2.
    EXPECT_EQ(set.slices[0].screen, 1);
    EXPECT_EQ(set.slices[2].screen, 2);
    EXPECT_TRUE(set.slices[1].enabled);
    EXPECT_TRUE(set.slices[1].rectangle);
    // An outline is a flat list of x, y pairs, one corner after another: top left, top right,
    // bottom right, bottom left. For x 960 and width 960 the right edge is 1920.
    EXPECT_EQ(set.slices[1].outline, (std::vector<float>{960, 0, 1920, 0, 1920, 1080, 960, 1080}));
}

TEST(ParsePreset, SaysWhyATextIsNoPreset) {
    // Two slices, so that a cut in the second leaves a complete first one behind, which must still
    // not be handed out.
    const std::string whole = preset(screen(slice("A", 0, 0, 10, 10) + slice("B", 0, 0, 10, 10)));
    std::string deep = "<ScreenSetup>";
    // The loop runs kMaxOpen + 1 times on top of the open ScreenSetup, so the nesting passes the
    // limit whether or not the outermost element is counted.
    for (size_t i = 0; i <= slices::XmlReader::kMaxOpen; ++i) deep += "<e>";
    // The first two rows fix the smallest length: the same element is TooShort at 15 bytes and Ok
    // at 16, the one added space making the difference. The last row shows that only the root must
    // be closed; an inner element left open is accepted.
    struct Case {
        const char* what;
        std::string text;
        PresetStatus status;
    } cases[] = {
        {"15 bytes", "<ScreenSetup />", PresetStatus::TooShort},
        {"16 bytes", "<ScreenSetup  />", PresetStatus::Ok},
        {"empty", "", PresetStatus::TooShort},
        {"no ScreenSetup", "<XmlState><screens/></XmlState>", PresetStatus::NoScreenSetup},
        {"nested too deeply", deep, PresetStatus::TooDeep},
        // A file caught while it is written: whatever slices it holds so far are not the set.
        {"root not closed", whole.substr(0, whole.rfind("</XmlState>")), PresetStatus::CutOff},
        {"cut inside a slice", whole.substr(0, whole.find("<Slice", whole.find("A\"")) + 20), PresetStatus::CutOff},
        {"cut inside the closing tag", whole.substr(0, whole.size() - 4), PresetStatus::CutOff},
        {"whole", whole, PresetStatus::Ok},
        {"an inner element left open", preset(screen(slice("A", 0, 0, 10, 10) + "<Unclosed>")), PresetStatus::Ok},
    };
    for (const Case& c : cases) {
        SliceSet set;
        set.slices.resize(3);  // the reset must clear it
        EXPECT_EQ(slices::parsePreset(c.text, set), c.status) << c.what;
        // A failed parse must leave no slices, neither those read before the failure nor the three
        // put in above, so that a caller cannot take half a file for a set.
        if (c.status != PresetStatus::Ok) {
            EXPECT_TRUE(set.slices.empty()) << c.what;
        }
        EXPECT_FALSE(slices::presetStatusText(c.status).empty());
    }
}

// Names as long as most of the file: the parse holds at most one copy of any part of the text.
TEST(ParsePreset, PeakHeapIsBoundedByTheText) {
    // 4 << 20 is 4194304 bytes, large enough that one extra copy of the name stands out against
    // the fixed allowance in the bound below.
    const size_t kLong = 4 << 20;
    const std::string rect = pointList("InputRect", {0, 0, 1, 0, 1, 1, 0, 1});
    // A thousand children inside the layer with the huge element name: a copy of that name kept
    // for each of them would break the bound at once.
    std::string children;
    for (int i = 0; i < 1000; ++i) children += "<c/>";
    // The repeated piece is 12 bytes long and decodes to the 4 bytes x&yA, hence the expected name
    // size of coded.size() / 12 * 4. The loop stops at the first multiple of 12 that reaches
    // 4194304, which is 4194312, so the name has 1398104 bytes.
    std::string coded;
    while (coded.size() < kLong) coded += "x&amp;y&#65;";
    // The unnamed layer gets its element name cut to kMaxLayerNameBytes plus a blank and the digit
    // 1, hence the + 2. Its end tag is a plain </L>, which the parser accepts though the names
    // differ, so the long name stands in the text only once.
    struct Case {
        const char* what;
        std::string layers;
        size_t nameSize;
    } cases[] = {
        {"unnamed layer with a long element name, cut", "<" + std::string(kLong, 'N') + ">" + rect + children + "</L>",
         slices::kMaxLayerNameBytes + 2},
        {"long Name value with entities", layer("L", nameParam(coded), rect), coded.size() / 12 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = preset(screen(c.layers));
        SliceSet set;
        // The watch starts after the text has been built and is read before the assertions, so
        // that the allocations of neither fall into the measured stretch.
        heaptest::PeakWatch watch;
        ASSERT_EQ(slices::parsePreset(text, set), PresetStatus::Ok);
        const size_t peak = watch.peak();
        ASSERT_EQ(set.slices.size(), 1u);
        EXPECT_EQ(set.slices[0].name.size(), c.nameSize);
        // The allowance beyond the text is 262144 bytes. Holding the coded value and its decoded
        // form together would need about 5.6 million bytes against a bound of about 4.5 million,
        // so that fails as well as two full copies.
        EXPECT_LE(peak, text.size() + (256 << 10));
    }
}

TEST(ReadPresetFile, SaysWhyAFileCannotBeRead) {
    TempDir dir;
    const std::string good = dir.write("good.xml", preset(screen(slice("A", 0, 0, 10, 10))));
    const std::string big = dir.write("big.xml", "");
    // One byte over the limit, the smallest size that must be refused. Resizing the empty file
    // spares building a string of that length.
    resizeFile(big, slices::kMaxPresetBytes + 1);
    // The failures come from two stages: the middle rows fail on the file itself, the last two on
    // its text. Those carry the statuses parsePreset gives, so readPresetFile has to pass them on
    // unchanged. The directory row shows that a path which exists is still refused if it is no
    // regular file.
    struct Case {
        std::string path;
        PresetStatus status;
    } cases[] = {
        {good, PresetStatus::Ok},
        {dir.path("missing.xml"), PresetStatus::CannotOpen},
        {dir.root, PresetStatus::NotRegularFile},
        {big, PresetStatus::TooLarge},
        {dir.write("short.xml", "<ScreenSetup/>"), PresetStatus::TooShort},
        {dir.write("other.xml", "<html><body>a page, not a preset</body></html>"), PresetStatus::NoScreenSetup},
    };
    for (const Case& c : cases) {
        SliceSet set;
        EXPECT_EQ(slices::readPresetFile(c.path, set), c.status) << c.path;
        EXPECT_EQ(set.slices.size(), c.status == PresetStatus::Ok ? 1u : 0u) << c.path;
    }
}

#ifndef _WIN32
// Opening a pipe for reading waits for a writer, for ever if none comes.
TEST(ReadPresetFile, RefusesAPipeWithoutWaiting) {
    TempDir dir;
    const std::string pipe = dir.path("AdvancedOutput.xml");
    // No process opens the other end, so an open that blocks would hang the test instead of
    // failing it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    SliceSet set;
    EXPECT_EQ(slices::readPresetFile(pipe, set), PresetStatus::NotRegularFile);
    std::string text;
    // A device that delivers zeros without end is refused for its kind. TooLarge here would mean
    // that reading had started.
    EXPECT_EQ(platform::readFile("/dev/zero", text, 1024), platform::ReadStatus::NotRegularFile);
}
#endif

TEST(ParsePreset, LayersCountOnlyUnderScreens) {
    // A layer before any Screen is no layer, nor are its children; screens are counted over
    // the whole document wherever a "screens" element stands.
    std::string text = "<ScreenSetup><layers>" + slice("Early", 0, 0, 10, 10) + "</layers><screens>" +
                       screen(slice("A", 0, 0, 10, 10)) + "</screens><other><screens>" +
                       screen(slice("B", 0, 0, 10, 10)) + "</screens></other><Screen/></ScreenSetup>";
    SliceSet set = parsed(text);
    // Early is missing because its layers element stands before the first Screen.
    EXPECT_EQ(names(set), (std::vector<std::string>{"A", "B"}));
    // The count goes on across the two screens elements instead of starting again, so B is on
    // screen 2. The last Screen element stands outside both and does not raise screenCount.
    EXPECT_EQ(set.slices[1].screen, 2);
    EXPECT_EQ(set.screenCount, 2);
}

TEST(ParsePreset, ChoosesAndClosesOutlines) {
    // The corners span 100 by 50, unlike those of the contours that compete with it, so the
    // outline shows which list was chosen.
    const std::string rect = pointList("InputRect", {0, 0, 100, 0, 100, 50, 0, 50});
    // A contour beats the rectangle wherever it stands, but only with at least three usable
    // points. A last point that nearly repeats the first is dropped: with 0.0005 and -0.0005 five
    // points become four, and the rectangle test can succeed. Coordinates must be finite as floats
    // and below 1000000 in size, so 1e39 and 1000000 are skipped while 999999.9 stays. A skipped
    // point does not end the list.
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
        // The floats are compared exactly: choosing and closing an outline may drop points but
        // must not alter those it keeps.
        EXPECT_EQ(set.slices[0].outline, c.outline);
        EXPECT_EQ(set.slices[0].rectangle, c.rectangle);
    }
}

TEST(ParsePreset, NamesFromLongLayerElementsAreCutBeforeACharacter) {
    const std::string rect = pointList("InputRect", {0, 0, 1, 0, 1, 1, 0, 1});
    // A layer without a Name is called by its element name, a blank and its number. In the last
    // row the two bytes of the final character would end one byte past the limit; keeping only the
    // first would leave broken UTF-8, so the name ends at kMaxLayerNameBytes - 1.
    const struct {
        std::string element;
        std::string name;
    } cases[] = {
        {std::string(slices::kMaxLayerNameBytes, 'N'), std::string(slices::kMaxLayerNameBytes, 'N') + " 1"},
        {std::string(slices::kMaxLayerNameBytes + 1, 'N'), std::string(slices::kMaxLayerNameBytes, 'N') + " 1"},
        // A two-byte character across the limit goes whole.
        {std::string(slices::kMaxLayerNameBytes - 1, 'N') + "\xC3\xA9", std::string(slices::kMaxLayerNameBytes - 1, 'N') + " 1"},
    };
    for (const auto& c : cases) {
        SliceSet set = parsed(preset(screen("<" + c.element + ">" + rect + "</" + c.element + ">")));
        ASSERT_EQ(set.slices.size(), 1u);
        // The message gives the length of the element name, which is enough to tell the rows apart
        // without printing the long text again.
        EXPECT_EQ(set.slices[0].name, c.name) << c.element.size();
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
    // The number is the position among the layers kept, not a count per element name: the Mask,
    // the Foo with two points and the empty Slice use up none. An empty Name counts as no name.
    // Only the exact element name Mask is skipped, so Masks stays.
    EXPECT_EQ(names(set), (std::vector<std::string>{"Foo 1", "Masks 2", "Foo 3"}));
}

TEST(ParsePreset, Params) {
    const std::string rect = pointList("InputRect", {0, 0, 1, 0, 1, 1, 0, 1});
    // The attributes are passed as raw text, so that a row can leave out value, give only default,
    // or use an attribute the parser does not know.
    auto enabledParam = [](const std::string& attributes) { return "<Param name=\"Enabled\" " + attributes + "/>"; };
    // Just four spellings disable a layer: 0, false, False and the empty text; FALSE and no leave
    // it enabled. The first Param of a name that has a value or a default decides, and one with
    // neither is passed over. Params are read only directly under the layer's Params, so a nested
    // one leaves the fallback name L 1.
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
    // Each x equals the index of its point, so a value in the outline tells which point it came
    // from.
    for (int i = 0; i < 300; ++i) many.insert(many.end(), {float(i), float(i % 7)});
    SliceSet set = parsed(preset(screen(layer("L", "", pointList("InputContour", many)))));
    ASSERT_EQ(set.slices.size(), 1u);
    // Of 300 points 256 are kept, which makes 512 floats. Index 510 is the x of point 255, so it
    // is the tail that is cut and not the start.
    EXPECT_EQ(set.slices[0].outline.size(), 512u);
    EXPECT_EQ(set.slices[0].outline[510], 255.0f);

    std::string layers;
    // Four layers more than the limit of 4096. The last name shows that the first 4096 are kept
    // and the surplus at the end is dropped.
    for (int i = 0; i < 4100; ++i) layers += layer("L", "", pointList("InputRect", {0, 0, 1, 0, 1, 1}));
    set = parsed(preset(screen(layers)));
    ASSERT_EQ(set.slices.size(), 4096u);
    EXPECT_EQ(set.slices.back().name, "L 4096");
}

TEST(ParsePreset, RectangleTolerance) {
    // Equal opposite sides are not enough, as the parallelogram shows, and the sides need not
    // follow the axes, as the turned square shows.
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
        // The points go in as a contour, so the flag has to come from their positions and not from
        // the kind of list they stood in.
        SliceSet set = parsed(preset(screen(layer("L", "", pointList("InputContour", c.points)))));
        ASSERT_EQ(set.slices.size(), 1u);
        EXPECT_EQ(set.slices[0].rectangle, c.rectangle) << testing::PrintToString(c.points);
    }
}

TEST(ParsePreset, CompositionSizeFromTheLastElementCarryingIt) {
    SliceSet set = parsed(
        "<ScreenSetup><CurrentCompositionTextureSize width=\" 640.5\" height=\"1e3\"/>"
        "<CurrentCompositionTextureSize width=\"800\"/><CurrentCompositionTextureSize height=\"abc\"/></ScreenSetup>");
    // Width and height are tracked apart. The second element replaces only the width, 640.5 by
    // 800; the third replaces only the height. Its text is no number and reads as 0, which still
    // overwrites the earlier 1000.
    EXPECT_EQ(set.compositionWidth, 800.0f);
    EXPECT_EQ(set.compositionHeight, 0.0f);
}

TEST(ReadXmlNumber, ReadsLikeAtof) {
    const double inf = std::numeric_limits<double>::infinity();
    // Reading stops at the first character that does not fit, and what came before it counts: 1e
    // gives 1, and 0xinf gives the 0 before the x. Hex exponents are powers of two, so -0x1p3 is
    // -8. Too large a number becomes infinity, too small a one 0.
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"12.5", 12.5}, {" \t-3", -3},   {"+4e2", 400},   {"1e", 1},     {".5x", 0.5}, {"abc", 0},
                 {"", 0},        {"--5", 0},      {"0x10", 16},    {"-0x1p3", -8}, {"1e400", inf}, {"1e-400", 0},
                 {"-inf", -inf}, {"5.", 5}, {"0x1e5p-2000", 0}, {"0xinf", 0}, {"-0xnan", 0}};
    for (const Case& c : cases) EXPECT_EQ(slices::readXmlNumber(c.text), c.value) << c.text;
    // NaN is unequal to itself, so it cannot stand in the table, where values are compared with
    // ==.
    EXPECT_TRUE(std::isnan(slices::readXmlNumber("nan")));
}

// Checked against glibc's strtod; other C libraries read some edges otherwise.
#ifdef __GLIBC__
// Equal as the C library's strtod gives it: the same bits, or NaN of the same sign for NaN.
::testing::AssertionResult sameAsStrtod(const std::string& text) {
    const double expected = std::strtod(text.c_str(), nullptr);
    // Both ways of reading the digits: the one a system lacks must still read as the other.
    const struct {
        const char* name;
        slices::DigitReader read;
    } readers[] = {{"from_chars", slices::digitsByFromChars}, {"strtod_l", slices::digitsByStrtod}};
    for (const auto& reader : readers) {
        const double got = slices::readXmlNumberWith(text, reader.read);
        uint64_t a, b;
        // Comparing the bits tells 0 from -0, which == would treat as equal. For NaN only the sign
        // is compared, since the payload may differ.
        std::memcpy(&a, &expected, sizeof a);
        std::memcpy(&b, &got, sizeof b);
        const bool same =
            std::isnan(expected) ? std::isnan(got) && std::signbit(got) == std::signbit(expected) : a == b;
        if (!same)
            return ::testing::AssertionFailure()
                   << "\"" << text << "\": strtod " << expected << ", read by " << reader.name << " " << got;
    }
    return ::testing::AssertionSuccess();
}

// Numbers made to probe the edges: long mantissas of zeros and digits, exponents near and far
// beyond the range, hex forms, names, stray signs and prefixes.
std::string numberLike(std::mt19937_64& random) {
    const auto pick = [&](const std::string& from) { return from[random() % from.size()]; };
    // The result lies between 0 and most, both included.
    const auto count = [&](size_t most) { return static_cast<size_t>(random() % (most + 1)); };
    // Only one run in four may reach the given length; the others are capped at 3, even where most
    // is 1 or 2. So several signs or dots in a row do occur, while long runs stay rare enough to
    // keep the texts short.
    const auto run = [&](const std::string& from, size_t most) {
        std::string out;
        for (size_t n = count(random() % 4 == 0 ? most : 3); n > 0; --n) out += pick(from);
        return out;
    };
    std::string s = run(" \t\n\v\f\r", 2) + run("+-", 2);
    switch (random() % 4) {
    case 0: {  // decimal
        s += std::string(count(random() % 3 == 0 ? 400 : 3), '0') + run("0123456789", 400);
        if (random() % 2) s += "." + std::string(count(random() % 3 == 0 ? 400 : 3), '0') + run("0123456789", 400);
        // Up to 25 exponent digits, more than a 64-bit integer can hold, so a reader that adds
        // them up has to cope with overflow.
        if (random() % 2) s += pick("eE") + run("+-", 2) + run("0123456789", random() % 8 == 0 ? 25 : 4);
        break;
    }
    case 1: {  // hex
        s += std::string("0") + pick("xX") + run(".", 1) + run("0123456789abcdefABCDEF", 300);
        if (random() % 2) s += "." + run("0123456789abcdefABCDEF", 300);
        // In hex text e is a digit and not an exponent mark, so picking it here checks that a sign
        // after it ends the number.
        if (random() % 2) s += pick("pPeE") + run("+-", 2) + run("0123456789", random() % 8 == 0 ? 25 : 5);
        break;
    }
    case 2: {  // words
        static const char* words[] = {"inf", "INF", "infinity", "InFiNiTy", "infinit", "nan", "NaN", "nan()", "nan(12)",
                                      "nan(0x1f)", "nan(a_b)", "nan(a-b)", "nan(", "in", "na", "0x", "0X", ".", "e5", "x"};
        s += words[random() % (sizeof words / sizeof *words)];
        break;
    }
    default:  // anything from the characters numbers are made of
        s += run("0123456789.eEpPxX+-abcdfinAINFty() ", 40);
        break;
    }
    // Trailing characters that may continue the number or end it, to probe where reading stops.
    return s + run("0123456789.eEpPxX+- ;", 2);
}

TEST(ReadXmlNumber, MatchesStrtodOnEdgesAndRandomText) {
    // strtod takes its decimal point from the locale. With a comma there the expected values would
    // be wrong, so the test stops at once.
    ASSERT_STREQ(std::localeconv()->decimal_point, ".");
    const std::string zeros(500, '0'), nines(500, '9');
    // The long rows pair a mantissa far out of range with an exponent that brings it back: 1, 500
    // zeros and e-400 is 1e100, and 0x1 with 500 hex zeros is 2 to the 2000th, which p-2000 turns
    // into 1. A reader that limits the mantissa or the exponent on its own gets these wrong.
    // Others sit at rounding borders: 0x1p-1075 is half the smallest double.
    const std::string edges[] = {
        "-", "+", " -", "-.", "-e5", "-x", "-0", "-0x", "-0x.p1", "0x.8p1", "0x1p", "0x1p+", "0x1.p-1", "0X1P3",
        "0xinf", "-0xinf", "0xnan", "0x-1", "0x+1", "+-1", "-+1", "1e+", "1e-", ".e5", "1.e5", "infinity", "-infinity",
        "infinit", "nan(abc)", "-nan", "nan(", "1e308", "1.7976931348623157e308", "1.7976931348623159e308", "2e308",
        "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "1e-310", "2.2250738585072011e-308",
        "0x1p-1074", "0x1p-1075", "0x1.0000000000001p-1075", "0x1p1023", "0x1p1024", "0x1.fffffffffffff8p1023",
        "1" + zeros + "e-400", "1" + zeros + "e-900", "0." + zeros + "1e400", "0." + zeros + "1e900",
        "0." + zeros + "1e-400", nines + "e-200", nines + "e-900", "0x1" + zeros + "p-2000", "0x0." + zeros + "1p2100",
        "1e99999999999999999999", "1e-99999999999999999999", "0e99999", "0." + zeros + "e999999",
    };
    for (const std::string& text : edges) EXPECT_TRUE(sameAsStrtod(text));
    // A fixed seed, so that a failing text turns up again on the next run of the same build.
    std::mt19937_64 random(20261213);
    int failures = 0;
    // Stops after 20 failures, since one mistake in the reader can spoil thousands of the 300000
    // texts.
    for (int i = 0; i < 300000 && failures < 20; ++i) {
        const std::string text = numberLike(random);
        if (!sameAsStrtod(text)) {
            ADD_FAILURE() << sameAsStrtod(text).message();
            ++failures;
        }
    }
}
#endif

TEST(SameSlices, ComparesWhatTheEffectUses) {
    // The outline is 0, 0, 10, 0, 10, 10, 0, 10. Setting index 3 below moves the y of the second
    // point, and resizing to 6 drops the fourth point while the first three stay equal.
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
        // A fresh copy for each row, so that changes do not add up and a difference can be put
        // down to one field.
        SliceSet other = base;
        c.change(other);
        EXPECT_EQ(slices::sameSlices(base, other), c.same) << c.what;
    }
    SliceSet withNaN = base;
    withNaN.compositionWidth = std::numeric_limits<float>::quiet_NaN();
    // The set is compared with itself: NaN differs from NaN, so the result is false, and a
    // shortcut for equal addresses would break this.
    EXPECT_FALSE(slices::sameSlices(withNaN, withNaN));
}

}  // namespace
