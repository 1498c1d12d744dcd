// volumary-host bench as a user runs it: a table a person reads, or one JSON document with
// every case, and the progress on stderr.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <utility>

namespace {

// Just enough JSON to read the document back; a syntax error leaves `ok` false.
struct Json {
    // Null is the default, so a value that was never filled in reads as a JSON null.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    double number = 0.0;  // a Bool: 1 for true
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // An absent name gives a shared Null value instead of failing, so lookups can be chained; a
    // missing member and an explicit null therefore look alike. With duplicate names the first
    // wins.
    const Json& operator[](const std::string& name) const {
        static const Json missing;
        for (const auto& m : members)
            if (m.first == name) return m.second;
        return missing;
    }
};

// A recursive descent reader: value() calls itself for nested items, and `at` only moves forward.
// The first error clears `ok`, which ends the enclosing loops, and what was read so far stays in
// the result.
class JsonReader {
public:
    // Only a reference is kept, so the text must outlive the reader.
    explicit JsonReader(const std::string& text) : s(text) {}

    bool read(Json& out) {
        ok = true;
        out = value();
        space();
        // The whole text has to be used up: "1 2" is refused because `at` stops before the 2.
        return ok && at == s.size();
    }

private:
    void space() {
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    }
    // Skips white space first and moves on only when the character matches, so a failed take
    // leaves the next token for another attempt.
    bool take(char c) {
        space();
        if (at < s.size() && s[at] == c) return ++at, true;
        return false;
    }
    // Does not skip white space itself; value() has done so before it tries the words.
    bool word(const char* w) {
        const std::string t(w);
        if (s.compare(at, t.size(), t) != 0) return false;
        at += t.size();
        return true;
    }
    std::string string() {
        std::string out;
        if (!take('"')) return ok = false, out;
        while (at < s.size() && s[at] != '"') {
            if (static_cast<unsigned char>(s[at]) < 0x20) return ok = false, out;
            // The backslash is dropped and the character after it is kept as it stands, so an
            // escaped quote does not end the string.
            if (s[at] == '\\') ++at;
            if (at < s.size()) out += s[at++];
        }
        if (!take('"')) ok = false;
        return out;
    }
    Json value() {
        Json v;
        space();
        if (at >= s.size()) return ok = false, v;
        const char c = s[at];
        if (c == '{') {
            ++at;
            v.kind = Json::Object;
            // The empty object returns here because the loop below expects at least one member.
            // That also makes a trailing comma an error, as string() then meets the closing brace.
            if (take('}')) return v;
            do {
                std::string name = string();
                if (!take(':')) return ok = false, v;
                v.members.emplace_back(name, value());
            } while (ok && take(','));
            if (!take('}')) ok = false;
        } else if (c == '[') {
            ++at;
            v.kind = Json::Array;
            if (take(']')) return v;
            do v.items.push_back(value());
            while (ok && take(','));
            if (!take(']')) ok = false;
        } else if (c == '"') {
            v.kind = Json::String;
            v.text = string();
        } else if (word("null")) {
        } else if (word("true")) {
            v.kind = Json::Bool;
            v.number = 1.0;
        } else if (word("false")) {
            v.kind = Json::Bool;
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            char* end = nullptr;
            v.kind = Json::Number;
            // strtod finds the end of the number itself. A lone "-" converts nothing and leaves
            // `at` in place, so the caller stumbles over it and the document is refused.
            v.number = std::strtod(s.c_str() + at, &end);
            at = static_cast<size_t>(end - s.c_str());
        } else {
            ok = false;
        }
        return v;
    }

