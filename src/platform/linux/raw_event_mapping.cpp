#include "platform/linux/raw_event_mapping.h"

#include "platform/events.h"

namespace dtm::linux_backend {

namespace type = platform::event_type;

std::optional<std::uint32_t> buttonDownType(int button) {
    switch (button) {
        case 0:
            return std::nullopt;
        case 1:
            return type::leftMouseDown;
        case 3:
            return type::rightMouseDown;
        case 4:
        case 5:
        case 6:
        case 7:
            return type::scrollWheel;
        default:
            return type::otherMouseDown;
    }
}

void trackButton(HeldButtons& held, int button, bool down) {
    if (button == 1) {
        held.left = down;
    } else if (button == 3) {
        held.right = down;
    } else if (button == 2 || button > 7) {
        held.other = down;
    }
}

std::uint32_t motionType(const HeldButtons& held) {
    if (held.left) return type::leftMouseDragged;
    if (held.right) return type::rightMouseDragged;
    if (held.other) return type::otherMouseDragged;
    return type::mouseMoved;
}

std::uint64_t ServerClock::nanoseconds(std::uint32_t serverMilliseconds) {
    // A time more than half the range below the last one is a wrap, not an older event.
    if (started_ && serverMilliseconds < last_ && last_ - serverMilliseconds > 0x80000000u) {
        ++wraps_;
    }
    started_ = true;
    last_ = serverMilliseconds;
    return ((wraps_ << 32) + serverMilliseconds) * 1'000'000ull;
}

}  // namespace dtm::linux_backend
