// fx::XmlReader: a forward-only tag reader. It walks a text once and hands out one tag at a
// time with its attributes and its place in the nesting; character data is never looked at.
// It works on bytes and builds no tree; the strings of one event are reused for the next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fx {

struct XmlAttribute {
    std::string name;   // as written
    std::string value;  // entities decoded
};

struct XmlTag {
    static constexpr size_t kMaxAttributes = 32;
    enum class Kind { Start, End };

    Kind kind = Kind::Start;
    std::string name;
    // The first `attributeCount` slots are this tag's attributes in document order (Start only).
    std::array<XmlAttribute, kMaxAttributes> attributes;
    size_t attributeCount = 0;
    bool selfClosing = false;
    // Start: elements open before it. End: elements still open after it.
    int32_t depth = 0;
    // Start: innermost open element, empty at the outermost level.
    std::string parent;

    // Value of the first attribute called `attributeName`, or null.
    const std::string* find(std::string_view attributeName) const;
};

class XmlReader {
public:
    enum class Step { Tag, Done, TooDeep };
    static constexpr size_t kMaxOpen = 65;

    // `text` is not copied and must outlive the reader.
    explicit XmlReader(std::string_view text);

    Step next(XmlTag& tag);

private:
    enum class TagRead { Complete, Truncated };
    TagRead readTag(size_t nameStart, XmlTag* into);
    bool skipPast(size_t from, std::string_view terminator);
    Step finish(Step step);

    std::string_view text;
    size_t pos = 0;
    Step finished = Step::Tag;         // Done or TooDeep once the walk has ended
    std::vector<std::string> open;     // names of open elements; slots past openCount keep capacity
    size_t openCount = 0;
    bool endPending = false;           // a self-closing tag's End is due next
    std::string pendingName;
};

// The entity decoding applied to attribute values, appended to `out`.
void appendDecodedXml(const char* begin, const char* end, std::string& out);
std::string decodeXmlEntities(const char* begin, const char* end);

}  // namespace fx
