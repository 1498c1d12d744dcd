// The tag reader and the entity decoding, on small inline texts.
#include "slices/xml_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using slices::XmlReader;
using slices::XmlTag;

// The whole walk as one line per event, then the final step:
// "S name@depth^parent {a=1,b=2}/" for a start ("/" when self-closing), "E name@depth" for an end.
std::string walk(const std::string& text) {
    // Pulls steps one at a time into a single reused tag and writes a line for each. The text
    // "<a/>" becomes "S a@0^/", "E a@0" and "Done", because a self-closing tag gives a start and
    // then an end event.
    XmlReader reader(text);
    XmlTag tag;
    std::string out, scratch;
    for (;;) {
        XmlReader::Step step = reader.next(tag);
        // The three final steps close the trace without a line break. The events read before them
        // stay in front, so a case checks both how far the reader got and how it ended.
        if (step == XmlReader::Step::Done) return out + "Done";
        if (step == XmlReader::Step::CutOff) return out + "CutOff";
        if (step == XmlReader::Step::TooDeep) return out + "TooDeep";
        if (tag.kind == XmlTag::Kind::End) {
            // The name here is that of the element being closed, which may differ from the one
            // written in the end tag.
            out += "E " + std::string(tag.name) + "@" + std::to_string(tag.depth) + "\n";
            continue;
        }
        out += "S " + std::string(tag.name) + "@" + std::to_string(tag.depth) + "^" + std::string(tag.parent);
        if (tag.attributeCount) {
            out += " {";
            // The scratch string is shared by the whole walk, and a decoded value may live in it,
            // so each value is copied into a string of its own before the next call can overwrite
            // it.
            for (size_t i = 0; i < tag.attributeCount; ++i)
                out += (i ? "," : "") + std::string(tag.attributes[i].name) + "=" +
                       std::string(tag.attributes[i].value(scratch));
            out += "}";
        }
        out += tag.selfClosing ? "/\n" : "\n";
    }
}

struct WalkCase {
    // Also the source of the test's name, so it must stay unique and non-empty once all but
    // letters and digits are dropped.
    const char* what;
    std::string text;
    std::string events;
};

class XmlWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(XmlWalk, Events) { EXPECT_EQ(walk(GetParam().text), GetParam().events) << GetParam().text; }

