#include "focus/focus_confirmation.h"

#include <algorithm>
#include <array>

#include "platform/events.h"

namespace dtm {
namespace {

constexpr std::uint16_t returnKey = 36;
constexpr std::uint16_t tabKey = 48;
constexpr std::uint16_t escapeKey = 53;
constexpr std::uint16_t keypadEnter = 76;
/// F1 to F20.
constexpr std::array<std::uint16_t, 20> functionKeys = {
    122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
constexpr std::uint64_t shortcutFlags =
    platform::event_flag::control | platform::event_flag::command;

}  // namespace

bool FocusConfirmation::keyMayMoveFocus(std::uint16_t code, std::uint64_t flags) {
    if ((flags & shortcutFlags) != 0) return true;
    if (code == tabKey || code == returnKey || code == keypadEnter || code == escapeKey)
        return true;
    return std::find(functionKeys.begin(), functionKeys.end(), code) != functionKeys.end();
}

bool FocusConfirmation::pointerMayMoveFocus(std::uint32_t type) {
    using namespace platform::event_type;
    return type == leftMouseDown || type == rightMouseDown || type == otherMouseDown;
}

void FocusConfirmation::focusMayMove(double now, const platform::Element& believed) {
    // A second move before the first one was confirmed cannot be told apart from the first
    // one's announcement: only the settle time confirms then.
    believed_ = unconfirmedSince_ ? platform::Element{} : believed;
    unconfirmedSince_ = now;
}

void FocusConfirmation::focusResolved(const platform::Element& focused) {
    if (!unconfirmedSince_ || !believed_ || !focused || focused == believed_) return;
    unconfirmedSince_.reset();
    believed_.reset();
}

bool FocusConfirmation::confirmed(double now) {
    if (!unconfirmedSince_) return true;
    if (now < *unconfirmedSince_) unconfirmedSince_ = now;
    if (now - *unconfirmedSince_ < settleSeconds) return false;
    unconfirmedSince_.reset();
    believed_.reset();
    return true;
}

}  // namespace dtm
