#include "platform/input_effects.h"

#include <algorithm>
#include <array>

#include "platform/events.h"

namespace dtm::platform {
namespace {

constexpr std::uint16_t returnKey = 36;
constexpr std::uint16_t tabKey = 48;
constexpr std::uint16_t escapeKey = 53;
constexpr std::uint16_t keypadEnter = 76;
/// F1 to F20.
constexpr std::array<std::uint16_t, 20> functionKeys = {
    122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
constexpr std::uint64_t shortcutFlags = event_flag::control | event_flag::command;
/// Left, right, down, up, Home, End, Page Up, Page Down.
constexpr std::array<std::uint16_t, 8> navigationKeys = {123, 124, 125, 126, 115, 119, 116, 121};

}  // namespace

bool keyMayMoveFocus(std::uint16_t code, std::uint64_t flags) {
    if ((flags & shortcutFlags) != 0) return true;
    if (code == tabKey || code == returnKey || code == keypadEnter || code == escapeKey)
        return true;
    return std::find(functionKeys.begin(), functionKeys.end(), code) != functionKeys.end();
}

bool pointerMayMoveFocus(std::uint32_t type) {
    using namespace event_type;
    return type == leftMouseDown || type == rightMouseDown || type == otherMouseDown;
}

bool keyMayChangeSelection(std::uint16_t code, std::uint64_t flags) {
    if ((flags & shortcutFlags) != 0) return true;
    return (flags & event_flag::shift) != 0 &&
           std::find(navigationKeys.begin(), navigationKeys.end(), code) != navigationKeys.end();
}

}  // namespace dtm::platform
