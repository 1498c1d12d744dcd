// The one UTF-8 cut and character check every room uses: host texts, log lines, slice names
// and the tool's JSON.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs two byte-level UTF-8 helpers over tables of texts. The first finds how many bytes to keep
// so that a limit does not split a character, and leaves malformed bytes in place; the second
// measures the character at a position and answers 0 unless it is well formed.
TEST(Utf8, CutKeepsTheLastCharacterWhole) {
    const struct {
        const char* what;
        std::string text;
        size_t limit;
        // With "ab" and a three-byte character, a limit of 4 would keep two of its three bytes, so
        // the cut goes back to 2. Stray continuation bytes have no lead byte to go back to, so all
        // 5 stay.
        size_t kept;
    } cases[] = {
        {"ASCII", "abcdef", 4, 4},
        {"two bytes ending at the limit", "ab\xC3\xA9x", 4, 4},
        {"two bytes across the limit", "abc\xC3\xA9", 4, 3},
        {"three bytes, one in", "abc\xE2\x82\xAC", 4, 3},
        {"three bytes, two in", "ab\xE2\x82\xAC", 4, 2},
        {"four bytes, three in", "a\xF0\x9F\x8E\xA5", 4, 1},
        {"four bytes ending at the limit", "\xF0\x9F\x8E\xA5x", 4, 4},
        {"a character at the very start, cut", "\xE2\x82\xAC", 2, 0},
        {"stray continuation bytes are kept", "a\x80\x80\x80\x80\x80", 5, 5},
        {"a byte that begins nothing is kept", "ab\xF8\x80\x80", 4, 4},
        {"a limit of 0", "abc", 0, 0},
    };
    // The call is given no text size, so each text in the table is longer than its limit.
    for (const auto& c : cases) EXPECT_EQ(platform::utf8CutLength(c.text.data(), c.limit), c.kept) << c.what;
}

TEST(Utf8, CharacterLengthOnlyForWellFormedCharacters) {
    const struct {
        const char* what;
        // A std::string carries its size, so NUL can be a text of one byte. In the row cut short
        // by "a" the literal is split, since the hex escape would otherwise take in the letter.
        std::string text;
        // 0 means not well formed, and NUL still counts as 1. C0 AF would decode to the slash,
        // which has a one-byte form, and ED A0 80 to U+D800; both are refused though their bit
        // patterns fit.
        size_t length;  // of the character at the start
    } cases[] = {
        {"ASCII", "a", 1},
        {"NUL", std::string(1, '\0'), 1},
        {"two bytes", "\xC3\xA9", 2},
        {"three bytes", "\xE2\x82\xAC", 3},
        {"four bytes, the last code point", "\xF4\x8F\xBF\xBF", 4},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"overlong two bytes", "\xC0\xAF", 0},
        {"overlong three bytes", "\xE0\x80\xAF", 0},
        {"surrogate", "\xED\xA0\x80", 0},
        {"continuation byte first", "\x80", 0},
        {"cut short by the end", "\xE2\x82", 0},
        {"cut short by another character", "\xE2\x82" "a", 0},
        {"0xF8 begins nothing", "\xF8\x80\x80\x80\x80", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::utf8CharLength(c.text.data(), c.text.size(), 0), c.length) << c.what;
}

}  // namespace
