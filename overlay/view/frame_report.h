#pragma once

#include <optional>
#include <string>

#include "view/keyboard_picture.h"

namespace overlay {

/// One line describing what the overlay shows (for tests and for debugging a host): whether it
/// is shown, where, which keyboard, which keys are held and where each key is inside the window.
std::string frameReport(bool shown, const KeyboardPicture& picture, Point position,
                        const KeyboardMetrics& metrics);

}  // namespace overlay
