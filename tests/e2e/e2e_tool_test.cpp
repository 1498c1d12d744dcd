// Every command of volumary-host ends a mistake the same way: one line on stderr, status 2 for
// a command line it does not take, 1 for a file or a plug-in it could not use.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>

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
        {{"render", "--plugin", e2e::kPluginPath, "--layout", missing + ".xml"}, 1, "cannot read the layout"},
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

}  // namespace
