#pragma once

#include "protocol/message.h"

namespace dtm {

/// The rect object: the one shape in which every on-screen rectangle is published. Global screen
/// points, origin at the top left of the main display, y growing downwards. Every number is
/// finite, `width` is at least 1 and `height` greater than 0 (`rectDictionary` guarantees it).
struct RectObject {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double top() const noexcept { return y; }
    double bottom() const noexcept { return y + height; }
    friend bool operator==(const RectObject&, const RectObject&) = default;
};

/// The rect object as a message value: exactly "x", "y", "width" and "height".
Message rectMessage(const RectObject& rect);

}  // namespace dtm
