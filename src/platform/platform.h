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

/// What the process will use the platform for, known before it is made: a backend may start the
/// slow connections that the purpose needs at once and side by side, and leaves the others alone.
enum class Purpose {
    /// Moving the pointer once: the display alone.
    positionPointer,
    /// One report of permissions and the layout.
    diagnose,
    /// Watching typing until told to stop: everything.
    monitor,
};

/// The platform of this build. Each backend defines it in a file of its own, and the executable
/// links exactly one.
std::unique_ptr<Platform> makePlatform(Purpose purpose);

}  // namespace dtm::platform
