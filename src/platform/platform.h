#pragma once

#include <memory>

#include "platform/accessibility.h"
#include "platform/events.h"
#include "platform/keyboard.h"
#include "platform/main_loop.h"
#include "platform/workspace.h"

namespace dtm::platform {

/// Everything the core needs from the operating system, behind one seam. One backend per
/// process: the simulated world, the Linux desktop or macOS.
class Platform {
  public:
    virtual ~Platform() = default;

    virtual Accessibility& accessibility() = 0;
    virtual EventServices& events() = 0;
    virtual KeyboardServices& keyboard() = 0;
    virtual Workspace& workspace() = 0;
    virtual MainLoop& mainLoop() = 0;
    virtual SystemServices& system() = 0;
};

/// The platform of this build. Each backend defines it in a file of its own, and the executable
/// links exactly one.
std::unique_ptr<Platform> makePlatform();

}  // namespace dtm::platform
