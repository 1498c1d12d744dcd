// `volumary-host render`'s options: what its usage text promises is what the parser does.
#include "tools/volumary-host/render/options.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <tuple>

namespace {

using vhost::RenderOptions;

auto defaultedValues(const RenderOptions& o) {
    return std::make_tuple(o.output, o.width, o.height, o.frames, o.fps, o.bpm, o.background[0], o.background[1],
                           o.background[2]);
}

// Each "--name VALUE ... (default SHOWN)" line of the usage text: SHOWN, given to --name, must
// give the options the render starts from.
TEST(RenderOptions, EveryDefaultTheUsageShowsReadsBackAsThatDefault) {
    std::istringstream usage(vhost::renderUsage());
    std::set<std::string> shown;
    for (std::string line; std::getline(usage, line);) {
        const size_t at = line.find(" (default ");
        if (at == std::string::npos) continue;
        const size_t name = line.find("--");
        const std::string option = line.substr(name, line.find(' ', name) - name);
        const std::string value = line.substr(at + 10, line.size() - at - 11);
        SCOPED_TRACE(line);
        RenderOptions parsed;
        std::string error;
        ASSERT_TRUE(vhost::parseRenderOptions({option, value}, parsed, error)) << error;
        EXPECT_EQ(defaultedValues(parsed), defaultedValues(RenderOptions{}));
        shown.insert(option);
    }
    EXPECT_EQ(shown, (std::set<std::string>{"--output", "--background", "--size", "--frames", "--fps", "--bpm"}));
}

}  // namespace
