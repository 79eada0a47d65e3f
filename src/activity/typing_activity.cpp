/*
 * Tracks from key and modifier events whether the user is typing and whether typing is paused, for
 * one field or globally. Typed keys and Shift presses start typing in an editable field, while a
 * dismissing key, a pointer move or lost focus ends it. A short Shift tap toggles the field pause,
 * and Command with Shift toggles the global one. Both gestures are armed on a press and completed
 * on a release, so events must arrive in order.
 */
#include "activity/typing_activity.h"

namespace dtm {
namespace {

using namespace typing_keys;
using namespace typing_flags;

/// Longest press, in nanoseconds, that still counts as a shift tap.
constexpr std::uint64_t shiftTapLimit = 200'000'000;

bool isShiftKey(std::uint16_t code) {
    return code == shiftLeft || code == shiftRight;
}

bool isChordKey(std::uint16_t code) {
    return code == commandRight || code == commandLeft || isShiftKey(code);
}

bool bothShiftsDown(std::uint64_t flags) {
    return (flags & (leftShiftDown | rightShiftDown)) == (leftShiftDown | rightShiftDown);
}

bool startsTyping(std::uint16_t code) {
    return code < tab || code == space || code == backquote || code == deleteKey;
}

}  // namespace

// Turning the pause on or off both clear the field pause, so a field does not stay paused after
// the global pause ends.
void TypingActivity::setGlobalPause(bool paused) {
    globallyPaused = paused;
    fieldPaused = false;
    pendingShiftTap.reset();
    isTyping = false;
}

void TypingActivity::pointerMoved() {
    pendingShiftTap.reset();
    isTyping = false;
}

void TypingActivity::cancelChord() {
    commandShiftHeld = false;
    commandShiftPending = false;
}

// Gaining focus changes nothing else; typing starts with the next suitable key. The global pause
// outlives a loss of focus, the field pause does not.
void TypingActivity::setEditableFocus(bool editable) {
    editableFocus = editable;
    if (editable) return;
    fieldPaused = false;
    isTyping = false;
    heldShifts.clear();
    pendingShiftTap.reset();
}

void TypingActivity::reset() {
    editableFocus = false;
    fieldPaused = false;
    isTyping = false;
    heldShifts.clear();
    pendingShiftTap.reset();
}

void TypingActivity::keyDown(std::uint16_t code, std::uint64_t flags) {
    // Any typed key cancels a shift tap in progress and an armed chord.
    pendingShiftTap.reset();
    commandShiftPending = false;

    // Checked ahead of the pause and focus tests, so these keys end typing in any state.
    if (dismissesForKey(code)) {
        isTyping = false;
        return;
    }
    if (fieldPaused || globallyPaused || !editableFocus || (flags & shortcutMask) != 0) return;
    if (startsTyping(code)) isTyping = true;
}

bool TypingActivity::dismissesForKey(std::uint16_t code) {
    return code == returnKey || code == keypadEnter;
}

void TypingActivity::modifierChanged(std::uint16_t code, bool isDown, std::uint64_t flags,
                                     std::uint64_t timestamp) {
    // The chord: armed by the change that first brings Command and Shift together with no other
    // modifier, fired by the next release of either.
    const bool both = (flags & chordMask) == chordMask;
    const bool other = (flags & otherModifierMask) != 0;
    bool next = false;
    if (isChordKey(code) && !other) {
        // Command down, then Shift down arms the chord, and letting go of either fires it. The
        // held flag keeps a repeated report from arming it again, and a second Shift key rules it
        // out.
        if (both && isDown && !commandShiftHeld) {
            next = !bothShiftsDown(flags);
        } else if (!both && !isDown && commandShiftPending) {
            globallyPaused = !globallyPaused;
            fieldPaused = false;
            pendingShiftTap.reset();
            isTyping = false;
        }
    }
    // Being armed lasts for one modifier change: unless this very change armed the chord, it is
    // off again.
    commandShiftPending = next;
    commandShiftHeld = both;

    // The shift tap.
    if (!isShiftKey(code)) {
        pendingShiftTap.reset();
        return;
    }
    if (isDown && (flags & shift) != 0) {
        if (!heldShifts.insert(code)) return;  // a repeated report of a held key
        pendingShiftTap.reset();
        if (globallyPaused || !editableFocus || (flags & shortcutMask) != 0) return;
        // Reads isTyping before it is set below, so the Shift press that starts typing cannot also
        // be the tap that pauses it.
        if ((isTyping || fieldPaused) && !other && heldShifts.size() == 1 &&
            !bothShiftsDown(flags)) {
            pendingShiftTap = PendingShiftTap{code, timestamp};
        }
        if (!fieldPaused) isTyping = true;
        return;
    }

    // Removed even when no tap is pending; a code left behind would make the next press look like
    // a repeat.
    heldShifts.erase(code);
    if (!pendingShiftTap || pendingShiftTap->code != code) return;
    const std::uint64_t pressedAt = pendingShiftTap->pressedAt;
    pendingShiftTap.reset();
    // The first test keeps the unsigned subtraction from wrapping if time runs backwards. The
    // limit is inclusive: pressed at 1,000,000,000 and released at 1,200,000,000 is still a tap.
    if (timestamp >= pressedAt && timestamp - pressedAt <= shiftTapLimit) {
        const bool wasPaused = fieldPaused;
        // The tap swaps the two states: typing becomes paused, and a paused field goes straight
        // back to typing.
        isTyping = wasPaused;
        fieldPaused = !wasPaused;
    }
}

}  // namespace dtm
