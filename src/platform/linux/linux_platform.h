#pragma once

#include <memory>

#include "platform/platform.h"

namespace dtm::linux_backend {

/// The Linux desktop: every service of the seam, over one GLib main loop. The display, and the
/// accessibility bus unless only the pointer is to move, start connecting on helper threads at
/// once; each is waited for at its first use. A missing display or bus only shows as the
/// permissions reading false.
std::unique_ptr<platform::Platform> makeLinuxPlatform(platform::Purpose purpose);

}  // namespace dtm::linux_backend
