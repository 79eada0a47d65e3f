#include "capture/event_tap.h"

#include "monitor/typing_monitor.h"

namespace dtm {

void TypingMonitor::installTap() {
    if (tap) return;
    auto& events = platform_.events();
    if (!events.preflightListenEventAccess()) return;
    tap = events.tapCreate(tapEventMask(), &TypingMonitor::tapCallback, this);
    if (!tap) return;  // the next refresh tries again
    tapSource = events.tapRunLoopSource(tap);
    if (tapSource) platform_.mainLoop().addSource(tapSource);
    events.tapEnable(tap, true);
}

void TypingMonitor::removeTap() {
    auto& events = platform_.events();
    if (tap) {
        events.tapEnable(tap, false);
        events.tapInvalidate(tap);
    }
    if (tapSource) platform_.mainLoop().removeSource(tapSource);
    tap.reset();
    tapSource.reset();
    activity.cancelChord();
    activity.reset();
    pressed.clear();
}

void TypingMonitor::tapCallback(std::uint32_t type, const platform::Event& event, void* context) {
    if (!context) return;
    auto* monitor = static_cast<TypingMonitor*>(context);
    // Keep the monitor alive until the callback returns, whatever the refresh releases.
    const auto keepAlive = monitor->weak_from_this().lock();
    if (keepAlive) keepAlive->handleTapEvent(type, event);
}

void TypingMonitor::handleTapEvent(std::uint32_t type, const platform::Event& event) {
    using namespace platform::event_type;

    if (type == tapDisabledByTimeout || type == tapDisabledByUserInput) {
        // The system stopped delivery: whatever was held is unknown now. The global pause is
        // the user's choice and survives.
        activity.cancelChord();
        activity.reset();
        pressed.clear();
        if (tap) platform_.events().tapEnable(tap, true);
        refresh(nullptr, std::nullopt, false);
        return;
    }

    if (isPointerEvent(type)) {
        if (FocusConfirmation::pointerMayMoveFocus(type)) noteFocusMayMove(lastFocus);
        if (!activity.isTyping && pressed.empty()) return;
        activity.pointerMoved();
        pressed.clear();
        publishState(false);
        return;
    }

    // Only key events remain in the mask; a type outside it is not expected and is ignored.
    if (type != keyDown && type != keyUp && type != flagsChanged) return;

    const std::int64_t code = event.integerValueField(platform::EventField::keyboardEventKeycode);
    if (type == keyDown && code >= 0 && code <= std::numeric_limits<std::uint16_t>::max() &&
        TypingActivity::dismissesForKey(static_cast<std::uint16_t>(code))) {
        activity.keyDown(static_cast<std::uint16_t>(code), event.flags);
        pressed.clear();
        publishState(false);
        noteFocusMayMove(lastFocus);
        return;
    }

    const std::int64_t keyboardType =
        event.integerValueField(platform::EventField::keyboardEventKeyboardType);
    if (keyboardType >= 1 && keyboardType <= 255 &&
        static_cast<std::uint8_t>(keyboardType) != keyboardType_.value()) {
        // A keyboard of another kind: rebuild the layout in this very refresh.
        keyboardType_.set(static_cast<std::uint8_t>(keyboardType));
        layoutSignature.clear();
    }
    const bool mayMoveFocus =
        type == keyDown && code >= 0 && code <= std::numeric_limits<std::uint16_t>::max() &&
        FocusConfirmation::keyMayMoveFocus(static_cast<std::uint16_t>(code), event.flags);
    // The focus the key was typed in. Its own refresh may already catch the application on the
    // way to the next focus, even between two (no focus at all).
    const platform::Element typedIn = mayMoveFocus ? lastFocus : platform::Element{};
    refresh(&event, type, false);
    // The key itself went to the focus it was published with; what follows it may not.
    if (mayMoveFocus) noteFocusMayMove(typedIn);
}

void TypingMonitor::noteFocusMayMove(const platform::Element& believed) {
    focusConfirmation.focusMayMove(platform_.system().wallClockSeconds(), believed);
}

}  // namespace dtm
