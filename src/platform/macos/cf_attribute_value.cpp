#include "platform/macos/cf_attribute_value.h"

#include <ApplicationServices/ApplicationServices.h>

#include <type_traits>
#include <variant>

#include "platform/macos/ax_element.h"
#include "platform/macos/cf_string.h"
#include "platform/macos/portable/attribute_value_source.h"

namespace dtm::macos {
namespace {

/// Answers the conversion's questions about one CF value from its CF type.
class CFValueView final : public AttributeValueSource {
  public:
    explicit CFValueView(CFTypeRef value) : value_(value), typeID_(CFGetTypeID(value)) {}

    ValueKind kind() const override {
        if (typeID_ == AXUIElementGetTypeID()) return ValueKind::element;
        if (typeID_ == CFStringGetTypeID()) return ValueKind::string;
        if (typeID_ == CFBooleanGetTypeID()) return ValueKind::boolean;
        if (typeID_ == AXValueGetTypeID()) return ValueKind::box;
        return ValueKind::other;
    }
    platform::Element element() const override {
        return makeElement(CFRef<AXUIElementRef>::retain(cfAs<AXUIElementRef>(value_)));
    }
    std::u16string text() const override { return utf16FromCFString(cfAs<CFStringRef>(value_)); }
    bool flag() const override { return CFBooleanGetValue(cfAs<CFBooleanRef>(value_)) != 0; }
    std::uint32_t boxType() const override {
        return static_cast<std::uint32_t>(AXValueGetType(box()));
    }
    bool unpack(platform::Point& out) const override {
        CGPoint point{};
        if (!AXValueGetValue(box(), kAXValueTypeCGPoint, &point)) return false;
        out = {point.x, point.y};
        return true;
    }
    bool unpack(platform::Size& out) const override {
        CGSize size{};
        if (!AXValueGetValue(box(), kAXValueTypeCGSize, &size)) return false;
        out = {size.width, size.height};
        return true;
    }
    bool unpack(platform::Rect& out) const override {
        CGRect rect{};
        if (!AXValueGetValue(box(), kAXValueTypeCGRect, &rect)) return false;
        out = {{rect.origin.x, rect.origin.y}, {rect.size.width, rect.size.height}};
        return true;
    }
    bool unpack(platform::Range& out) const override {
        CFRange range{};
        if (!AXValueGetValue(box(), kAXValueTypeCFRange, &range)) return false;
        out = {range.location, range.length};
        return true;
    }
    std::string description() const override {
        const auto name = CFRef<CFStringRef>::adopt(CFCopyTypeIDDescription(typeID_));
        return name ? utf8FromCFString(name.get()) : std::string("unknown value");
    }

  private:
    AXValueRef box() const noexcept { return cfAs<AXValueRef>(value_); }

    CFTypeRef value_;
    CFTypeID typeID_;
};

template <class Contents>
CFRef<CFTypeRef> box(AXValueType type, const Contents& contents) {
    return CFRef<CFTypeRef>::adopt(AXValueCreate(type, &contents));
}

}  // namespace

platform::AttributeValue attributeValueFromCF(CFTypeRef value) {
    return toAttributeValue(CFValueView(value));
}

CFRef<CFTypeRef> cfValueFromAttribute(const platform::AttributeValue& value) {
    return std::visit(
        [](const auto& contents) -> CFRef<CFTypeRef> {
            using Contents = std::decay_t<decltype(contents)>;
            if constexpr (std::is_same_v<Contents, platform::Element>) {
                return CFRef<CFTypeRef>::retain(axElement(contents));
            } else if constexpr (std::is_same_v<Contents, std::string>) {
                CFRef<CFStringRef> string = makeCFString(contents);
                return CFRef<CFTypeRef>::retain(string.get());
            } else if constexpr (std::is_same_v<Contents, bool>) {
                return CFRef<CFTypeRef>::retain(contents ? kCFBooleanTrue : kCFBooleanFalse);
            } else if constexpr (std::is_same_v<Contents, platform::Point>) {
                return box(kAXValueTypeCGPoint, CGPoint{contents.x, contents.y});
            } else if constexpr (std::is_same_v<Contents, platform::Size>) {
                return box(kAXValueTypeCGSize, CGSize{contents.width, contents.height});
            } else if constexpr (std::is_same_v<Contents, platform::Rect>) {
                return box(kAXValueTypeCGRect, CGRect{{contents.origin.x, contents.origin.y},
                                                      {contents.size.width, contents.size.height}});
            } else if constexpr (std::is_same_v<Contents, platform::Range>) {
                return box(kAXValueTypeCFRange, CFRangeMake(static_cast<CFIndex>(contents.location),
                                                            static_cast<CFIndex>(contents.length)));
            } else {
                return {};
            }
        },
        value);
}

}  // namespace dtm::macos
