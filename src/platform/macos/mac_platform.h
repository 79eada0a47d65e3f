#pragma once

#include <memory>

#include "platform/macos/ax_accessibility.h"
#include "platform/macos/cf_main_loop.h"
#include "platform/macos/cg_event_services.h"
#include "platform/macos/darwin_system.h"
#include "platform/macos/tis_keyboard.h"
#include "platform/platform.h"

namespace dtm::macos {

/// The macOS platform: one instance per process, used from the main thread (only
/// `mainLoop().post` may be called from elsewhere).
class MacPlatform final : public platform::Platform {
  public:
    MacPlatform();

    platform::Accessibility& accessibility() override { return accessibility_; }
    platform::EventServices& events() override { return events_; }
    platform::KeyboardServices& keyboard() override { return keyboard_; }
    platform::Workspace& workspace() override { return *workspace_; }
    platform::MainLoop& mainLoop() override { return mainLoop_; }
    platform::SystemServices& system() override { return system_; }

  private:
    AXAccessibility accessibility_;
    CGEventServices events_;
    TISKeyboardServices keyboard_;
    std::unique_ptr<platform::Workspace> workspace_;
    CFMainLoop mainLoop_;
    DarwinSystemServices system_;
};

}  // namespace dtm::macos
