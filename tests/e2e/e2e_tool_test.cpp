// Every command of volumary-host ends a mistake the same way: one line on stderr, status 2 for
// a command line it does not take, 1 for a file or a plug-in it could not use. What it does
// instead of what was asked, it says in one line on stderr and goes on.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

struct MistakeCase {
    std::vector<std::string> args;
    int status;
    std::string says;  // a part of the message
};

TEST(Tool, TheSameKindOfMistakeEndsWithTheSameStatusInEveryCommand) {
    const std::string missing = e2e::freshFolder("mistakes") + "/missing";
    const MistakeCase cases[] = {
        {{"info", "--frobnicate"}, 2, "unknown option \"--frobnicate\"; info takes"},
        {{"render", "--frobnicate"}, 2, "unknown option \"--frobnicate\"; render takes"},
        {{"bench", "--frobnicate"}, 2, "unknown option \"--frobnicate\"; bench takes"},
        {{"slices", "--frobnicate", "a.xml"}, 2, "unknown option \"--frobnicate\"; slices takes"},
        {{"find-preset", "--frobnicate"}, 2, "unknown option \"--frobnicate\"; find-preset takes"},
        {{"info", "--plugin"}, 2, "--plugin needs a value"},
        {{"bench", "--plugin", e2e::kPluginPath, "--set", "Wobble=1"}, 2, "unknown parameter \"Wobble\""},
        {{"slices"}, 2, "slices takes one FILE"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"info", "--plugin", missing + ".so"}, 1, missing},
        {{"bench", "--plugin", missing + ".so"}, 1, missing},
        {{"slices", missing + ".xml"}, 1, "cannot open the file"},
        {{"render", "--plugin", e2e::kPluginPath, "--input", missing + ".png"}, 1, "cannot open the input"},
        {{"bench", "--plugin", e2e::kPluginPath, "--input", missing + ".png"}, 1, "cannot open the input"},
        {{"render", "--plugin", e2e::kPluginPath, "--layout", missing + ".xml"}, 1, "missing.xml: cannot open the file"},
    };
    for (const MistakeCase& c : cases) {
        const e2e::ToolRun r = e2e::runTool(c.args);
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        EXPECT_EQ(r.status, c.status) << r.errors;
        EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
        // An unknown command also lists the commands.
        if (c.args[0] != "frobnicate") {
            EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
        }
    }
}

// `render` on the built plug-in, small and short, then `more` (later options win).
std::vector<std::string> render(const std::string& output, const std::vector<std::string>& more) {
    std::vector<std::string> args = {"render", "--plugin", e2e::kPluginPath, "--size", "64x36", "--frames", "2",
                                     "-o", output};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// What a first-time user tries, and what the tool must answer: a refusal with the status of
// its kind, or the picture with one line on stderr that says how it differs from what was
// asked. Empty words: nothing is said.
TEST(Tool, AFirstTimeUsersMistakesAreRefusedOrToldNeverPassedOverInSilence) {
    namespace fs = std::filesystem;
    const std::string folder = e2e::freshFolder("first-time");
    const std::string out = folder + "/out.png";
    const std::string layout = std::string(e2e::kSourceDir) + "/tests/e2e/data/three_slices.xml";
    const std::string cutOff = folder + "/cut.xml";
    {
        std::ifstream whole(layout, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        std::ofstream(cutOff, std::ios::binary) << text.substr(0, text.size() / 2);
    }
    const MistakeCase cases[] = {
        {render(out, {"--size", "100000x100000"}), 2, "--size 100000x100000 is beyond this OpenGL's limit"},
        {render(out, {"--layout", std::string(e2e::kSourceDir) + "/README.md"}), 1, "not an Advanced Output file"},
        {render(out, {"--layout", cutOff}), 1, "cut off"},
        {render(out, {"--layout", layout, "--set", "Name Filter=zzz"}), 0,
         "no slice was selected, so the effect draws the Whole Frame object: \"Name Filter\" \"zzz\" matches no"},
        {render(out, {"--layout", layout, "--set", "Slice From=3", "--set", "Slice To=2"}), 0,
         "\"Slice From\" 3 is above \"Slice To\" 2"},
        {render(out, {"--layout", layout, "--set", "Screen=2"}), 0, "\"Screen\" 2 has no slices"},
        {render(out, {"--layout", layout, "--set", "Name Filter=right"}), 0, ""},
        {render(out, {"--frames=3", "--set=Intro=None", "--size=32x18"}), 0, ""},
        {render(out, {"--sheet=yes"}), 2, "--sheet takes no value"},
        {render(out, {"--background", "#-1-1-1"}), 2, "--background takes a colour as #rrggbb, not \"#-1-1-1\""},
        {render(out, {"--frames", " 3"}), 2, "--frames takes a number from 1"},
        {render(out, {"--columns", "5"}), 2, "--columns shapes a contact sheet; add --sheet"},
        {render(folder + "/made/deeper/x.png", {}), 0, "made the folder " + folder + "/made for the output"},
        {render(out, {"--input", folder}), 1, "is a folder"},
        {render(out, {"--text", "\xE6\x97\xA5\xE6\x9C\xAC ok"}), 0, "no letters for \"\xE6\x97\xA5\xE6\x9C\xAC\""},
        {render(folder + "/still.png", {"--frames", "1"}), 0, "fully transparent: at frame 0 the \"Intro\" has only just begun; add --set Intro=None"},
        {render(folder + "/odd.mp4", {"--size", "41x21"}), 0, "the video is 42x22"},
        {{"find-preset", "--documents", folder + "/no-such-folder"}, 1, "no-such-folder does not exist"},
        {{"bench", "--plugin", e2e::kPluginPath, "--set", "quality=Low"}, 2, "bench sets \"Quality\" itself"},
    };
    for (const MistakeCase& c : cases) {
        const e2e::ToolRun r = e2e::runTool(c.args);
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(r.status, c.status) << r.errors;
        if (c.says.empty()) {
            EXPECT_EQ(r.errors, "");
        } else {
            EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
            EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
        }
    }
    EXPECT_TRUE(fs::is_regular_file(folder + "/made/deeper/x.png"));
}

// The guide's sample stage renders as the guide shows it: every slice selected, nothing said.
TEST(Tool, TheGuidesSampleLayoutRenders) {
    const std::string stage = std::string(e2e::kSourceDir) + "/examples/stage.xml";
    const std::string out = e2e::freshFolder("guide-layout") + "/stage.png";
    e2e::ToolRun r = e2e::runTool({"slices", stage});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("\"slices\": [\n"), std::string::npos) << r.output;
    r = e2e::runTool(render(out, {"--layout", stage, "--set", "Intro=None"}));
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(out));
}

}  // namespace
