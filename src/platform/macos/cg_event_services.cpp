#include "platform/macos/cg_event_services.h"

#include <ApplicationServices/ApplicationServices.h>
#include <Carbon/Carbon.h>

#include "platform/macos/cf_ref.h"
#include "platform/macos/cg_event_tap.h"
#include "platform/macos/cg_window_list.h"

namespace dtm::macos {
namespace {

CFMachPortRef tapPort(const platform::EventTap& tap) noexcept {
    const auto* handle = tap.as<CGEventTapHandle>();
    return handle != nullptr ? handle->port() : nullptr;
}

}  // namespace

bool CGEventServices::preflightListenEventAccess() {
    return CGPreflightListenEventAccess();
}

platform::EventTap CGEventServices::tapCreate(std::uint64_t eventMask,
                                              platform::TapCallback callback, void* context) {
    return createSessionListenTap(eventMask, callback, context);
}

platform::RunLoopSource CGEventServices::tapRunLoopSource(const platform::EventTap& tap) {
    auto* handle = tap.as<CGEventTapHandle>();
    return handle != nullptr ? handle->runLoopSource() : platform::RunLoopSource();
}

void CGEventServices::tapEnable(const platform::EventTap& tap, bool enable) {
    if (CFMachPortRef port = tapPort(tap)) CGEventTapEnable(port, enable);
}

void CGEventServices::tapInvalidate(const platform::EventTap& tap) {
    if (CFMachPortRef port = tapPort(tap)) CFMachPortInvalidate(port);
}

std::uint64_t CGEventServices::flagsState() {
    return static_cast<std::uint64_t>(
        CGEventSourceFlagsState(kCGEventSourceStateCombinedSessionState));
}

bool CGEventServices::keyState(std::uint16_t keyCode) {
    return CGEventSourceKeyState(kCGEventSourceStateCombinedSessionState,
                                 static_cast<CGKeyCode>(keyCode));
}

bool CGEventServices::isSecureEventInputEnabled() {
    return IsSecureEventInputEnabled() != 0;
}

int CGEventServices::warpMouseCursorPosition(platform::Point point) {
    return static_cast<int>(CGWarpMouseCursorPosition(CGPoint{point.x, point.y}));
}

std::optional<platform::Point> CGEventServices::pointerLocation() {
    const auto event = CFRef<CGEventRef>::adopt(CGEventCreate(nullptr));
    if (!event) return std::nullopt;
    const CGPoint location = CGEventGetLocation(event.get());
    return platform::Point{location.x, location.y};
}

std::optional<std::vector<platform::WindowInfo>> CGEventServices::copyWindowList() {
    return copyOnScreenWindowList();
}

}  // namespace dtm::macos
