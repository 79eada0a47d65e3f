/*
 * Holds the ANSI and ISO key layouts as tables in key units and decides which of the two applies.
 * Rows are one unit high, y grows downwards, and both layouts measure 15 by 5 units. The shared
 * rows are added first, then each layout adds the keys around enter and left Shift that differ.
 * The finished tables are built once and handed out by reference.
 */
#include "view/keyboard_geometry.h"

#include <initializer_list>
#include <utility>

namespace overlay {
namespace {

// A row of keys laid out left to right from x = 0; each entry is an identifier and a width.
using RowSpec = std::initializer_list<std::pair<const char*, double>>;

// Full rows must add up to this: row 3 is 2.25 + 10 + 2.75 = 15 in ANSI and 1.25 + 11 + 2.75 = 15
// in ISO. A changed width needs a matching change elsewhere in its row.
constexpr double keyboardWidth = 15.0;

void addRow(KeyboardGeometry& geometry, double y, RowSpec row, double x = 0) {
    for (const auto& [id, width] : row) {
        // An empty identifier adds no key, but x still moves on, which leaves a gap of that width.
        if (id[0] != '\0') geometry.keys.push_back({id, {{x, y, width, 1.0}}});
        x += width;
    }
}

// Rows 1 and 2 stop short here, at x = 1.5 + 12 = 13.5 and x = 1.75 + 11 = 12.75. makeAnsi and
// makeIso place enter and backslash by hand from exactly those points.
void addSharedRows(KeyboardGeometry& geometry) {
    addRow(geometry, 0,
           {{"backquote", 1},
            {"digit1", 1},
            {"digit2", 1},
            {"digit3", 1},
            {"digit4", 1},
            {"digit5", 1},
            {"digit6", 1},
            {"digit7", 1},
            {"digit8", 1},
            {"digit9", 1},
            {"digit0", 1},
            {"minus", 1},
            {"equal", 1},
            {"delete", 2}});
    addRow(geometry, 1,
           {{"tab", 1.5},
            {"q", 1},
            {"w", 1},
            {"e", 1},
            {"r", 1},
            {"t", 1},
            {"y", 1},
            {"u", 1},
            {"i", 1},
            {"o", 1},
            {"p", 1},
            {"bracketLeft", 1},
            {"bracketRight", 1}});
    addRow(geometry, 2,
           {{"caps", 1.75},
            {"a", 1},
            {"s", 1},
            {"d", 1},
            {"f", 1},
            {"g", 1},
            {"h", 1},
            {"j", 1},
            {"k", 1},
            {"l", 1},
            {"semicolon", 1},
            {"quote", 1}});
    // Bottom row: modifiers, the space bar, and the inverted-T arrows with half-height up and
    // down keys stacked in one column.
    addRow(geometry, 4,
           {{"fn", 1},
            {"control", 1},
            {"optionLeft", 1},
            {"commandLeft", 1.25},
            {"space", 5.5},
            {"commandRight", 1.25},
            {"optionRight", 1},
            {"arrowLeft", 1}});
    // The widths of the bottom row add up to 13, so the arrow column starts there; up covers y 4
    // to 4.5 and down 4.5 to 5.
    geometry.keys.push_back({"arrowUp", {{13, 4, 1, 0.5}}});
    geometry.keys.push_back({"arrowDown", {{13, 4.5, 1, 0.5}}});
    geometry.keys.push_back({"arrowRight", {{14, 4, 1, 1}}});
}

KeyboardGeometry makeAnsi() {
    KeyboardGeometry geometry{KeyboardKind::ansi, keyboardWidth, 5, {}};
    addSharedRows(geometry);
    geometry.keys.push_back({"backslash", {{13.5, 1, 1.5, 1}}});
    geometry.keys.push_back({"enter", {{12.75, 2, 2.25, 1}}});
    addRow(geometry, 3,
           {{"shiftLeft", 2.25},
            {"z", 1},
            {"x", 1},
            {"c", 1},
            {"v", 1},
            {"b", 1},
            {"n", 1},
            {"m", 1},
            {"comma", 1},
            {"period", 1},
            {"slash", 1},
            {"shiftRight", 2.75}});
    return geometry;
}

KeyboardGeometry makeIso() {
    KeyboardGeometry geometry{KeyboardKind::iso, keyboardWidth, 5, {}};
    addSharedRows(geometry);
    // The tall Return key: the full width of its top row, narrower in the row below.
    geometry.keys.push_back({"enter", {{13.5, 1, 1.5, 1}, {13.75, 2, 1.25, 1}}});
    // Fills the one unit between quote, which ends at 12.75, and the lower part of enter, which
    // starts at 13.75.
    geometry.keys.push_back({"backslash", {{12.75, 2, 1, 1}}});
    addRow(geometry, 3,
           {{"shiftLeft", 1.25},
            {"isoIntl", 1},
            {"z", 1},
            {"x", 1},
            {"c", 1},
            {"v", 1},
            {"b", 1},
            {"n", 1},
            {"m", 1},
            {"comma", 1},
            {"period", 1},
            {"slash", 1},
            {"shiftRight", 2.75}});
    return geometry;
}

}  // namespace

// Both layouts are built on the first call, which C++ makes thread-safe for local statics, and
// live until the program ends, so callers may keep the reference.
const KeyboardGeometry& keyboardGeometry(KeyboardKind kind) {
    static const KeyboardGeometry ansi = makeAnsi();
    static const KeyboardGeometry iso = makeIso();
    return kind == KeyboardKind::iso ? iso : ansi;
}

KeyboardKind keyboardKindFor(const std::map<std::string, std::string>& labels,
                             const std::set<std::string>& pressed) {
    const auto found = labels.find("isoIntl");
    // An empty caption counts as none, so a label table that merely lists the key does not switch
    // the picture to ISO.
    const bool captioned = found != labels.end() && !found->second.empty();
    return captioned || pressed.contains("isoIntl") ? KeyboardKind::iso : KeyboardKind::ansi;
}

}  // namespace overlay
