#include "focus/geometry.h"

#include <algorithm>
#include <cmath>

namespace dtm {

std::optional<platform::AttributeValue> attribute(platform::Accessibility& accessibility,
                                                  const platform::Element& element,
                                                  std::string_view name) {
    if (!element) return std::nullopt;
    return accessibility.copyAttributeValue(element, name);
}

std::optional<RectObject> rectDictionary(const platform::Rect& rect) {
    const double x = std::min(rect.origin.x, rect.origin.x + rect.size.width);
    const double y = std::min(rect.origin.y, rect.origin.y + rect.size.height);
    const double width = std::fabs(rect.size.width);
    const double height = std::fabs(rect.size.height);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height))
        return std::nullopt;
    if (!(height > 0)) return std::nullopt;
    if (!(width >= 0)) return std::nullopt;
    return RectObject{x, y, std::max(width, 1.0), height};
}

std::optional<RectObject> accessibilityRect(platform::Accessibility& accessibility,
                                            const platform::Element& element) {
    const auto position = attributeAs<platform::Point>(accessibility, element, "AXPosition");
    if (!position) return std::nullopt;
    const auto size = attributeAs<platform::Size>(accessibility, element, "AXSize");
    if (!size) return std::nullopt;
    if (!(size->width > 0)) return std::nullopt;
    return rectDictionary(platform::Rect{*position, *size});
}

}  // namespace dtm
