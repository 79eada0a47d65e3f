#include <algorithm>
#include <array>
#include <string_view>

#include "focus/suggestion_popup.h"
#include "monitor/typing_monitor.h"
#include "protocol/state_encoding.h"

namespace dtm {
namespace {

constexpr double visibleInterval = 0.1;
constexpr double hiddenInterval = 1.0;
/// An unchanged message is written again once this much time has passed since the last write.
constexpr double heartbeatSeconds = 1.0;

/// Room for every distinct key identifier (65) with a margin; a set of held keys never needs
/// more.
constexpr std::size_t maxPressedIdentifiers = 80;

}  // namespace

void TypingMonitor::publishState(bool forceHeartbeat) {
    const auto& activity = capture.activity;
    const auto& pressed = capture.pressed;
    const bool visible =
        activity.isTyping && focus.anchor.has_value() && capture.tap && !secureInput;
    scheduleRefresh(visible);

    // A visible state is held back while the focus may have moved unannounced: its keys may be
    // going somewhere else. The fast timer publishes it once the focus is confirmed.
    const double now = platform_.system().wallClockSeconds();
    if (visible && !focus.focusConfirmation.confirmed(now)) return;

    // A layout that cannot be encoded makes the whole message unencodable: nothing is written.
    if (!layoutBytes_) return;

    StateContent content;
    content.accessibility = accessibilityAllowed;
    content.inputMonitoring = monitoringAllowed;
    content.monitoring = static_cast<bool>(capture.tap);
    content.secure = secureInput;
    content.visible = visible;
    content.globallyPaused = activity.globallyPaused;
    content.layoutBytes = *layoutBytes_;

    std::array<std::string_view, maxPressedIdentifiers> identifiers;
    std::size_t identifierCount = 0;
    std::optional<RectObject> suggestions;
    if (visible) {
        if (!pressed.empty()) {
            const bool iso = keyboardType_.isISOKeyboard();
            for (const std::uint16_t code : pressed) {
                if (identifierCount == identifiers.size()) break;
                if (const auto identifier = keyIdentifier(code, iso))
                    identifiers[identifierCount++] = *identifier;
            }
            const auto first = identifiers.begin();
            std::sort(first, first + identifierCount);
            identifierCount =
                static_cast<std::size_t>(std::unique(first, first + identifierCount) - first);
        }
        content.anchor = &*focus.anchor;
        content.anchorKind = focus.anchorKind;
        content.focusID = focus.focusID;
        if (focus.field) {
            content.field = &*focus.field;
            if (focus.trackingChromeAddress) {
                suggestions = chromeSuggestions(platform_.events(), focus.focusedPID, *focus.field);
                if (suggestions) content.suggestions = &*suggestions;
            }
        }
    }
    content.pressed = std::span<const std::string_view>(identifiers.data(), identifierCount);
    encodeState(content, stateScratch_);

    const double elapsed = now - lastEmission;
    // A wall clock that stepped backwards counts as a second having passed, so that the
    // heartbeat does not stall for as long as the step.
    const bool withinHeartbeat = elapsed >= 0 && elapsed < heartbeatSeconds;
    if (!forceHeartbeat && stateScratch_ == previousState && withinHeartbeat) return;

    previousState.swap(stateScratch_);
    lastEmission = now;
    channel_.sendBytes(previousState);
}

void TypingMonitor::scheduleRefresh(bool visible) {
    const double interval = visible ? visibleInterval : hiddenInterval;
    if (refreshTimer && refreshTimer->interval() == interval) return;
    if (refreshTimer) refreshTimer->invalidate();
    refreshTimer = platform_.mainLoop().scheduleRepeatingTimer(
        interval, [weak = weak_from_this(), forceHeartbeat = !visible] {
            if (const auto monitor = weak.lock())
                monitor->refresh(nullptr, std::nullopt, forceHeartbeat);
        });
}

}  // namespace dtm
