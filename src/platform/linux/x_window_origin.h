#pragma once

#include <optional>

#include "platform/geometry.h"

namespace dtm::linux_backend {

class XDisplay;
class Ewmh;

/// Where the active window's content (its own X window, inside any frame the window manager
/// adds) begins on the screen, when that window belongs to the process; absent otherwise.
std::optional<platform::Point> activeWindowOrigin(XDisplay& display, Ewmh& ewmh,
                                                  platform::ProcessID pid);

}  // namespace dtm::linux_backend
