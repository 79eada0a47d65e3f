#include <charconv>

#include "layout/input_layout.h"
#include "monitor/typing_monitor.h"

namespace dtm {
namespace {

/// The modifiers that change key captions: caps lock, shift and option.
constexpr std::uint64_t layoutFlagsMask = 0xB0000;

}  // namespace

void TypingMonitor::refresh(const platform::Event* keyEvent, std::optional<std::uint32_t> eventType,
                            bool forceHeartbeat) {
    auto& events = platform_.events();
    if (!keyEvent) eventType.reset();

    // Permissions and the tap.
    const bool trusted = platform_.accessibility().isProcessTrusted();
    const bool listening = events.preflightListenEventAccess();
    if (listening) {
        capture.installTap();
    } else if (capture.tap) {
        capture.removeTap();
    }
    const bool secure = events.isSecureEventInputEnabled();
    accessibilityAllowed = trusted;
    monitoringAllowed = listening;
    secureInput = secure;

    // The flags of this cycle: the event's own, else the session's present state.
    const std::uint64_t flags = keyEvent ? keyEvent->flags : events.flagsState();

    // The layout follows the input source and the caption modifiers. The source is held until
    // the cycle ends.
    const platform::InputSource source = platform_.keyboard().copyCurrentKeyboardInputSource();
    updateLayout(source, flags);

    if (!(trusted && listening && !secure)) {
        // Secure input alone keeps the observer: the focus is still ours to watch, only its
        // contents are private.
        if (!trusted || !listening) focus.removeFocusObserver();
        focus.forgetFocus();
        capture.cancelTyping();
    } else {
        // A key release never moves the focus; the previous cycle's geometry stands.
        if (eventType != platform::event_type::keyUp) focus.updateFocus(!eventType.has_value());
        capture.activity.setEditableFocus(focus.anchor.has_value() && capture.tap);
        capture.trackKeys(keyEvent, eventType, flags);
    }

    publishState(forceHeartbeat);
}

void TypingMonitor::updateLayout(const platform::InputSource& source, std::uint64_t flags) {
    // Signature: the source's identifier, ":" and the caption modifiers in decimal. No current
    // source at all is treated like a source without identifier: the layout description then
    // has no source to describe and yields its empty object with the fixed labels.
    auto& keyboard = platform_.keyboard();
    signatureScratch_.clear();
    if (source) {
        if (auto id = keyboard.inputSourceID(source)) signatureScratch_.append(*id);
    }
    signatureScratch_.push_back(':');
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, flags & layoutFlagsMask);
    signatureScratch_.append(digits, static_cast<std::size_t>(written.ptr - digits));

    if (signatureScratch_ == layoutSignature) return;
    layout = inputLayout(keyboard, keyboardType_, flags, platform::InputSource{});
    layoutBytes_ = encodeMessage(layout);
    layoutSignature.swap(signatureScratch_);
}

}  // namespace dtm
