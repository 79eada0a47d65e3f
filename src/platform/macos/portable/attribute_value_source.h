#pragma once

#include <cstdint>
#include <string>

#include "platform/accessibility.h"

namespace dtm::macos {

/// The kinds of attribute value the seam tells apart.
enum class ValueKind { element, string, boolean, box, other };

/// Type codes of accessibility value boxes.
namespace box_type {
inline constexpr std::uint32_t point = 1;
inline constexpr std::uint32_t size = 2;
inline constexpr std::uint32_t rect = 3;
inline constexpr std::uint32_t range = 4;
}  // namespace box_type

/// One attribute value as the accessibility service returned it. The backend answers from the
/// value's platform type; only the accessor that matches `kind()` (and, for a box, `boxType()`)
/// is asked.
class AttributeValueSource {
  public:
    virtual ~AttributeValueSource() = default;

    virtual ValueKind kind() const = 0;
    virtual platform::Element element() const = 0;
    virtual std::u16string text() const = 0;
    virtual bool flag() const = 0;
    virtual std::uint32_t boxType() const = 0;
    /// Unpacks a box of the matching type; false when the platform refuses.
    virtual bool unpack(platform::Point& out) const = 0;
    virtual bool unpack(platform::Size& out) const = 0;
    virtual bool unpack(platform::Rect& out) const = 0;
    virtual bool unpack(platform::Range& out) const = 0;
    /// A short name of the value's platform type, for values of no kind the seam uses.
    virtual std::string description() const = 0;
};

/// The seam's value for a platform value. Kinds the monitor does not read, boxes of another type
/// and boxes that do not unpack all become `OtherValue`, which every reader treats as absent.
platform::AttributeValue toAttributeValue(const AttributeValueSource& source);

}  // namespace dtm::macos
