#pragma once

#include <cairo.h>

#include "view/keyboard_picture.h"

namespace overlay {

/// The colours of the overlay. Held keys are filled with `held` so that they stand out from the
/// idle keys in any picture (tests look for it in screenshots).
struct Palette {
    struct Colour {
        double red, green, blue, alpha;
    };
    Colour background{0.08, 0.09, 0.11, 0.72};
    Colour key{1.0, 1.0, 1.0, 0.13};
    Colour held{0.20, 0.55, 1.00, 0.95};
    Colour caption{1.0, 1.0, 1.0, 0.92};
    Colour pausedVeil{0.08, 0.09, 0.11, 0.55};
    Colour pausedBadge{0.95, 0.62, 0.15, 0.95};
};

/// Draws the keyboard into a cairo context whose origin is the overlay's top-left corner.
void paintKeyboard(cairo_t* cairo, const KeyboardPicture& picture, const KeyboardMetrics& metrics,
                   const Palette& palette = {});

}  // namespace overlay
