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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fx::XmlReader reader(text);
    fx::XmlTag tag;
    int32_t open = 0;
    size_t events = 0;
    fx::XmlReader::Step step;
    while ((step = reader.next(tag)) == fx::XmlReader::Step::Tag) {
        check(++events <= size);  // every event consumes input
        check(tag.attributeCount <= fx::XmlTag::kMaxAttributes);
        if (tag.kind == fx::XmlTag::Kind::Start) {
            check(tag.depth == open && open <= 65);
            check(open > 0 || tag.parent.empty());
            if (!tag.selfClosing) ++open;
            else check(open <= 65);
            for (size_t i = 0; i < tag.attributeCount; ++i) check(tag.find(tag.attributes[i].name) != nullptr);
        } else {
            if (!(open > 0 && tag.depth == open - 1)) {
                // the End that follows a self-closing Start carries the depth of that Start
                check(tag.depth == open);
            } else {
                --open;
            }
        }
    }
    check(reader.next(tag) == step);

    std::string decoded = fx::decodeXmlEntities(text.data(), text.data() + text.size());
    check(decoded.size() <= size);  // no entity is shorter than what it stands for
    return 0;
}
