// Walks any bytes with the tag reader and decodes them as an attribute value, checking what
// the reader promises about every event.
#include "slices/xml_reader.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Names and values are views into the text, never copies: what keeps each event's cost
// independent of the length of the names around it.
bool inside(std::string_view text, std::string_view part) {
    return part.empty() || (part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    slices::XmlReader reader(text);
    slices::XmlTag tag;
    int32_t open = 0;
    size_t events = 0;
    bool lastClosedOne = false;  // the last event was an end tag's End
    slices::XmlReader::Step step;
    while ((step = reader.next(tag)) == slices::XmlReader::Step::Tag) {
        check(++events <= size);  // every event consumes input
        check(tag.attributeCount <= slices::XmlTag::kMaxAttributes);
        check(inside(text, tag.name) && inside(text, tag.parent));
        lastClosedOne = false;
        if (tag.kind == slices::XmlTag::Kind::Start) {
            check(tag.depth == open && open <= static_cast<int32_t>(slices::XmlReader::kMaxOpen));
            check(open > 0 || tag.parent.empty());
            if (!tag.selfClosing) ++open;
            else check(open <= static_cast<int32_t>(slices::XmlReader::kMaxOpen));
            for (size_t i = 0; i < tag.attributeCount; ++i) {
                const slices::XmlAttribute& a = tag.attributes[i];
                check(tag.find(a.name) != nullptr);
                check(inside(text, a.name) && inside(text, a.raw));
                std::string scratch;
                check(a.value(scratch).size() <= a.raw.size());
            }
        } else {
            if (!(open > 0 && tag.depth == open - 1)) {
                // the End that follows a self-closing Start carries the depth of that Start
                check(tag.depth == open);
            } else {
                --open;
                lastClosedOne = true;
            }
        }
    }
    check(reader.next(tag) == step);
    // Whole only with nothing open or after an end tag (the root's); else the text was cut off.
    if (step == slices::XmlReader::Step::Done) check(open == 0 || lastClosedOne);

    std::string decoded = slices::decodeXmlEntities(text.data(), text.data() + text.size());
    check(decoded.size() <= size);  // no entity is shorter than what it stands for
    return 0;
}
