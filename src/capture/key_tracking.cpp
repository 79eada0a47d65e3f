#include <limits>

#include "capture/key_capture.h"

namespace dtm {

void KeyCapture::trackKeys(const platform::Event* keyEvent, std::optional<std::uint32_t> eventType,
                           std::uint64_t flags) {
    auto& events = platform_.events();
    pressed.retainIf([&](std::uint16_t code) { return events.keyState(code); });

    // Key codes are 16-bit; an event whose key code field lies outside that range names no key,
    // so its key part is ignored (the rest of the step still runs).
    const bool hasKey = keyEvent && eventType && keyEvent->keyCode >= 0 &&
                        keyEvent->keyCode <= std::numeric_limits<std::uint16_t>::max();
    if (hasKey) {
        const auto code = static_cast<std::uint16_t>(keyEvent->keyCode);
        switch (*eventType) {
            case platform::event_type::flagsChanged: {
                const bool isDown = TypingActivity::modifierIsDown(
                    code, flags, [&] { return events.keyState(code); });
                activity.modifierChanged(code, isDown, flags, keyEvent->timestamp);
                if (isDown && activity.isTyping) {
                    pressed.insert(code);
                } else {
                    pressed.erase(code);
                }
                break;
            }
            case platform::event_type::keyUp:
                pressed.erase(code);
                break;
            case platform::event_type::keyDown:
                activity.keyDown(code, flags);
                if (activity.isTyping) {
                    pressed.insert(code);
                } else {
                    pressed.clear();
                }
                break;
            default:
                break;
        }
    }

    if (!activity.isTyping) pressed.clear();
}

}  // namespace dtm
