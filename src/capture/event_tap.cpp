#include "capture/event_tap.h"

#include <limits>

#include "capture/key_capture.h"
#include "platform/input_effects.h"

namespace dtm {

void KeyCapture::installTap() {
    if (tap) return;
    auto& events = platform_.events();
    if (!events.preflightListenEventAccess()) return;
    tap = events.tapCreate(tapEventMask(), &KeyCapture::tapCallback, this);
    if (!tap) return;  // the next refresh tries again
    tapSource = events.tapRunLoopSource(tap);
    if (tapSource) platform_.mainLoop().addSource(tapSource);
    events.tapEnable(tap, true);
}

void KeyCapture::removeTap() {
    auto& events = platform_.events();
    if (tap) {
        events.tapEnable(tap, false);
        events.tapInvalidate(tap);
    }
    if (tapSource) platform_.mainLoop().removeSource(tapSource);
    tap.reset();
    tapSource.reset();
    cancelTyping();
}

void KeyCapture::tapCallback(std::uint32_t type, const platform::Event& event, void* context) {
    if (!context) return;
    auto* capture = static_cast<KeyCapture*>(context);
    // Keep the owner, and so this object, alive until the callback returns, whatever the
    // refresh releases.
    const auto keepAlive = capture->owner_.holdDuringEvent();
    if (keepAlive) capture->handleTapEvent(type, event);
}

void KeyCapture::handleTapEvent(std::uint32_t type, const platform::Event& event) {
    using namespace platform::event_type;

    if (type == tapDisabledByTimeout || type == tapDisabledByUserInput) {
        // The system stopped delivery: whatever was held is unknown now. The global pause is
        // the user's choice and survives.
        cancelTyping();
        if (tap) platform_.events().tapEnable(tap, true);
        owner_.refreshForEvent(nullptr, std::nullopt);
        return;
    }

    if (isPointerEvent(type)) {
        if (platform::pointerMayMoveFocus(type)) noteFocusMayMove(focus_.lastFocus);
        if (!activity.isTyping && pressed.empty()) return;
        activity.pointerMoved();
        pressed.clear();
        owner_.publishTypingChange();
        return;
    }

    // Only key events remain in the mask; a type outside it is not expected and is ignored.
    if (type != keyDown && type != keyUp && type != flagsChanged) return;

    const std::int64_t code = event.integerValueField(platform::EventField::keyboardEventKeycode);
    if (type == keyDown && code >= 0 && code <= std::numeric_limits<std::uint16_t>::max() &&
        TypingActivity::dismissesForKey(static_cast<std::uint16_t>(code))) {
        activity.keyDown(static_cast<std::uint16_t>(code), event.flags);
        pressed.clear();
        owner_.publishTypingChange();
        noteFocusMayMove(focus_.lastFocus);
        return;
    }

    const std::int64_t keyboardType =
        event.integerValueField(platform::EventField::keyboardEventKeyboardType);
    if (keyboardType >= 1 && keyboardType <= 255 &&
        static_cast<std::uint8_t>(keyboardType) != keyboardType_.value()) {
        // A keyboard of another kind: rebuild the layout in this very refresh.
        keyboardType_.set(static_cast<std::uint8_t>(keyboardType));
        owner_.keyboardTypeChanged();
    }
    const bool mayMoveFocus =
        type == keyDown && code >= 0 && code <= std::numeric_limits<std::uint16_t>::max() &&
        platform::keyMayMoveFocus(static_cast<std::uint16_t>(code), event.flags);
    // The focus the key was typed in. Its own refresh may already catch the application on the
    // way to the next focus, even between two (no focus at all).
    const platform::Element typedIn = mayMoveFocus ? focus_.lastFocus : platform::Element{};
    owner_.refreshForEvent(&event, type);
    // The key itself went to the focus it was published with; what follows it may not.
    if (mayMoveFocus) noteFocusMayMove(typedIn);
}

void KeyCapture::noteFocusMayMove(const platform::Element& believed) {
    focus_.noteFocusMayMove(platform_.system().wallClockSeconds(), believed);
}

}  // namespace dtm
