/*
 * Works out the overlay's corner from two sources: the anchor decides the horizontal centre, while
 * the field, or the anchor without one, decides the height.
 */
#include "view/placement.h"

#include <algorithm>
#include <cmath>

namespace overlay {

Point placeOverlay(Size overlay, const Rect& anchor, const std::optional<Rect>& field,
                   const std::optional<Rect>& suggestions, const Rect& screen) {
    const Rect& reference = field ? *field : anchor;
    const double below = reference.bottom() + placementGap;
    const double above = reference.y - placementGap - overlay.height;
    const bool fitsBelow = below + overlay.height <= screen.bottom();
    const bool fitsAbove = above >= screen.y;

    // If neither side has room, below is chosen and the clamp further down moves the keyboard up
    // over the field.
    bool placeAbove = !fitsBelow && fitsAbove;
    if (suggestions) {
        // The popup hangs off one side of the field: take the other one.
        const double popupCentre = suggestions->y + suggestions->height / 2;
        const double fieldCentre = reference.y + reference.height / 2;
        // A popup overrides the room checks; equal centres count as below, so the keyboard goes
        // above.
        placeAbove = popupCentre >= fieldCentre;
    }
    double y = placeAbove ? above : below;
    double x = anchor.x + anchor.width / 2 - overlay.width / 2;

    // The inner max keeps the upper limit from dropping under the lower one, which std::clamp does
    // not allow. An overlay wider than the screen starts at its left edge.
    x = std::clamp(x, screen.x, std::max(screen.x, screen.right() - overlay.width));
    y = std::clamp(y, screen.y, std::max(screen.y, screen.bottom() - overlay.height));
    return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

}  // namespace overlay