// An end tag closes just the innermost open element, whatever name it carries: in
// "<a><b></a></b></z>" the </a> ends b, the </b> ends a, and </z> finds nothing open. So in
// "<a><b><c/></a>" the root is still on the stack at the end, yet the walk is Done because the
// last tag names it. With a further "<c>" that start appears at depth 1 under a, and the text
// counts as cut off.
INSTANTIATE_TEST_SUITE_P(
    Reader, XmlWalk,
    ::testing::Values(
        WalkCase{"character data only", "just some text > here", "Done"},
        WalkCase{"nesting, depth, parent, self-closing",
                 "<?xml version=\"1.0\"?><!-- <x/> --><a x=\"1\"><b/><c y='2'>text</c></a>",
                 "S a@0^ {x=1}\nS b@1^a/\nE b@1\nS c@1^a {y=2}\nE c@1\nE a@0\nDone"},
        WalkCase{"end tags pop whatever is open", "<a><b></a></b></z>", "S a@0^\nS b@1^a\nE b@1\nE a@0\nDone"},
        WalkCase{"end tag with nothing open is skipped", "</z><a/>", "S a@0^/\nE a@0\nDone"},
        WalkCase{"quotes of the other kind inside values", "<a s='say \"hi\"' d=\"it's\"/>",
                 "S a@0^ {s=say \"hi\",d=it's}/\nE a@0\nDone"},
        WalkCase{"bare words and unquoted values are dropped", "<a x=\"1\" bare y=2 z = \"3\">",
                 "S a@0^ {x=1,z=3}\nCutOff"},
        WalkCase{"repeated names all stay", "<a k=\"1\" k=\"2\"/>", "S a@0^ {k=1,k=2}/\nE a@0\nDone"},
        WalkCase{"slash anywhere makes a tag self-closing", "<a / x=\"1\">", "S a@0^ {x=1}/\nE a@0\nDone"},
        WalkCase{"= belongs to a tag name", "<a=b/>", "S a=b@0^/\nE a=b@0\nDone"},
        WalkCase{"value entities decoded", "<a v=\"x&lt;y&amp;z\"/>", "S a@0^ {v=x<y&z}/\nE a@0\nDone"},
        WalkCase{"a quoted > inside an end tag", "<a></a x=\">\"><b/>", "S a@0^\nE a@0\nS b@0^/\nE b@0\nDone"},
        WalkCase{"declaration and CDATA skipped", "<!DOCTYPE a><a><![CDATA[ x ]]></a>", "S a@0^\nE a@0\nDone"},
        WalkCase{"<?> is a complete instruction", "<?><a/>", "S a@0^/\nE a@0\nDone"},
        WalkCase{"<!--> does not close the comment", "<!--><a/>", "CutOff"},
        WalkCase{"unterminated comment", "<a/><!-- <b/>", "S a@0^/\nE a@0\nCutOff"},
        WalkCase{"unterminated instruction", "<a/><?pi <b/>", "S a@0^/\nE a@0\nCutOff"},
        WalkCase{"unterminated declaration", "<a/><!DOCTYPE <b", "S a@0^/\nE a@0\nCutOff"},
        WalkCase{"cut in the middle of a tag", "<a><b x=\"1\" y", "S a@0^\nCutOff"},
        WalkCase{"cut inside a quoted value", "<a><b x=\"1/>", "S a@0^\nCutOff"},
        WalkCase{"< as the last byte", "<a>text<", "S a@0^\nCutOff"},
        WalkCase{"an element left open", "<a><b/>", "S a@0^\nS b@1^a/\nE b@1\nCutOff"},
        // Whole once the last tag names the root, whatever was left open inside it.
        WalkCase{"cut after an inner end tag", "<a><b><c></c>", "S a@0^\nS b@1^a\nS c@2^b\nE c@2\nCutOff"},
        WalkCase{"root closed with an inner element open", "<a><b><c/></a>",
                 "S a@0^\nS b@1^a\nS c@2^b/\nE c@2\nE b@1\nDone"},
        WalkCase{"blanks and comments after the root's end", "<a><b></a>\n <!-- saved --> \n",
                 "S a@0^\nS b@1^a\nE b@1\nDone"},
        WalkCase{"cut after an inner element of the root's name", "<a><b><a></a>", "S a@0^\nS b@1^a\nS a@2^b\nE a@2\nCutOff"},
        WalkCase{"a start tag after the root's end", "<a><b></a><c>", "S a@0^\nS b@1^a\nE b@1\nS c@1^a\nCutOff"},
        WalkCase{"a cut-off tag after the root closed", "<a></a><b x=", "S a@0^\nE a@0\nCutOff"},
        WalkCase{"text after the root closed", "<a></a> trailing", "S a@0^\nE a@0\nDone"},
        WalkCase{"empty text", "", "Done"}),
    [](const ::testing::TestParamInfo<WalkCase>& info) {
        // GoogleTest takes only letters, digits and underscores in these names, so "<?> is a
        // complete instruction" becomes "isacompleteinstruction".
        std::string name;
        // The cast in the loop matters because isalnum is undefined for negative char values.
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

// Writes k0 to k39. The surplus eight are dropped without failing the tag, and the reader still
// finds the tag's end.
TEST(XmlReader, KeepsThirtyTwoAttributes) {
    std::string text = "<a";
    for (int i = 0; i < 40; ++i) text += " k" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    text += "/>";
    XmlReader reader(text);
    XmlTag tag;
    ASSERT_EQ(reader.next(tag), XmlReader::Step::Tag);
    EXPECT_EQ(tag.attributeCount, 32u);
    EXPECT_EQ(tag.attributes[31].name, "k31");
    // k32 is the thirty-third attribute, the first one past the limit.
    EXPECT_EQ(tag.find("k32"), nullptr);
    ASSERT_NE(tag.find("k5"), nullptr);
    EXPECT_EQ(tag.find("k5")->raw, "5");
    ASSERT_EQ(reader.next(tag), XmlReader::Step::Tag);
    EXPECT_EQ(tag.kind, XmlTag::Kind::End);
    EXPECT_EQ(reader.next(tag), XmlReader::Step::Done);
}

// Strings are reused from tag to tag: a tag with fewer attributes must not show old ones.
TEST(XmlReader, AttributesDoNotLeakIntoTheNextTag) {
    XmlReader reader("<a x=\"1\" y=\"2\"><b z=\"3\"></b></a>");
    XmlTag tag;
    ASSERT_EQ(reader.next(tag), XmlReader::Step::Tag);
    // The first call read a with two attributes; this one overwrites the same tag object with b,
    // which has one.
    ASSERT_EQ(reader.next(tag), XmlReader::Step::Tag);
    EXPECT_EQ(tag.attributeCount, 1u);
    EXPECT_EQ(tag.find("y"), nullptr);
    // This is the end event of b, which must clear the attributes of its own start as well.
    ASSERT_EQ(reader.next(tag), XmlReader::Step::Tag);
    EXPECT_EQ(tag.attributeCount, 0u);
    EXPECT_EQ(tag.find("z"), nullptr);
}

std::string nested(int depth, const std::string& innermost) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<e>";
    s += innermost;
    for (int i = 0; i < depth; ++i) s += "</e>";
    return s;
}

// Counts start events up to the final step. `last` is assigned on each call, so after the loop it
// holds the step that ended it.
int countStarts(const std::string& text, XmlReader::Step& last) {
    XmlReader reader(text);
    XmlTag tag;
    int starts = 0;
    while ((last = reader.next(tag)) == XmlReader::Step::Tag)
        if (tag.kind == XmlTag::Kind::Start) ++starts;
    return starts;
}

TEST(XmlReader, NestingLimit) {
    XmlReader::Step last;
    EXPECT_EQ(countStarts(nested(65, ""), last), 65);
    EXPECT_EQ(last, XmlReader::Step::Done);

    // The leaf is a 66th level, but being self-closing it need not be held open, so it passes
    // where a 66th open element does not.
    EXPECT_EQ(countStarts(nested(65, "<leaf/>"), last), 66);
    EXPECT_EQ(last, XmlReader::Step::Done);

    EXPECT_EQ(countStarts(nested(66, ""), last), static_cast<int>(XmlReader::kMaxOpen));
    EXPECT_EQ(last, XmlReader::Step::TooDeep);

    // The failure sticks.
    std::string deep = nested(66, "");
    // The text sits in a named string so that it outlives the reader, whose events point into it.
    XmlReader reader(deep);
    XmlTag tag;
    // This loop also uses up the first TooDeep, so the checks below see the second and third.
    while (reader.next(tag) == XmlReader::Step::Tag) {
    }
    EXPECT_EQ(reader.next(tag), XmlReader::Step::TooDeep);
    EXPECT_EQ(reader.next(tag), XmlReader::Step::TooDeep);
}

// Each event is a view into the text: no name is copied, so a child costs the same under a
// parent whose name is a quarter of a MiB as under a short one. Counted in bytes handed out by
// copy, which a reader that copies the parent's name for every child would make 25 GB of.
TEST(XmlReader, EventsUnderALongNameCopyNothing) {
    const std::string name(256 * 1024, 'N');
    std::string text = "<" + name + ">";
    constexpr int kChildren = 100000;
    for (int i = 0; i < kChildren; ++i) text += "<c v=\"1\"/>";
    text += "</" + name + ">";
    const auto inText = [&](std::string_view part) {
        // An empty view holds no bytes, so it passes wherever it points, such as the parent of the
        // root.
        return part.empty() || (part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size());
    };
    XmlReader reader(text);
    XmlTag tag;
    // Sums the length of each name or parent view that lies outside `text`, since such bytes must
    // have been copied somewhere.
    size_t copied = 0;
    int children = 0;
    XmlReader::Step step;
    while ((step = reader.next(tag)) == XmlReader::Step::Tag) {
        for (std::string_view part : {tag.name, tag.parent})
            if (!inText(part)) copied += part.size();
        // Children are recognised by a parent as long as the root's name. The count proves that
        // the full parent name was reported; empty parents would also give zero copied bytes.
        if (tag.kind == XmlTag::Kind::Start && tag.parent.size() == name.size()) ++children;
    }
    EXPECT_EQ(step, XmlReader::Step::Done);
    EXPECT_EQ(children, kChildren);
    EXPECT_EQ(copied, 0u);
}

TEST(XmlAttribute, ValueIsTheRawTextUnlessItHoldsAnEntity) {
    XmlReader reader("<a plain=\"x y\" coded=\"x&amp;y\"/>");
    XmlTag tag;
    ASSERT_EQ(reader.next(tag), XmlReader::Step::Tag);
    std::string scratch;
    const std::string_view plain = tag.find("plain")->value(scratch);
    EXPECT_EQ(plain, "x y");
    // Comparing addresses shows that a value without entities is the raw view itself and leaves
    // scratch unused, so `plain` does not depend on later calls that write there.
    EXPECT_EQ(plain.data(), tag.find("plain")->raw.data());
    EXPECT_EQ(tag.find("coded")->value(scratch), "x&y");
    // Starts non-empty to show that assignValue replaces the old content instead of adding to it.
    std::string assigned = "old";
    tag.find("coded")->assignValue(assigned);
    EXPECT_EQ(assigned, "x&y");
}

struct EntityCase {
    std::string in;
    std::string out;
};

class XmlEntities : public ::testing::TestWithParam<EntityCase> {};

TEST_P(XmlEntities, Decode) {
    const std::string& in = GetParam().in;
    // The decoder takes a begin and end pointer, and the result is compared as a std::string, so a
    // decoded zero byte counts like any other.
    EXPECT_EQ(slices::decodeXmlEntities(in.data(), in.data() + in.size()), GetParam().out) << in;
}

// The window counts from "&" to ";" inclusive: "&#000000065;" is exactly 12 bytes and decodes, one
// more zero makes 13 and it is copied. Failures differ by kind. Unknown names stay as written,
// while numbers above 0x10FFFF, such as 1114112, vanish. "&#;" is copied, but "&#x;" reads as zero
// and gives a zero byte. In "&&amp;" the first "&" takes everything up to the ";" as one unknown
// name, so the inner entity is not decoded.
INSTANTIATE_TEST_SUITE_P(
    Reader, XmlEntities,
    ::testing::Values(
        EntityCase{"A&amp;B&#x41;&#66;&bogus;&#1114112;", "A&BAB&bogus;"},
        EntityCase{"&lt;&gt;&quot;&apos;", "<>\"'"},
        EntityCase{"&abcdefghijk;", "&abcdefghijk;"},         // ";" outside the 12-byte window
        EntityCase{"&#0000000065;", "&#0000000065;"},         // likewise
        EntityCase{"&#000000065;", "A"},                      // ";" at the window's last byte
        EntityCase{"a & b; c", "a & b; c"},                   // unknown name copied
        EntityCase{"a&b", "a&b"}, EntityCase{"&", "&"}, EntityCase{"&&amp;", "&&amp;"},  // the first "&" finds the ";"
        EntityCase{"&AMP;", "&AMP;"}, EntityCase{"&;", "&;"}, EntityCase{"&#;", "&#;"},
        EntityCase{"&#xE9;&#x20AC;&#X10FFFF;", "\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBF"},
        EntityCase{"&#xD800;", "\xED\xA0\x80"},               // surrogates are encoded too
        EntityCase{"&#0;", std::string(1, '\0')}, EntityCase{"&#x;", std::string(1, '\0')},
        EntityCase{"&# 65;&#+66;", "AB"},                     // blanks and sign as strtoul takes them
        EntityCase{"&#x0x43;", "C"},                          // and its 0x prefix
        EntityCase{"&#65x;", "A"},                            // reading stops at a non-digit
        EntityCase{"&#-1;", ""},                              // negated modulo 2^32, too large
        EntityCase{"&#x7FFFFFFF;", ""},
        EntityCase{"&#x110000;", ""}));

}  // namespace
