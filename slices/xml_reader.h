// slices::XmlReader: a forward-only tag reader. It walks a text once and hands out one tag at a
// time with its attributes and its place in the nesting; character data is never looked at.
// It works on bytes, builds no tree and copies nothing: names and values are views into the
// text, so an event costs the same however long the names around it are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace slices {

struct XmlAttribute {
    std::string_view name;  // as written
    std::string_view raw;   // as written, entities not decoded

    // The value with its entities decoded: `raw` itself when it holds none, else decoded into
    // `scratch`.
    std::string_view value(std::string& scratch) const;
    // The decoded value in `out`, which grows at most once, to the size of `raw`.
    void assignValue(std::string& out) const;
};

struct XmlTag {
    static constexpr size_t kMaxAttributes = 32;
    enum class Kind { Start, End };

    Kind kind = Kind::Start;
    std::string_view name;
    // The first `attributeCount` slots are this tag's attributes in document order (Start only).
    std::array<XmlAttribute, kMaxAttributes> attributes;
    size_t attributeCount = 0;
    bool selfClosing = false;
    // Start: elements open before it. End: elements still open after it.
    int32_t depth = 0;
    // Start: innermost open element, empty at the outermost level.
    std::string_view parent;

    // The first attribute called `attributeName`, or null.
    const XmlAttribute* find(std::string_view attributeName) const;
};

class XmlReader {
public:
    // Done: the text ended outside any markup, and either nothing is left open or its last tag
    // closes the first element, the root (an end tag of the root's name while no inner element
    // of that name is open): a writer closes the root last, so a root closed with an inner
    // element left open is whole. CutOff: it ended inside a tag, comment or instruction, or
    // short of either, as a file caught while it is being written does.
    enum class Step { Tag, Done, CutOff, TooDeep };
    static constexpr size_t kMaxOpen = 65;

    // `text` is not copied and must outlive the reader and its tags.
    explicit XmlReader(std::string_view text);

    Step next(XmlTag& tag);

private:
    enum class TagRead { Complete, Truncated };
    TagRead readTag(size_t nameStart, XmlTag* into);
    bool skipPast(size_t from, std::string_view terminator);
    std::string_view endTagName(size_t nameStart) const;
    bool closesRoot(std::string_view name) const;
    Step finish(Step step);
    Step endOfText();

    std::string_view text;
    size_t pos = 0;
    Step finished = Step::Tag;                   // how the walk ended, once it has
    std::array<std::string_view, kMaxOpen> open; // names of open elements
    size_t openCount = 0;
    bool endPending = false;                     // a self-closing tag's End is due next
    std::string_view pendingName;
    std::string_view root;                       // the first element's name
    bool lastClosedRoot = false;                 // the last tag read was an end tag closing it
};

// The entity decoding applied to attribute values, appended to `out`.
void appendDecodedXml(const char* begin, const char* end, std::string& out);
std::string decodeXmlEntities(const char* begin, const char* end);

}  // namespace slices
