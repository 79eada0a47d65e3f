#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/events.h"
#include "platform/linux/ewmh.h"
#include "platform/linux/keyboard_grab_watch.h"
#include "platform/linux/raw_input.h"

namespace dtm::linux_backend {

class LiveKeyboard;
class XDisplay;

/// The event services on X: listen access means a display with XInput 2; taps receive the raw
/// input events of their mask while enabled and added to the main loop; key and flag state come
/// from the tracked raw key events; the pointer is warped with XWarpPointer and read back with
/// XQueryPointer; the window list comes from the window manager and the X server's window tree,
/// plus the pop-ups the active application paints inside its window.
///
/// Secure input is reported while another client holds an active grab of the keyboard (raw
/// events keep arriving then, but none of those keys reach a field).
class XEventServices final : public platform::EventServices {
  public:
    XEventServices(XDisplay& display, LiveKeyboard& keyboard);

    bool preflightListenEventAccess() override;
    platform::EventTap tapCreate(std::uint64_t eventMask, platform::TapCallback callback,
                                 void* context) override;
    platform::RunLoopSource tapRunLoopSource(const platform::EventTap& tap) override;
    void tapEnable(const platform::EventTap& tap, bool enable) override;
    void tapInvalidate(const platform::EventTap& tap) override;
    std::uint64_t flagsState() override;
    bool keyState(std::uint16_t keyCode) override;
    bool isSecureEventInputEnabled() override;
    int warpMouseCursorPosition(platform::Point point) override;
    std::optional<platform::Point> pointerLocation() override;
    std::optional<std::vector<platform::WindowInfo>> copyWindowList() override;

    Ewmh& ewmh() noexcept { return ewmh_; }
    /// Names the pop-ups that a process paints inside its own window (they have no X window):
    /// the window list holds those of the active window's process, in front of the managed
    /// windows.
    void setInWindowPopupSource(
        std::function<std::vector<platform::WindowInfo>(platform::ProcessID)> source) {
        inWindowPopups_ = std::move(source);
    }
    /// Called for every press of a key other than a modifier and for every button press, drag
    /// and release, before the taps hear of it, with whether the application that gets it may
    /// move its focus or change its text selection in answer.
    void setPressListener(
        std::function<void(bool focusMayMove, bool selectionMayChange)> listener) {
        pressListener_ = std::move(listener);
    }

    class Tap;

  private:
    void deliver(const platform::Event& event);

    XDisplay& display_;
    LiveKeyboard& keyboard_;
    Ewmh ewmh_;
    KeyboardGrabWatch grabs_;
    std::vector<std::weak_ptr<Tap>> taps_;
    std::function<void(bool, bool)> pressListener_;
    std::function<std::vector<platform::WindowInfo>(platform::ProcessID)> inWindowPopups_;
    RawInput raw_;
};

}  // namespace dtm::linux_backend
