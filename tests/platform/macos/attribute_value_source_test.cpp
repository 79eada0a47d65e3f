/*
 * Tests the conversion of a platform attribute value into the portable AttributeValue variant. A
 * fake source reports a kind and supplies the matching contents, and toAttributeValue must pick
 * the right alternative from them. Whatever it cannot represent or unpack has to end up as an
 * OtherValue carrying a description, so that a failure is never mistaken for real data.
 */
#include "platform/macos/portable/attribute_value_source.h"

#include <gtest/gtest.h>

#include <memory>

namespace dtm::macos {
namespace {

class FakeElement final : public platform::ElementBody {
  public:
    // Equality is object identity, so two separately made fake elements never compare equal.
    bool isEqual(const platform::ElementBody& other) const override { return &other == this; }
};

/// A platform value whose kind, box type and contents a test sets; a box unpacks only into the
/// contents of its own type, and only when `unpacks` is true.
struct FakeValue final : AttributeValueSource {
    // An untouched FakeValue is of a kind with no alternative of its own, which is what the
    // fallback test relies on.
    ValueKind valueKind = ValueKind::other;
    platform::Element elementValue;
    std::u16string textValue;
    bool flagValue = false;
    std::uint32_t box = 0;
    bool unpacks = true;
    platform::AttributeValue contents;
    std::string typeName = "CFNumber";

    ValueKind kind() const override { return valueKind; }
    platform::Element element() const override { return elementValue; }
    std::u16string text() const override { return textValue; }
    bool flag() const override { return flagValue; }
    std::uint32_t boxType() const override { return box; }
    bool unpack(platform::Point& out) const override { return take(out); }
    bool unpack(platform::Size& out) const override { return take(out); }
    bool unpack(platform::Rect& out) const override { return take(out); }
    bool unpack(platform::Range& out) const override { return take(out); }
    std::string description() const override { return typeName; }

    template <class Contents>
    bool take(Contents& out) const {
        // get_if gives null when the variant holds another alternative. Asking a point box for a
        // Range therefore returns false and leaves the output as it was.
        const auto* held = std::get_if<Contents>(&contents);
        if (!unpacks || held == nullptr) return false;
        out = *held;
        return true;
    }
};

// Type code and contents are set independently, so a test can pair a code with contents of its
// choice or make the box refuse to unpack.
FakeValue boxed(std::uint32_t type, platform::AttributeValue contents, bool unpacks = true) {
    FakeValue value;
    value.valueKind = ValueKind::box;
    value.box = type;
    value.contents = std::move(contents);
    value.unpacks = unpacks;
    return value;
}

TEST(MacosAttributeValue, ConvertsEachKindTheMonitorReads) {
    FakeValue text;
    text.valueKind = ValueKind::string;
    // U+1F600 takes two UTF-16 code units, a surrogate pair, and must come out as one four-byte
    // UTF-8 sequence rather than two broken halves.
    text.textValue = u"AXTextArea \U0001F600";
    EXPECT_EQ(toAttributeValue(text), platform::AttributeValue(std::string("AXTextArea 😀")));

    FakeValue flag;
    flag.valueKind = ValueKind::boolean;
    // The value false must arrive as a boolean that holds false, distinct from a missing or
    // unreadable value.
    EXPECT_EQ(toAttributeValue(flag), platform::AttributeValue(false));

    FakeValue element;
    element.valueKind = ValueKind::element;
    element.elementValue = platform::Element(std::make_shared<FakeElement>());
    const auto converted = toAttributeValue(element);
    // Stops the test here on a wrong alternative, because std::get below would throw.
    ASSERT_TRUE(std::holds_alternative<platform::Element>(converted));
    EXPECT_TRUE(std::get<platform::Element>(converted).sameReference(element.elementValue));
}

TEST(MacosAttributeValue, UnpacksBoxesByTheirTypeCode) {
    const platform::Point point{12.5, -3};
    // Zero and negative extents are deliberate: the zero width here, the width of -10 in the rect
    // and the range of length 0 must all come through unchanged.
    const platform::Size size{0, 18};
    const platform::Rect rect{{100, 200}, {-10, 18}};
    const platform::Range range{7, 0};
    struct Case {
        std::uint32_t type;
        platform::AttributeValue contents;
    };
    for (const Case& c : {Case{box_type::point, point}, Case{box_type::size, size},
                          Case{box_type::rect, rect}, Case{box_type::range, range}}) {
        EXPECT_EQ(toAttributeValue(boxed(c.type, c.contents)), c.contents) << "type " << c.type;
    }
}

TEST(MacosAttributeValue, WhatTheMonitorCannotReadBecomesOtherValue) {
    FakeValue number;
    // With no box and no known kind, the source's own description becomes the content of the
    // OtherValue.
    EXPECT_EQ(toAttributeValue(number), platform::AttributeValue(platform::OtherValue{"CFNumber"}));

    // A box of a type the seam has no alternative for (5 carries an error code).
    EXPECT_EQ(toAttributeValue(boxed(5, platform::Point{})),
              platform::AttributeValue(platform::OtherValue{"value box of type 5"}));

    // A range box that the platform refuses to unpack must not pass as an empty range.
    EXPECT_EQ(toAttributeValue(boxed(box_type::range, platform::Range{}, false)),
              platform::AttributeValue(platform::OtherValue{"unreadable value box of type 4"}));
}

}  // namespace
}  // namespace dtm::macos
