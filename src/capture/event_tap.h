#pragma once

#include <array>
#include <cstdint>

#include "platform/events.h"

namespace dtm {

/// Pointer activity that ends typing: button presses, moves, drags and the scroll wheel.
/// Button releases are not among them.
inline constexpr std::array<std::uint32_t, 8> pointerEvents = {
    platform::event_type::leftMouseDown,     platform::event_type::rightMouseDown,
    platform::event_type::otherMouseDown,    platform::event_type::mouseMoved,
    platform::event_type::leftMouseDragged,  platform::event_type::rightMouseDragged,
    platform::event_type::otherMouseDragged, platform::event_type::scrollWheel,
};

constexpr bool isPointerEvent(std::uint32_t type) {
    for (const auto pointerType : pointerEvents)
        if (pointerType == type) return true;
    return false;
}

/// The event mask of the tap: one bit per event type of key down, key up, flags changed and
/// the pointer events (a type of 64 or more would add no bit).
constexpr std::uint64_t tapEventMask() {
    std::uint64_t mask = 0;
    const auto add = [&](std::uint32_t type) {
        if (type < 64) mask |= std::uint64_t{1} << type;
    };
    add(platform::event_type::keyDown);
    add(platform::event_type::keyUp);
    add(platform::event_type::flagsChanged);
    for (const auto type : pointerEvents)
        add(type);
    return mask;
}

static_assert(tapEventMask() == 0x0A401CEA);

}  // namespace dtm
