#pragma once

#include <optional>
#include <vector>

#include "platform/events.h"

namespace dtm::macos {

/// The on-screen windows without desktop elements, front-most first, each with its owner's
/// process id, its layer and its bounds; absent when the list cannot be had or is not a list of
/// window descriptions.
std::optional<std::vector<platform::WindowInfo>> copyOnScreenWindowList();

}  // namespace dtm::macos
