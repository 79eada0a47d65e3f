#pragma once

#include <optional>
#include <string_view>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "protocol/rect_object.h"

namespace dtm {

/// An attribute's value; absent when the request fails or returns nothing.
std::optional<platform::AttributeValue> attribute(platform::Accessibility& accessibility,
                                                  const platform::Element& element,
                                                  std::string_view name);

/// The value as the expected kind; a value of any other kind (and an empty element) counts as
/// absent.
template <class T>
std::optional<T> valueAs(const std::optional<platform::AttributeValue>& value) {
    if (!value) return std::nullopt;
    const T* typed = std::get_if<T>(&*value);
    if (!typed) return std::nullopt;
    if constexpr (std::is_same_v<T, platform::Element>) {
        if (!*typed) return std::nullopt;
    }
    return *typed;
}

/// Reads an attribute as the expected kind: a failed request or a value of another kind is
/// absent.
template <class T>
std::optional<T> attributeAs(platform::Accessibility& accessibility,
                             const platform::Element& element, std::string_view name) {
    return valueAs<T>(attribute(accessibility, element, name));
}

/// A platform rectangle as a rect object. The rectangle is normalised first (negative sizes
/// extend to the left or upwards); it is rejected when a number is not finite or the height is
/// not positive, and a width below 1 (a caret is often 0 wide) is published as 1.
std::optional<RectObject> rectDictionary(const platform::Rect& rect);

/// The rect object of an element's "AXPosition" and "AXSize"; absent when either is missing or
/// of another kind, or when the size's width is not positive.
std::optional<RectObject> accessibilityRect(platform::Accessibility& accessibility,
                                            const platform::Element& element);

}  // namespace dtm
