#include "platform/linux/linux_platform.h"

#include <glib.h>
#include <unistd.h>

#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/live_keyboard.h"
#include "platform/linux/quiet_logging.h"
#include "platform/linux/x_display.h"
#include "platform/linux/x_event_services.h"
#include "platform/linux/x_window_origin.h"
#include "platform/linux/x_workspace.h"
#include "platform/linux/xkb_keyboard_services.h"

namespace dtm::linux_backend {
namespace {

class LinuxSystemServices final : public platform::SystemServices {
  public:
    double wallClockSeconds() override { return double(g_get_real_time()) / 1e6; }
    platform::ProcessID currentProcessID() override { return pid_; }

  private:
    // Asked on every refresh; the process never forks.
    const platform::ProcessID pid_ = static_cast<platform::ProcessID>(getpid());
};

class LinuxPlatform final : public platform::Platform {
  public:
    explicit LinuxPlatform(platform::Purpose purpose)
        : display_(loop_.context()),
          liveKeyboard_(display_, loop_),
          events_(display_, liveKeyboard_),
          keyboard_(liveKeyboard_),
          workspace_(display_, events_.ewmh(), loop_),
          accessibility_(loop_, [this] { return events_.ewmh().activeProcess(); }) {
        events_.ewmh().setGeometryListener([this] { accessibility_.forgetExtents(); });
        events_.setPressListener([this](bool focusMayMove, bool selectionMayChange) {
            accessibility_.noteUserInput(focusMayMove, selectionMayChange);
        });
        accessibility_.setWindowOrigin([this](platform::ProcessID pid) {
            return activeWindowOrigin(display_, events_.ewmh(), pid);
        });
        events_.setInWindowPopupSource(
            [this](platform::ProcessID pid) { return accessibility_.inWindowPopups(pid); });
        // Connecting means milliseconds of waiting on other processes (the display server, the
        // message buses and the bus launcher): the waits run side by side instead of one after
        // the other. The pointer alone needs the display and nothing more; a report asks only
        // whether accessibility is available, which the same connection answers.
        const bool pointerOnly = purpose == platform::Purpose::positionPointer;
        display_.connectAhead();
        if (!pointerOnly) accessibility_.connectAhead();
        // Every other purpose reads the keymap first thing; it is read while the bus connects.
        if (!pointerOnly) liveKeyboard_.keymap();
    }

    platform::Accessibility& accessibility() override { return accessibility_; }
    platform::EventServices& events() override { return events_; }
    platform::KeyboardServices& keyboard() override { return keyboard_; }
    platform::Workspace& workspace() override { return workspace_; }
    platform::MainLoop& mainLoop() override { return loop_; }
    platform::SystemServices& system() override { return system_; }

  private:
    GlibMainLoop loop_;
    XDisplay display_;
    LiveKeyboard liveKeyboard_;
    XEventServices events_;
    XkbKeyboardServices keyboard_;
    XWorkspace workspace_;
    AtspiAccessibility accessibility_;
    LinuxSystemServices system_;
};

}  // namespace

std::unique_ptr<platform::Platform> makeLinuxPlatform(platform::Purpose purpose) {
    silenceLibraryLogging();
    return std::make_unique<LinuxPlatform>(purpose);
}

}  // namespace dtm::linux_backend
