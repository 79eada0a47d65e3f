#include "platform/macos/portable/attribute_value_source.h"

#include "platform/unicode.h"

namespace dtm::macos {
namespace {

template <class Contents>
platform::AttributeValue unpacked(const AttributeValueSource& source) {
    Contents contents;
    if (source.unpack(contents)) return contents;
    return platform::OtherValue{"unreadable value box of type " + std::to_string(source.boxType())};
}

platform::AttributeValue fromBox(const AttributeValueSource& source) {
    switch (source.boxType()) {
        case box_type::point:
            return unpacked<platform::Point>(source);
        case box_type::size:
            return unpacked<platform::Size>(source);
        case box_type::rect:
            return unpacked<platform::Rect>(source);
        case box_type::range:
            return unpacked<platform::Range>(source);
        default:
            return platform::OtherValue{"value box of type " + std::to_string(source.boxType())};
    }
}

}  // namespace

platform::AttributeValue toAttributeValue(const AttributeValueSource& source) {
    switch (source.kind()) {
        case ValueKind::element:
            return source.element();
        case ValueKind::string:
            return platform::utf8FromUtf16(source.text());
        case ValueKind::boolean:
            return source.flag();
        case ValueKind::box:
            return fromBox(source);
        case ValueKind::other:
            break;
    }
    return platform::OtherValue{source.description()};
}

}  // namespace dtm::macos
