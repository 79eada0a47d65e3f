/*
 * Injects keyboard, pointer and tap-disabled events and hands them synchronously to the callbacks
 * of simulated event taps. Where an action changes the held keys, the flag word or the pointer,
 * that state is updated before the event that reports it. Key and pointer events are built with
 * the current flags and virtual time, then go through one delivery routine that checks each tap.
 * Taps are kept as weak references in creation order, so they live only as long as someone else
 * holds them.
 */
#include "platform/sim/sim_events.h"

#include "platform/sim/sim_keyboard.h"

namespace dtm::sim {
namespace {

namespace flag = platform::event_flag;
namespace type = platform::event_type;

constexpr std::uint16_t capsLockKey = 57;

/// The flag bits a held modifier key contributes; 0 for other keys.
std::uint64_t modifierBits(std::uint16_t code) {
    // Both shifts add the common shift bit plus a bit of their own, so holding both gives 0x20006.
    // The other pairs share one bit for left and right. Caps lock falls to the default because its
    // bit follows a toggle, not the held key.
    switch (code) {
        case 56:
            return flag::shift | flag::leftShift;
        case 60:
            return flag::shift | flag::rightShift;
        case 59:
        case 62:
            return flag::control;
        case 58:
        case 61:
            return flag::option;
        case 54:
        case 55:
            return flag::command;
        case 63:
            return flag::function;
        default:
            return 0;
    }
}

bool isNotice(std::uint32_t eventType) {
    return eventType == type::tapDisabledByTimeout || eventType == type::tapDisabledByUserInput;
}

std::uint32_t buttonDownType(MouseButton button) {
    switch (button) {
        case MouseButton::left:
            return type::leftMouseDown;
        case MouseButton::right:
            return type::rightMouseDown;
        case MouseButton::other:
            return type::otherMouseDown;
    }
    // Reached only if the value is none of the enumerators; it gives the function a defined result
    // on that path.
    return type::leftMouseDown;
}

std::uint32_t buttonDraggedType(MouseButton button) {
    switch (button) {
        case MouseButton::left:
            return type::leftMouseDragged;
        case MouseButton::right:
            return type::rightMouseDragged;
        case MouseButton::other:
            return type::otherMouseDragged;
    }
    return type::leftMouseDragged;
}

}  // namespace

platform::EventTap SimEvents::tapCreate(std::uint64_t eventMask, platform::TapCallback callback,
                                        void* context) {
    // Refusal is an empty handle, and it leaves the tap list and the creation count untouched.
    if (tapCreationFails_ || !listenAccess_ || callback == nullptr) return {};
    auto tap = std::make_shared<SimTapBody>(eventMask, callback, context);
    // Drops entries whose taps have been released, so the list doesn't grow with dead ones. The
    // creation count is separate and never goes down.
    std::erase_if(taps_, [](const auto& weak) { return weak.expired(); });
    taps_.push_back(tap);
    ++tapsCreated_;
    return platform::EventTap(tap);
}

platform::RunLoopSource SimEvents::tapRunLoopSource(const platform::EventTap& tap) {
    if (const auto* body = tap.as<SimTapBody>()) return body->source();
    return {};
}

void SimEvents::tapEnable(const platform::EventTap& tap, bool enable) {
    // Invalidation is final: enabling an invalidated tap is ignored, so it can't come back to
    // life.
    if (auto* body = tap.as<SimTapBody>(); body != nullptr && !body->invalidated) {
        body->enabled = enable;
    }
}

void SimEvents::tapInvalidate(const platform::EventTap& tap) {
    if (auto* body = tap.as<SimTapBody>()) {
        body->invalidated = true;
        body->enabled = false;
    }
}

int SimEvents::warpMouseCursorPosition(platform::Point point) {
    // The request is recorded even when the status makes the warp fail, so warpRequests shows
    // attempts, not successes.
    warps_.push_back(point);
    if (warpStatus_ == 0) pointer_ = point;
    return warpStatus_;
}

std::optional<platform::Point> SimEvents::pointerLocation() {
    if (!pointerReadable_) return std::nullopt;
    return pointer_;
}

std::optional<std::vector<platform::WindowInfo>> SimEvents::copyWindowList() {
    ++windowListRequests_;
    return windows_;
}

std::uint64_t SimEvents::modifierFlags() const {
    // Rebuilds the word from the held keys instead of clearing single bits. With both shifts down,
    // releasing the left one leaves 0x20004, so the common shift bit stays while the right is
    // held.
    std::uint64_t flags = capsLockOn_ ? flag::capsLock : 0;
    for (std::uint16_t code : down_)
        flags |= modifierBits(code);
    return flags;
}

// Leaves the flag word alone, but a modifier code set here counts the next time modifierDown or
// modifierUp rebuilds the flags.
void SimEvents::setKeyState(std::uint16_t code, bool down) {
    if (down) {
        down_.insert(code);
    } else {
        down_.erase(code);
    }
}

platform::Event SimEvents::makeKeyEvent(std::uint32_t eventType, std::uint16_t code) const {
    platform::Event event;
    event.type = eventType;
    event.keyCode = code;
    event.keyboardType = keyboard_.currentKeyboardType();
    event.flags = flags_;
    event.timestamp = loop_.nowNanoseconds();
    return event;
}

void SimEvents::deliverKey(std::uint32_t eventType, std::uint16_t code) {
    deliver(eventType, makeKeyEvent(eventType, code));
}

void SimEvents::keyDown(std::uint16_t code) {
    // Inserting a code already in the set changes nothing, so a repeated call only sends another
    // key-down event.
    down_.insert(code);
    deliverKey(type::keyDown, code);
}

void SimEvents::keyUp(std::uint16_t code) {
    down_.erase(code);
    deliverKey(type::keyUp, code);
}

void SimEvents::modifierDown(std::uint16_t code) {
    down_.insert(code);
    // Must come before the flags are rebuilt, so that the event for this press already carries the
    // new caps lock state.
    if (code == capsLockKey) capsLockOn_ = !capsLockOn_;
    // Replaces the whole word, so bits placed by setFlagsState last only until the next modifier
    // press or release.
    flags_ = modifierFlags();
    deliverKey(type::flagsChanged, code);
}

void SimEvents::modifierUp(std::uint16_t code) {
    down_.erase(code);
    flags_ = modifierFlags();
    if (code != capsLockKey) deliverKey(type::flagsChanged, code);
}

void SimEvents::deliver(std::uint32_t eventType, const platform::Event& event) {
    const bool notice = isNotice(eventType);
    // A callback may create, disable or release taps: deliver to a snapshot of the live ones
    // and check each one's state right before its call.
    std::vector<std::shared_ptr<SimTapBody>> snapshot;
    // The shared pointers keep the tap bodies alive until the loop ends, even if a callback drops
    // the last handle. A tap created by a callback is not in the snapshot and doesn't get this
    // event.
    for (const auto& weak : taps_) {
        if (auto tap = weak.lock()) snapshot.push_back(std::move(tap));
    }
    for (const auto& tap : snapshot) {
        // Applies to notices as well: a tap whose source is off the loop hears nothing, not even
        // that it was disabled.
        if (tap->invalidated || !loop_.hasSource(tap->source())) continue;
        if (!notice) {
            // The check against 64 must precede the shift below, because shifting a 64-bit value
            // by 64 or more is undefined. Type 10, for example, tests mask bit 0x400.
            if (!tap->enabled || eventType >= 64) continue;
            if ((tap->mask() & (std::uint64_t{1} << eventType)) == 0) continue;
        }
        // Counts calls, not events: one event taken by two taps adds two. It is raised before the
        // callback, so the callback already sees itself counted.
        ++delivered_;
        tap->callback()(eventType, event, tap->context());
    }
}

void SimEvents::deliverPointer(std::uint32_t eventType) {
    platform::Event event;
    event.type = eventType;
    event.flags = flags_;
    event.timestamp = loop_.nowNanoseconds();
    deliver(eventType, event);
}

void SimEvents::pointerMove(platform::Point to) {
    pointer_ = to;
    deliverPointer(type::mouseMoved);
}

// Down and up are two separate deliveries, so a tap disabled by its callback on the down event
// doesn't receive the up event.
void SimEvents::click(MouseButton button) {
    const std::uint32_t down = buttonDownType(button);
    deliverPointer(down);
    deliverPointer(down + 1);  // the matching button-up type follows its down type
}

void SimEvents::drag(MouseButton button, platform::Point to) {
    const std::uint32_t down = buttonDownType(button);
    deliverPointer(down);
    // Moved between the events: a callback reading the pointer sees the old position on button
    // down, and the target on the drag and on button up.
    pointer_ = to;
    deliverPointer(buttonDraggedType(button));
    deliverPointer(down + 1);
}

void SimEvents::scroll() {
    deliverPointer(type::scrollWheel);
}

void SimEvents::disableTaps(TapDisabledReason reason) {
    // Taps are switched off before the notice goes out, so a callback that answers the notice with
    // tapEnable leaves its tap enabled. In the other order this loop would undo that.
    for (const auto& weak : taps_) {
        if (auto tap = weak.lock(); tap && !tap->invalidated) tap->enabled = false;
    }
    deliverPointer(reason == TapDisabledReason::timeout ? type::tapDisabledByTimeout
                                                        : type::tapDisabledByUserInput);
}

TapState SimEvents::tapState() const {
    TapState state;
    // Walks from the newest entry back and stops at the first live one. If the newest tap has been
    // released, an older live one is reported; with none left, the default state says that no tap
    // exists.
    for (auto it = taps_.rbegin(); it != taps_.rend(); ++it) {
        auto tap = it->lock();
        if (!tap) continue;
        state.exists = true;
        state.enabled = tap->enabled;
        state.invalidated = tap->invalidated;
        state.sourceOnLoop = loop_.hasSource(tap->source());
        state.mask = tap->mask();
        break;
    }
    return state;
}

}  // namespace dtm::sim
