// volumary-host's option table: what each command's usage text promises is what the parser
// does, and every command refuses what it does not take as a mistake of the command line.
#include "tools/volumary-host/options.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <tuple>

namespace {

using vhost::Command;
using vhost::Options;

// The order matters: the expected sets in the first test are matched to these commands by index.
const Command kEveryCommand[] = {Command::Info, Command::Render, Command::Slices, Command::FindPreset, Command::Bench};

// Gathers the fields that can have a shown default into one comparable value. A new option with a
// default in its usage text needs its field here, or a wrong default would go unnoticed.
auto defaultedValues(const Options& o) {
    return std::make_tuple(o.output, o.width, o.height, o.frames, o.fps, o.bpm, o.background[0], o.background[1],
                           o.background[2], o.supersample);
}

// Each "--name VALUE ... (default SHOWN)" line of a usage text: SHOWN, given to --name, must
// give the options the command starts from.
TEST(ToolOptions, EveryDefaultTheUsageShowsReadsBackAsThatDefault) {
    // One set per command, in the order of kEveryCommand; an empty set means the usage text shows
    // no default at all. Comparing sets also keeps the test from passing merely because no line
    // matched.
    const std::set<std::string> expected[] = {
        {},
        {"--output", "--background", "--supersample", "--size", "--frames", "--fps", "--bpm"},
        {},
        {},
        {"--size", "--frames"}};
    for (size_t c = 0; c < std::size(kEveryCommand); ++c) {
        const Command command = kEveryCommand[c];
        std::istringstream usage(vhost::commandUsage(command));
        std::set<std::string> shown;
        for (std::string line; std::getline(usage, line);) {
            const size_t at = line.find(" (default ");
            if (at == std::string::npos) continue;
            const size_t name = line.find("--");
            const std::string option = line.substr(name, line.find(' ', name) - name);
            // " (default " is 10 characters long, and the closing bracket must be the last
            // character of the line. With at 20 and a line ending in "(default 30)", the size is
            // 33, so this takes 2 characters from position 30: "30".
            const std::string value = line.substr(at + 10, line.size() - at - 11);
            SCOPED_TRACE(line);
            Options parsed;
            const vhost::Error error = vhost::parseOptions(command, {option, value}, parsed);
            ASSERT_FALSE(error.failed()) << error.message;
            // Compared with the defaults of this command, not with a bare Options, since commands
            // may start from different values. Reading back the shown value must therefore change
            // none of the gathered fields.
            EXPECT_EQ(defaultedValues(parsed), defaultedValues(vhost::defaultOptions(command)));
            shown.insert(option);
        }
        EXPECT_EQ(shown, expected[c]) << vhost::commandName(command);
    }
}

struct OptionCase {
    Command command;
    std::vector<std::string> args;
    // The message is searched for this part, so a case can pin down as much or as little of the
    // wording as it needs.
    const char* refusal;  // a part of the message, or null when the words are accepted
};

TEST(ToolOptions, EachCommandTakesItsOwnOptionsAndRefusesTheRestAsAUsageError) {
    // Several values are chosen to slip past a lenient number reader. " 3" and "+3" would be read
    // as 3 by the standard conversions, and "0x1e" as 30 by strtod. "#-1-1-1" and "#12 456" have
    // the seven characters of a real colour, so a check of length alone would let them in. In
    // "0x9" the x is the separator: width 0, height 9. Options of other commands are refused as
    // unknown, and "--columns" and "--cells" need "--sheet" with them.
    const OptionCase cases[] = {
        {Command::Info, {"--plugin", "x.so"}, nullptr},
        {Command::Info, {"--frobnicate"}, "unknown option \"--frobnicate\"; info takes --plugin --help"},
        {Command::Info, {"--size", "64x36"}, "unknown option \"--size\""},
        {Command::Info, {"--plugin"}, "--plugin needs a value (see info --help)"},
        {Command::Info, {"stray"}, "info takes no \"stray\""},
        {Command::Render, {"--size", "64x36", "--frames", "2", "-o", "a.png", "--set", "Depth=0"}, nullptr},
        {Command::Render, {"--json"}, "unknown option \"--json\"; render takes"},
        {Command::Render, {"--documents", "d"}, "unknown option \"--documents\""},
        {Command::Render, {"--input", "a.png", "--text", "b"}, "either --input or --text"},
        {Command::Render, {"--frames", "0"}, "--frames takes a number from 1"},
        {Command::Render, {"--supersample", "4"}, nullptr},
        {Command::Render, {"--supersample", "0"}, "--supersample takes a factor from 1 to 8, not \"0\""},
        {Command::Render, {"--supersample", "9"}, "--supersample takes a factor from 1 to 8"},
        {Command::Render, {"--supersample", "2x"}, "--supersample takes a factor from 1 to 8"},
        {Command::Bench, {"--supersample", "2"}, "unknown option \"--supersample\""},
        {Command::Render, {"out.png"}, "render takes no \"out.png\""},
        {Command::Render, {"--frames=3", "--size=64x36", "--output=a.png", "--set=Depth=0"}, nullptr},
        {Command::Render, {"--sheet=on"}, "--sheet takes no value"},
        {Command::Render, {"--frames", "+3"}, "--frames takes a number from 1"},
        {Command::Render, {"--frames", " 3"}, "--frames takes a number from 1"},
        {Command::Render, {"--fps", " 30"}, "--fps takes a rate above 0"},
        {Command::Render, {"--fps", "0x1e"}, "--fps takes a rate above 0"},
        {Command::Render, {"--background", "#-1-1-1"}, "--background takes a colour as #rrggbb"},
        {Command::Render, {"--background", "#12 456"}, "--background takes a colour as #rrggbb"},
        {Command::Render, {"--columns", "5"}, "--columns shapes a contact sheet; add --sheet"},
        {Command::Render, {"--cells", "5"}, "--cells fills a contact sheet; add --sheet"},
        {Command::Render, {"--sheet", "--cells", "5", "--columns", "2"}, nullptr},
        {Command::Slices, {"stage.xml"}, nullptr},
        {Command::Slices, {}, "slices takes one FILE"},
        {Command::Slices, {"a.xml", "b.xml"}, "slices takes one FILE, not 2"},
        {Command::Slices, {"--plugin", "x.so", "a.xml"}, "unknown option \"--plugin\""},
        {Command::FindPreset, {}, nullptr},
        {Command::FindPreset, {"--documents", "/d"}, nullptr},
        {Command::FindPreset, {"--documents"}, "--documents needs a value"},
        {Command::FindPreset, {"--plugin", "x.so"}, "unknown option \"--plugin\""},
        {Command::Bench, {"--size", "320x180", "--json", "--frames", "2", "--set", "Depth=0", "--text", "A"}, nullptr},
        {Command::Bench, {"--output", "x.png"}, "unknown option \"--output\"; bench takes"},
        {Command::Bench, {"--fps", "60"}, "unknown option \"--fps\""},
        {Command::Bench, {"--sheet"}, "unknown option \"--sheet\""},
        {Command::Bench, {"--frames", "x"}, "--frames takes a number from 1"},
        {Command::Bench, {"--size", "0x9"}, "--size takes a width and a height of at least 1"},
    };
    for (const OptionCase& c : cases) {
        // Made anew for each case, so nothing set by one command line can reach the next.
        Options parsed;
        const vhost::Error error = vhost::parseOptions(c.command, c.args, parsed);
        SCOPED_TRACE(std::string(vhost::commandName(c.command)) + ": " + (c.refusal ? c.refusal : "accepted"));
        if (!c.refusal) {
            EXPECT_FALSE(error.failed()) << error.message;
            continue;
        }
        // The kind of failure is checked as well as the words, because the exit status tells a
        // mistaken command line from a file that could not be used.
        EXPECT_EQ(error.exit, vhost::Exit::Usage);
        EXPECT_NE(error.message.find(c.refusal), std::string::npos) << error.message;
    }
}

TEST(ToolOptions, EveryCommandHasHelpAndAListOfItsOptions) {
    for (const Command command : kEveryCommand) {
        SCOPED_TRACE(vhost::commandName(command));
        for (const char* word : {"--help", "-h"}) {
            Options parsed;
            // Asking for help is an accepted command line, even for slices, which otherwise
            // insists on a FILE; the caller learns of it from the help flag.
            EXPECT_FALSE(vhost::parseOptions(command, {word}, parsed).failed());
            EXPECT_TRUE(parsed.help);
        }
        Command found;
        // Name and command must map back to each other. found has no initial value, so the test
        // stops here if the lookup fails.
        ASSERT_TRUE(vhost::findCommand(vhost::commandName(command), found));
        EXPECT_EQ(found, command);
        // rfind with position 0 can match only at the start, so a result of 0 means the usage text
        // begins with these words.
        EXPECT_EQ(
            vhost::commandUsage(command).rfind(std::string("usage: volumary-host ") + vhost::commandName(command), 0),
            0u);
    }
}

}  // namespace
