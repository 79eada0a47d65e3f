#pragma once

#include <cstdint>

namespace dtm::platform {

/// Global screen coordinates in points: origin at the top-left corner of the main display,
/// y growing downwards.
struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

/// A platform rectangle; width and height may be negative (the rectangle then extends to the
/// left of or above its origin).
struct Rect {
    Point origin;
    Size size;
    friend bool operator==(const Rect&, const Rect&) = default;
};

/// A text range: location and length in characters.
struct Range {
    std::int64_t location = 0;
    std::int64_t length = 0;
    friend bool operator==(const Range&, const Range&) = default;
};

/// Signed 32-bit process identifier.
using ProcessID = std::int32_t;

}  // namespace dtm::platform
