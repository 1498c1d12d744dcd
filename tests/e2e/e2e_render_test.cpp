// volumary-host render as a user runs it: the same arguments give the same bytes, and bad
// input ends with one line that says what is wrong, a non-zero status and nothing written.
#include "e2e_support.h"
#include "tools/volumary-host/media/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// `render` on the built plug-in at a small size, then `more` (later options win).
std::vector<std::string> renderArgs(const std::vector<std::string>& more) {
    std::vector<std::string> args = {"render", "--plugin", e2e::kPluginPath, "--size", "96x54", "--fps", "25"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Each run is a separate process writing to its own folder, so equal bytes cannot come from state
// kept within one run or from files left by the other.
TEST(Render, SameArgumentsGiveIdenticalFrames) {
    std::vector<std::string> frames[2];
    for (int run = 0; run < 2; ++run) {
        // The "frames" folder does not exist yet; the tool creates it, so the eight entries
        // counted below are all its own.
        const std::string folder = e2e::freshFolder("same" + std::to_string(run)) + "/frames";
        const e2e::ToolRun r = e2e::runTool(renderArgs(
            {"--frames", "8", "--set", "Motion=Wobble", "--set", "Play Intro", "--bpm", "128", "-o", folder}));
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::vector<std::string> names = e2e::entries(folder);
        ASSERT_EQ(names.size(), 8u);
        for (const std::string& n : names) frames[run].push_back(e2e::readBytes(folder + "/" + n));
    }
    // The size check in each run makes both lists eight long, so the index is valid in both.
    // Comparing inside EXPECT_TRUE keeps a failure from printing whole PNG files.
    for (size_t f = 0; f < frames[0].size(); ++f) EXPECT_TRUE(frames[0][f] == frames[1][f]) << "frame " << f;
}

TEST(Render, EveryOutputKindIsWrittenUnderItsOwnName) {
    const std::string folder = e2e::freshFolder("kinds");
    const struct {
        std::vector<std::string> args;
        const char* name;
    } cases[] = {
        {{"-o", folder + "/one.png", "--frame", "2"}, "one.png"},
        {{"-o", folder + "/sheet.png", "--sheet", "--cells", "4"}, "sheet.png"},
        {{"-o", folder + "/clip.gif"}, "clip.gif"},
        {{"-o", folder + "/clip.mp4"}, "clip.mp4"},
        {{"-o", folder + "/frames/"}, "frames"},
        {{"-o", folder + "/text.png", "--text", "Volumary"}, "text.png"},
        {{"-o", folder + "/rows.png", "--sheet", "--vary", "Keying", "--cells", "2"}, "rows.png"},
    };
    // Collects the one name each case should leave in the shared folder. All cases write side by
    // side, so the listing at the end finds a stray file from any of them.
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        // The common frame count comes first, then the case's own options, and renderArgs puts the
        // fixed ones before both.
        std::vector<std::string> args = {"--frames", "4"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const e2e::ToolRun r = e2e::runTool(renderArgs(args));
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.errors;
        expected.push_back(c.name);
    }
    // The cases stand in no particular order, while the listing is compared element by element and
    // is expected sorted.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(e2e::entries(folder), expected);  // nothing partial left beside them
    EXPECT_EQ(e2e::entries(folder + "/frames").size(), 4u);
}

// An existing folder takes the new frames beside what it held, and no hidden folder is left.
TEST(Render, AnExistingFrameFolderGetsTheNewFramesAndKeepsTheRest) {
    const std::string parent = e2e::freshFolder("existing");
    const std::string folder = parent + "/frames";
    fs::create_directory(folder);
    // An empty file that the tool did not write stands for the folder's earlier content.
    std::FILE* f = std::fopen((folder + "/notes.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // The second run is shorter on purpose. It writes frames 0 and 1 again, and frame_00002.png
    // from the first run must survive, so the folder ends with three frames and the note.
    for (const char* frames : {"3", "2"}) {
        const e2e::ToolRun r = e2e::runTool(renderArgs({"--frames", frames, "-o", folder}));
        ASSERT_EQ(r.status, 0) << r.errors;
    }
    const std::vector<std::string> expected = {"frame_00000.png", "frame_00001.png", "frame_00002.png", "notes.txt"};
    EXPECT_EQ(e2e::entries(folder), expected);
    EXPECT_EQ(e2e::entries(parent), std::vector<std::string>{"frames"});
}

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. After a
// failed load the caller still gets a picture back, so the sweep test checks the sheet's size
// before it cuts blocks from it.
vhost::Picture loadPicture(const std::string& path) {
    vhost::Picture p;
    std::string error;
    EXPECT_TRUE(vhost::loadPictureFile(path, p, error)) << error;
    return p;
}

// Rows [y0, y1) of the w x h block at (x, y) of `p`.
std::vector<uint8_t> block(const vhost::Picture& p, int x, int y, int w, int y0, int y1) {
    // y0 and y1 count from the block's top, not the picture's, so the same pair picks matching
    // rows from a cell in the sheet and from a single render. The caller keeps the block inside
    // the picture; nothing here clips it.
    std::vector<uint8_t> out;
    for (int row = y + y0; row < y + y1; ++row) {
        // Four bytes per pixel and no padding between rows: in a picture 304 wide, column 104 of
        // row 4 starts at byte (4 x 304 + 104) x 4 = 5280.
        const auto first = p.rgba.begin() + (static_cast<size_t>(row) * p.width + x) * 4;
        out.insert(out.end(), first, first + static_cast<size_t>(w) * 4);
    }
    return out;
}

// Each cell of a sweep is the last frame of a render at that value, with its value written in
// the cell's top band; so the cells below that band match single renders byte for byte.
TEST(Render, SweepIsOneLabelledRowOfRendersAcrossTheRange) {
    const std::string folder = e2e::freshFolder("sweep");
    // Shared by the sweep and the single renders, so that a cell and its counterpart have the same
    // frame count, motion and angle.
    const std::vector<std::string> common = {"--frames", "3", "--set", "Intro=None", "--set", "Motion=None",
                                             "--set", "Rotate Y=40"};
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--sheet", "--vary", "Depth=0:0.5", "--cells", "3", "-o", folder + "/sweep.png"});
    e2e::ToolRun r = e2e::runTool(renderArgs(args));
    ASSERT_EQ(r.status, 0) << r.errors;
    const vhost::Picture sheet = loadPicture(folder + "/sweep.png");
    // The band is 54 / 5 + 2 = 12 rows in whole numbers, so rows 0 to 11 of a cell may hold the
    // label and rows 12 to 53 must match the single render.
    constexpr int kW = 96, kH = 54, kGap = 4, kLabelBand = kH / 5 + 2;
    // A gap runs before, between and after the cells: 3 x 96 + 4 x 4 = 304 wide, and 54 + 2 x 4 =
    // 62 high.
    ASSERT_EQ(sheet.width, 3 * kW + 4 * kGap);
    ASSERT_EQ(sheet.height, kH + 2 * kGap);

    // Three cells over 0:0.5 include both ends, which makes the step 0.25.
    const char* values[] = {"0", "0.25", "0.5"};
    std::vector<uint8_t> labels[3];
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(values[c]);
        // Starts again from the shared options, or the settings of the previous cell would pile
        // up.
        args = common;
        const std::string single = folder + "/depth" + std::to_string(c) + ".png";
        // The background is named only here; the bytes match the sheet only if its cells lie on
        // this same colour.
        args.insert(args.end(), {"--set", std::string("Depth=") + values[c], "--background", "#1e1e28", "-o", single});
        r = e2e::runTool(renderArgs(args));
        ASSERT_EQ(r.status, 0) << r.errors;
        const vhost::Picture alone = loadPicture(single);
        // The cells start at x = 4, 104 and 204.
        const int x = kGap + c * (kW + kGap);
        EXPECT_EQ(block(sheet, x, kGap, kW, kLabelBand, kH), block(alone, 0, 0, kW, kLabelBand, kH));
        // The same band of the unlabelled render must differ, which shows that something was drawn
        // over the picture there.
        labels[c] = block(sheet, x, kGap, kW, 0, kLabelBand);
        EXPECT_NE(labels[c], block(alone, 0, 0, kW, 0, kLabelBand)) << "no label";
    }
    EXPECT_NE(labels[0], labels[1]);
    EXPECT_NE(labels[1], labels[2]);
}

struct BadCase {
    std::vector<std::string> args;
    const char* says;  // a part of the message
    int status;        // 2 for a mistake of the command line, 1 for what could not be done
    const char* path;  // PATH for the run, or null
};

TEST(Render, BadInputSaysWhatIsWrongInOneLineAndWritesNothing) {
    const std::string folder = e2e::freshFolder("bad");
    const std::string out = folder + "/out.png";
    // The fake input lives in a folder of its own, so that the output folder has to be empty after
    // every case.
    const std::string fake = e2e::freshFolder("bad-inputs") + "/fake.png";
    std::FILE* f = std::fopen(fake.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("neither a picture, a video nor a library\n", f);
    std::fclose(f);
    // The fragments pin the useful part of each message: the rejected name or value, the accepted
    // range, or a valid choice, as when "Sideways" must be answered with a list holding "Spin Y".
    // The GIF case runs with a PATH that leads nowhere, so ffmpeg cannot be found.
    const BadCase cases[] = {
        {{"--input", folder + "/missing.png"}, "cannot open the input", 1, nullptr},
        {{"--input", fake}, "cannot decode", 1, nullptr},
        {{"--set", "Wobble=1"}, "unknown parameter \"Wobble\"", 2, nullptr},
        {{"--set", "Depth=7"}, "\"Depth\" takes a number from 0 to 1", 2, nullptr},
        {{"--set", "Motion=Sideways"}, "\"Spin Y\"", 2, nullptr},
        {{"--set", "Intro On Clip Start=maybe"}, "takes on, off", 2, nullptr},
        {{"--frobnicate"}, "unknown option \"--frobnicate\"", 2, nullptr},
        {{"--size", "0x90"}, "--size takes a width and a height of at least 1", 2, nullptr},
        {{"--size", "100000x90"}, "beyond this OpenGL's limit", 2, nullptr},
        {{"--plugin", fake}, "give an FFGL 2.x effect", 1, nullptr},
        {{"--plugin", folder + "/none.so"}, "give an FFGL 2.x effect", 1, nullptr},
        {{"--layout", folder + "/missing.xml"}, "missing.xml: cannot open the file", 1, nullptr},
        {{"-o", folder + "/out.gif"}, "ffmpeg is needed", 1, "/nonexistent"},
        {{"-o", folder + "/out.webm"}, "cannot write '.webm' files", 2, nullptr},
        {{"--sheet", "--vary", "Depth=0:2"}, "--vary: \"Depth\" takes a number from 0 to 1, not \"2\"", 2, nullptr},
        {{"--sheet", "--vary", "Depth=0..1"}, "takes a range as LO:HI", 2, nullptr},
        {{"--sheet", "--vary", "Motion=0:3"}, "sweeps a slider or an integer", 2, nullptr},
        {{"--sheet", "--vary", "Depth", "--columns", "2"}, "with --vary each row holds --cells cells", 2, nullptr},
    };
    for (const BadCase& c : cases) {
        // The default output comes before the case's options, so the .gif and .webm cases replace
        // it with their own.
        std::vector<std::string> args = {"--frames", "2", "-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const e2e::ToolRun r = e2e::runTool(renderArgs(args), c.path);
        const std::string& said = r.errors;
        EXPECT_EQ(r.status, c.status) << c.says;
        EXPECT_NE(said.find(c.says), std::string::npos) << "said: " << said;
        // Exactly one newline means one finished line: a second message, or one without its line
        // end, fails.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "said: " << said;
        EXPECT_TRUE(e2e::entries(folder).empty()) << c.says;
    }
}

}  // namespace
