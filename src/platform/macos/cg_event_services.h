#pragma once

#include "platform/events.h"

namespace dtm::macos {

/// The event services through Core Graphics: listen access, the event tap, key and flag state,
/// secure input, the pointer and the window list.
class CGEventServices final : public platform::EventServices {
  public:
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
};

}  // namespace dtm::macos
