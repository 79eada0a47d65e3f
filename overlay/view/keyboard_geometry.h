#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace overlay {

/// A rectangle in key units (one unit is the width of a letter key).
struct UnitRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

/// One physical key: its identifier and the rectangles it covers (two for the ISO Return key,
/// which is L-shaped). The caption is drawn in the first rectangle.
struct KeyShape {
    std::string id;
    std::vector<UnitRect> parts;
};

enum class KeyboardKind { ansi, iso };

/// The physical arrangement of a Mac keyboard's alphanumeric block, arrows included.
struct KeyboardGeometry {
    KeyboardKind kind = KeyboardKind::ansi;
    double widthUnits = 0;
    double heightUnits = 0;
    std::vector<KeyShape> keys;
};

const KeyboardGeometry& keyboardGeometry(KeyboardKind kind);

/// ISO when the layout gives the key between left Shift and Z ("isoIntl") a caption, or when
/// that key is being held: only an ISO keyboard has it. ANSI otherwise.
KeyboardKind keyboardKindFor(const std::map<std::string, std::string>& labels,
                             const std::set<std::string>& pressed);

}  // namespace overlay
