#pragma once

#include <cstdint>
#include <optional>

#include "activity/held_shifts.h"
#include "platform/events.h"

namespace dtm {

/// A Shift press that becomes a shift tap when the same key is released in time.
struct PendingShiftTap {
    std::uint16_t code;
    /// Event timestamp of the press, nanoseconds since system start-up.
    std::uint64_t pressedAt;
};

/// Decides whether the user is typing into an editable text field and recognises the two pause
/// gestures: a quick tap of one Shift key pauses or resumes the focused field, and the
/// Command-Shift chord pauses or resumes everywhere (it fires when the chord is released).
///
/// Pure logic: no platform call, no clock, no allocation. Callers hand it key codes, event flag
/// words and event timestamps; only the main thread touches it.
struct TypingActivity {
    bool isTyping = false;
    bool globallyPaused = false;
    bool editableFocus = false;
    bool fieldPaused = false;
    HeldShifts heldShifts;
    std::optional<PendingShiftTap> pendingShiftTap;
    bool commandShiftHeld = false;
    bool commandShiftPending = false;

    /// Sets the global pause and clears the field pause, a pending tap and the typing flag.
    void setGlobalPause(bool paused);
    /// Pointer activity ends typing and cancels a pending shift tap.
    void pointerMoved();
    /// Forgets the Command-Shift chord, held or armed.
    void cancelChord();
    /// Losing the editable focus also clears the field pause, typing, held Shifts and a pending
    /// tap; gaining it changes nothing else.
    void setEditableFocus(bool editable);
    /// Clears the field state; the global pause and the chord survive (call `cancelChord()`
    /// first to forget the chord too).
    void reset();

    /// A key went down.
    void keyDown(std::uint16_t code, std::uint64_t flags);
    /// Return and keypad Enter end typing at once (the tap publishes without a refresh).
    static bool dismissesForKey(std::uint16_t code);
    /// A modifier key changed; `flags` is the flag word after the change and `timestamp` the
    /// event's own.
    void modifierChanged(std::uint16_t code, bool isDown, std::uint64_t flags,
                         std::uint64_t timestamp);

    /// Whether a modifier key is down after a flags-changed event. For a Shift key the flag word
    /// usually answers; otherwise `keyState()`, the caller's query of the physical key, decides.
    /// The query is called at most once, and only when the flags cannot answer.
    template <class KeyStateQuery>
    static bool modifierIsDown(std::uint16_t code, std::uint64_t flags, KeyStateQuery&& keyState);
};

namespace typing_keys {
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t keypadEnter = 76;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t backquote = 50;
inline constexpr std::uint16_t deleteKey = 51;
inline constexpr std::uint16_t commandRight = 54;
inline constexpr std::uint16_t commandLeft = 55;
inline constexpr std::uint16_t shiftLeft = 56;
inline constexpr std::uint16_t shiftRight = 60;
}  // namespace typing_keys

namespace typing_flags {
inline constexpr std::uint64_t leftShiftDown = platform::event_flag::leftShift;
inline constexpr std::uint64_t rightShiftDown = platform::event_flag::rightShift;
inline constexpr std::uint64_t shift = platform::event_flag::shift;
/// Control or command: a shortcut, never typing.
inline constexpr std::uint64_t shortcutMask =
    platform::event_flag::control | platform::event_flag::command;
/// Function, option or control.
inline constexpr std::uint64_t otherModifierMask =
    platform::event_flag::function | platform::event_flag::option | platform::event_flag::control;
/// Command and shift together.
inline constexpr std::uint64_t chordMask =
    platform::event_flag::command | platform::event_flag::shift;
}  // namespace typing_flags

template <class KeyStateQuery>
bool TypingActivity::modifierIsDown(std::uint16_t code, std::uint64_t flags,
                                    KeyStateQuery&& keyState) {
    using namespace typing_flags;
    if (code == typing_keys::shiftLeft || code == typing_keys::shiftRight) {
        if ((flags & shift) == 0) return false;
        if ((flags & (leftShiftDown | rightShiftDown)) != 0) {
            const std::uint64_t own =
                code == typing_keys::shiftLeft ? leftShiftDown : rightShiftDown;
            return (flags & own) != 0;
        }
    }
    return static_cast<bool>(keyState());
}

}  // namespace dtm
