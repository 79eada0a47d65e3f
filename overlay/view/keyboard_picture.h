#pragma once

#include <map>
#include <set>
#include <string>

#include "view/keyboard_geometry.h"
#include "view/placement.h"

namespace overlay {

/// Sizes of the drawn keyboard in pixels.
struct KeyboardMetrics {
    double unit = 32;    // one letter key, gap included
    double padding = 8;  // around the keys
    double keyGap = 3;   // between neighbouring keys

    Size size(const KeyboardGeometry& geometry) const {
        return {geometry.widthUnits * unit + 2 * padding,
                geometry.heightUnits * unit + 2 * padding};
    }
    /// A key part's rectangle in the overlay's own coordinates, the gap taken off.
    Rect keyRect(const UnitRect& part) const {
        return {padding + part.x * unit + keyGap / 2, padding + part.y * unit + keyGap / 2,
                part.width * unit - keyGap, part.height * unit - keyGap};
    }
};

/// Everything one drawing of the overlay shows.
struct KeyboardPicture {
    KeyboardKind kind = KeyboardKind::ansi;
    std::map<std::string, std::string> labels;
    std::set<std::string> held;
    bool paused = false;
    bool translucent = true;  // false where no compositor blends the window with the desktop

    bool operator==(const KeyboardPicture&) const = default;
};

}  // namespace overlay
