#pragma once

#include <optional>

#include "protocol/monitor_state.h"

namespace overlay {

/// The gap between the text field (or the caret when no field is known) and the keyboard.
inline constexpr double placementGap = 8.0;

struct Size {
    double width = 0;
    double height = 0;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

/// Where the overlay's top-left corner goes. The keyboard is centred horizontally on the anchor
/// and sits below the field, or above it when a suggestion popup occupies the space below (or
/// when there is no room below); it is kept inside `screen`.
Point placeOverlay(Size overlay, const Rect& anchor, const std::optional<Rect>& field,
                   const std::optional<Rect>& suggestions, const Rect& screen);

}  // namespace overlay
