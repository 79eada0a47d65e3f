#pragma once

#include <optional>
#include <string_view>

#include "platform/geometry.h"

namespace dtm {

/// A process id argument: an optional "+" or "-" followed by one or more ASCII digits, within the
/// signed 32-bit range. Anything else, and a missing argument, give 0 (no process).
platform::ProcessID parseProcessID(std::optional<std::string_view> text);

}  // namespace dtm
