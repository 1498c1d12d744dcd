/*
 * Walks XML text by jumping from one "<" to the next and turns it into start and end events.
 * next() skips instructions, comments and declarations and has readTag fill the caller's tag,
 * while the stack of open names supplies depth, parent and the names of end events. Once the walk
 * has ended, finish() has stored the outcome and later calls return it again. Attribute values
 * stay raw until value() or assignValue() runs them through the entity decoder.
 */
#include "slices/xml_reader.h"

#include "platform/ascii.h"

#include <algorithm>
#include <cstring>

namespace slices {

namespace {

// The window counts the "&" itself, so an entity name can have at most ten bytes.
constexpr size_t kEntityWindow = 12;  // bytes from "&" in which its ";" must stand
constexpr uint32_t kLargestCodePoint = 0x10FFFF;

inline bool endsTagName(char c) { return platform::isBlank(c) || c == '/' || c == '>'; }
inline bool endsAttributeName(char c) { return endsTagName(c) || c == '='; }

// Letters count up to 35, so the caller's test against the base ends a number at "g" in hex; 99 is
// above both bases used here.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// Reads a number the way strtoul does, held in 32 bits: blanks, a sign, an optional 0x for
// base 16, digits; saturates at 0xFFFFFFFF, and a minus negates modulo 2^32.
uint32_t readUnsigned(std::string_view s, int base) {
    size_t i = 0;
    while (i < s.size() && platform::isCSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (base == 16 && i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) i += 2;
    uint64_t value = 0;
    bool saturated = false;
    for (; i < s.size(); ++i) {
        int d = digitValue(s[i]);
        if (d >= base) break;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        // Clamping after each digit keeps the product within 64 bits however many digits follow.
        if (value > 0xFFFFFFFFull) {
            saturated = true;
            value = 0xFFFFFFFFull;
        }
    }
    // Saturation wins over the minus sign, as in strtoul.
    if (saturated) return 0xFFFFFFFFu;
    uint32_t v = static_cast<uint32_t>(value);
    return negative ? 0u - v : v;
}

// Expects a code point of at most 0x10FFFF. Each trailing byte carries six bits: 0x20AC becomes E2
// 82 AC.
void appendUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

struct NamedEntity {
    std::string_view name;
    char output;
};
constexpr NamedEntity kNamedEntities[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
};

// Appends what entity `name` stands for; false when it is no entity we know.
bool appendEntity(std::string_view name, std::string& out) {
    for (const NamedEntity& e : kNamedEntities) {
        if (name == e.name) {
            out.push_back(e.output);
            return true;
        }
    }
    if (name.size() < 2 || name[0] != '#') return false;
    uint32_t cp = (name[1] == 'x' || name[1] == 'X') ? readUnsigned(name.substr(2), 16)
                                                     : readUnsigned(name.substr(1), 10);
    // A number above the Unicode range adds nothing but still counts as known, so the caller drops
    // the reference instead of copying it as text.
    if (cp <= kLargestCodePoint) appendUtf8(cp, out);
    return true;
}

}  // namespace

void appendDecodedXml(const char* begin, const char* end, std::string& out) {
    while (begin < end) {
        const char* amp = static_cast<const char*>(std::memchr(begin, '&', static_cast<size_t>(end - begin)));
        if (!amp) {
            out.append(begin, end);
            return;
        }
        out.append(begin, amp);
        size_t window = std::min(kEntityWindow, static_cast<size_t>(end - amp));
        const char* semi = static_cast<const char*>(std::memchr(amp, ';', window));
        if (!semi) {
            // With no ";" close by, the "&" is plain text. Scanning resumes one byte later, so an
            // entity further on is still found.
            out.push_back('&');
            begin = amp + 1;
            continue;
        }
        // An unknown name is copied with its "&" and ";", so "&nbsp;" comes out unchanged.
        if (!appendEntity(std::string_view(amp + 1, static_cast<size_t>(semi - amp - 1)), out))
            out.append(amp, semi + 1);
        begin = semi + 1;
    }
}

std::string decodeXmlEntities(const char* begin, const char* end) {
    std::string out;
    appendDecodedXml(begin, end, out);
    return out;
}

// The result may point into `scratch`, so it lasts only until that string changes; two values
// needed together need two strings.
std::string_view XmlAttribute::value(std::string& scratch) const {
    if (raw.find('&') == std::string_view::npos) return raw;
    assignValue(scratch);
    return scratch;
}

void XmlAttribute::assignValue(std::string& out) const {
    out.clear();
    out.reserve(raw.size());  // decoding never lengthens
    appendDecodedXml(raw.data(), raw.data() + raw.size(), out);
}

// Names are compared byte for byte, case included. The pointer leads into this tag, whose slots
// the next read into it overwrites.
const XmlAttribute* XmlTag::find(std::string_view attributeName) const {
    for (size_t i = 0; i < attributeCount; ++i)
        if (attributes[i].name == attributeName) return &attributes[i];
    return nullptr;
}

XmlReader::XmlReader(std::string_view text_) : text(text_) {}

// Leaves `pos` alone when the terminator is missing; callers then end the walk as cut off.
bool XmlReader::skipPast(size_t from, std::string_view terminator) {
    size_t at = text.find(terminator, from);
    if (at == std::string_view::npos) return false;
    pos = at + terminator.size();
    return true;
}

// Reads a tag from its name to its ">". With `into` null (end tags) nothing is kept, but
// quoted values are still skipped as a whole.
XmlReader::TagRead XmlReader::readTag(size_t nameStart, XmlTag* into) {
    const char* t = text.data();
    const size_t n = text.size();
    size_t i = nameStart;
    while (i < n && !endsTagName(t[i])) ++i;
    if (into) {
        into->name = text.substr(nameStart, i - nameStart);
        // Slots from an earlier tag are not cleared; only the count says which are valid.
        into->attributeCount = 0;
        into->selfClosing = false;
    }
    for (;;) {
        if (i >= n) return TagRead::Truncated;
        char c = t[i];
        if (c == '>') {
            pos = i + 1;
            return TagRead::Complete;
        }
        if (platform::isBlank(c)) {
            ++i;
            continue;
        }
        if (c == '/') {
            if (into) into->selfClosing = true;
            ++i;
            continue;
        }
        const size_t attrName = i;
        while (i < n && !endsAttributeName(t[i])) ++i;
        const size_t attrNameEnd = i;
        while (i < n && platform::isBlank(t[i])) ++i;
        if (i >= n) return TagRead::Truncated;
        // A name without "=" is dropped, and reading goes on at the character after it.
        if (t[i] != '=') {
            if (attrNameEnd == attrName) ++i;
            continue;
        }
        ++i;
        while (i < n && platform::isBlank(t[i])) ++i;
        if (i >= n) return TagRead::Truncated;
        const char quote = t[i];
        // An unquoted value is not kept: in `a=1 b="2"` the 1 is next read as a name without "="
        // and dropped, and b is still found.
        if (quote != '"' && quote != '\'') continue;
        // Only the same quote character ends the value, so a ">" or the other kind of quote inside
        // it does not end the tag.
        const char* close = static_cast<const char*>(std::memchr(t + i + 1, quote, n - i - 1));
        if (!close) return TagRead::Truncated;
        // Attributes past the limit are skipped, not stored, and the tag still reads to its end.
        if (into && into->attributeCount < XmlTag::kMaxAttributes) {
            XmlAttribute& a = into->attributes[into->attributeCount++];
            a.name = text.substr(attrName, attrNameEnd - attrName);
            a.raw = text.substr(i + 1, static_cast<size_t>(close - t) - i - 1);
        }
        i = static_cast<size_t>(close - t) + 1;
    }
}

std::string_view XmlReader::endTagName(size_t nameStart) const {
    size_t i = nameStart;
    while (i < text.size() && !endsTagName(text[i])) ++i;
    return text.substr(nameStart, i - nameStart);
}

// Names the root, and no element of the root's name opened inside it is still open.
bool XmlReader::closesRoot(std::string_view name) const {
    if (root.empty() || name != root) return false;
    // Starts at 1 because the outermost element is the one being closed. The caller must ask
    // before it pops the stack.
    for (size_t i = 1; i < openCount; ++i)
        if (open[i] == root) return false;
    return true;
}

XmlReader::Step XmlReader::finish(Step step) {
    finished = step;
    return step;
}

// In `<a><b></a>` the end tag pops b and leaves a open, yet it names the root, so the text counts
// as whole. Empty text is Done too.
XmlReader::Step XmlReader::endOfText() { return finish(openCount == 0 || lastClosedRoot ? Step::Done : Step::CutOff); }

XmlReader::Step XmlReader::next(XmlTag& tag) {
    if (finished != Step::Tag) return finished;
    // A self-closing tag was never pushed, so its End carries the same depth as its Start.
    if (endPending) {
        endPending = false;
        tag.kind = XmlTag::Kind::End;
        tag.name = pendingName;
        tag.attributeCount = 0;
        tag.selfClosing = false;
        tag.parent = std::string_view();
        tag.depth = static_cast<int32_t>(openCount);
        return Step::Tag;
    }
    const char* t = text.data();
    const size_t n = text.size();
    for (;;) {
        if (pos >= n) return endOfText();
        const char* lt = static_cast<const char*>(std::memchr(t + pos, '<', n - pos));
        if (!lt) return endOfText();
        // A "<" as the last byte has no following character to tell its kind, so the text was cut.
        if (lt == t + n - 1) return finish(Step::CutOff);
        const size_t at = static_cast<size_t>(lt - t);
        const char kind = t[at + 1];
        if (kind == '?') {
            if (!skipPast(at + 1, "?>")) return finish(Step::CutOff);
            continue;
        }
        if (kind == '!') {
            // The search for "-->" starts after the opening dashes, so those cannot close the
            // comment.
            bool comment = at + 3 < n && t[at + 2] == '-' && t[at + 3] == '-';
            if (!(comment ? skipPast(at + 4, "-->") : skipPast(at + 1, ">"))) return finish(Step::CutOff);
            continue;
        }
        if (kind == '/') {
            if (readTag(at + 2, nullptr) == TagRead::Truncated) return finish(Step::CutOff);
            lastClosedRoot = closesRoot(endTagName(at + 2));
            // An end tag with nothing open gives no event.
            if (openCount == 0) continue;
            --openCount;
            tag.kind = XmlTag::Kind::End;
            // Reports the element opened last, not the name written, so starts and ends stay
            // paired even when the text nests wrongly.
            tag.name = open[openCount];
            tag.attributeCount = 0;
            tag.selfClosing = false;
            tag.parent = std::string_view();
            tag.depth = static_cast<int32_t>(openCount);
            return Step::Tag;
        }
        if (readTag(at + 1, &tag) == TagRead::Truncated) return finish(Step::CutOff);
        // A self-closing tag is let through at full depth because it takes no place on the stack.
        if (!tag.selfClosing && openCount == kMaxOpen) return finish(Step::TooDeep);
        if (root.empty() && openCount == 0) root = tag.name;
        // A start tag after the root has closed withdraws the verdict: `<a></a><b>` ends as
        // CutOff.
        lastClosedRoot = false;
        tag.kind = XmlTag::Kind::Start;
        tag.depth = static_cast<int32_t>(openCount);
        tag.parent = openCount > 0 ? open[openCount - 1] : std::string_view();
        if (tag.selfClosing) {
            endPending = true;
            pendingName = tag.name;
        } else {
            open[openCount++] = tag.name;
        }
        return Step::Tag;
    }
}

}  // namespace slices
