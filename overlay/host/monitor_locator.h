#pragma once

#include <optional>
#include <string>

namespace overlay {

/// The monitor executable a host starts: the one installed beside this program's own executable
/// (a bundle or a `bin/` folder ships both), else the first on PATH.
std::optional<std::string> locateMonitor();

}  // namespace overlay