    const std::string& s;
    size_t at = 0;
    bool ok = true;
};

// The cases in the order they run: case, quality ("" for the copy).
const std::pair<const char*, const char*> kCases[] = {
    {"whole frame", "Low"},   {"whole frame", "Medium"}, {"whole frame", "High"},
    {"8 x 8 grid", "Medium"}, {"depth 0", "Medium"},     {"copy", ""},
};

// A tiny frame and two frames a case keep the run short. Both tests depend on these values: the
// size and frame count appear again in the expected output.
e2e::ToolRun bench(const std::vector<std::string>& more) {
    std::vector<std::string> args = {"bench", "--plugin", e2e::kPluginPath, "--size", "64x36", "--frames", "2"};
    args.insert(args.end(), more.begin(), more.end());
    return e2e::runTool(args);
}

TEST(Bench, JsonHoldsEveryCaseWithPositiveTimesAndProgressGoesToStderr) {
    const e2e::ToolRun r = bench({"--json", "--set", "Motion=Tumble"});
    ASSERT_EQ(r.status, 0) << r.errors;
    Json doc;
    ASSERT_TRUE(JsonReader(r.output).read(doc)) << r.output;
    EXPECT_FALSE(doc["renderer"].text.empty());
    EXPECT_FALSE(doc["version"].text.empty());
    EXPECT_EQ(doc["size"].text, "64x36");
    // The kind is checked first because a missing member would have number 0 and pass for false
    // below.
    ASSERT_EQ(doc["timer_queries"].kind, Json::Bool);
    const bool gpu = doc["timer_queries"].number == 1.0;
    const std::vector<Json>& rows = doc["rows"].items;
    // Has to stop the test on a mismatch, since the loop indexes kCases by row and rows.back()
    // needs a row.
    ASSERT_EQ(rows.size(), std::size(kCases)) << r.output;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Json& row = rows[i];
        SCOPED_TRACE(row["case"].text + " " + row["quality"].text);
        EXPECT_EQ(row["case"].text, kCases[i].first);
        EXPECT_EQ(row["quality"].text, kCases[i].second);
        // The first character of an empty quality is the terminator, so the copy's row must hold
        // null, while the other rows must hold a string.
        EXPECT_EQ(row["quality"].kind, *kCases[i].second ? Json::String : Json::Null);
        EXPECT_GT(row["wall_ms"].number, 0.0);
        EXPECT_GT(row["fps"].number, 0.0);
        // A ratio of times: on a machine with many cores a tiny frame's effect can time below the
        // copy, so only its sign is the tool's to promise.
        EXPECT_GT(row["vs_copy"].number, 0.0);
        if (gpu)
            EXPECT_GT(row["gpu_ms"].number, 0.0);
        else
            EXPECT_EQ(row["gpu_ms"].kind, Json::Null);
    }
    // The copy runs last and is measured against itself, so its ratio is exactly 1.
    EXPECT_EQ(rows.back()["vs_copy"].number, 1.0);
    // A renderer that draws on the CPU gets ratios from wall time, and is told why.
    const bool cpu = doc["renderer"].text.find("llvmpipe") != std::string::npos;
    // Checked in one direction only: with GPU timers on another renderer, either source is
    // accepted here.
    if (cpu || !gpu) {
        EXPECT_EQ(doc["vs_copy_from"].text, "wall");
    }
    // The reason must be there exactly when wall time was used, and null otherwise.
    EXPECT_EQ(doc["vs_copy_why"].kind, doc["vs_copy_from"].text == "wall" ? Json::String : Json::Null);
    // Progress counts from 1, "bench 1/6: " to "bench 6/6: "; the 6 is written out and must follow
    // the length of kCases.
    for (size_t i = 1; i <= std::size(kCases); ++i)
        EXPECT_NE(r.errors.find("bench " + std::to_string(i) + "/6: "), std::string::npos) << r.errors;
}

TEST(Bench, TableNamesTheRendererHasARowPerCaseAndSaysWhichQualityHolds60Fps) {
    const e2e::ToolRun r = bench({});
    ASSERT_EQ(r.status, 0) << r.errors;
    std::istringstream text(r.output);
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // The highest line read below is header + 8 = 14, so 15 lines are needed before any indexing.
    ASSERT_GE(lines.size(), 15u) << r.output;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("renderer  .+"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("OpenGL    .+"))) << lines[1];
    EXPECT_EQ(lines[2], "size      64x36, 2 frames a case after 3 of warm-up");
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("vs copy   (GPU time over the copy's|wall time over the copy's: .+)")))
        << lines[4];
    if (lines[0].find("llvmpipe") != std::string::npos) {
        EXPECT_NE(lines[4].find("llvmpipe draws on the CPU, where timer queries miss the work"), std::string::npos);
    }
    const size_t header = 6;
    EXPECT_TRUE(std::regex_match(lines[header], std::regex("case +quality +GPU ms +wall ms +fps +vs copy")))
        << lines[header];
    // Only the GPU column may be "-", for a run without timer queries; wall time, fps and ratio
    // must be numbers.
    const std::string time = "(-|[0-9]+\\.[0-9]{2})";
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const std::string quality = *kCases[i].second ? kCases[i].second : "-";
        // Case names go into the pattern unescaped, so a new one must not contain characters
        // special to a regex.
        const std::regex row(std::string(kCases[i].first) + " +" + quality + " +" + time +
                             " +[0-9]+\\.[0-9]{2} +[0-9]+\\.[0-9] +[0-9]+\\.[0-9]x");
        EXPECT_TRUE(std::regex_match(lines[header + 1 + i], row)) << lines[header + 1 + i];
    }
    EXPECT_EQ(lines[header + 7], "");
    // Either some quality holds 60 fps and is named, or none does and the line gives the rate for
    // Low; the machine decides which, so both pass.
    EXPECT_TRUE(std::regex_match(lines[header + 8],
                                 std::regex("(Low|Medium|High) holds 60 fps at 64x36 on this machine\\.|"
                                            "No Quality holds 60 fps at 64x36 on this machine; Low gives .+ fps\\.")))
        << lines[header + 8];
}

}  // namespace
