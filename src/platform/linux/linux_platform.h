#pragma once

#include <memory>

#include "platform/platform.h"

namespace dtm::linux_backend {

/// The Linux desktop: every service of the seam, over one GLib main loop. Nothing connects
/// until it is first used, so pointer mode never touches the accessibility bus, and a missing
/// display or bus only shows as the permissions reading false.
std::unique_ptr<platform::Platform> makeLinuxPlatform();

}  // namespace dtm::linux_backend
