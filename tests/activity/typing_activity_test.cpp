/*
 * Drives TypingActivity with hand-built modifier, key and pointer events and checks the typing,
 * field-pause and global-pause flags that result. The gesture tests are tables: a case gives the
 * starting flags, the events to replay and the flags expected at the end. The other tests call
 * single methods and often write the public fields directly, to reach a state without the events
 * that would lead there. Timestamps are plain arguments, so the tests neither wait nor read a
 * clock.
 */
#include "activity/typing_activity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace dtm {
namespace {

// Zero is an ordinary key code here, so it cannot double as "no key".
constexpr std::uint16_t kA = 0;
constexpr std::uint16_t kCommandRight = 54;
constexpr std::uint16_t kCommandLeft = 55;
constexpr std::uint16_t kShiftLeft = 56;
constexpr std::uint16_t kOptionLeft = 58;
constexpr std::uint16_t kShiftRight = 60;

// This bit says that some Shift key is down; the low bits 0x2 and 0x4 tell left from right. With
// both held the mask is 0x20006, and releasing the left one leaves 0x20004.
constexpr std::uint64_t kShift = 0x20000;
constexpr std::uint64_t kLeftDown = kShift | 0x2;
constexpr std::uint64_t kRightDown = kShift | 0x4;
constexpr std::uint64_t kBothDown = kShift | 0x6;
constexpr std::uint64_t kControl = 0x40000;
constexpr std::uint64_t kOption = 0x80000;
constexpr std::uint64_t kCommand = 0x100000;
constexpr std::uint64_t kFunction = 0x800000;

// Timestamps are in nanoseconds, so ms(200) is 200,000,000 and adding 1 tests the narrowest step
// past a limit.
constexpr std::uint64_t ms(std::uint64_t value) {
    return value * 1'000'000;
}

// One modifier report. The flags are the complete mask after the change, not just the bit of this
// key, so a sequence has to carry along the modifiers that are still held. "down" and the flags
// may disagree on purpose: one tap case reports a release as down with the Shift bit already gone.
// The time defaults to 0 for the chord cases, which do not depend on it.
struct Mod {
    std::uint16_t code;
    bool down;
    std::uint64_t flags;
    std::uint64_t at = 0;
};
// A key press, with the modifiers held at that moment. It has no timestamp because keyDown takes
// none.
struct Key {
    std::uint16_t code;
    std::uint64_t flags = 0;
};
// Carries no data; its presence in the variant is the event.
struct Pointer {};
using Step = std::variant<Mod, Key, Pointer>;

// Replays the steps in order on the same activity, so state builds up from one to the next. The
// final branch takes whatever is neither a modifier nor a key: a new alternative in Step would be
// replayed as a pointer move unless it gets its own branch.
void apply(TypingActivity& activity, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (const auto* mod = std::get_if<Mod>(&step)) {
            activity.modifierChanged(mod->code, mod->down, mod->flags, mod->at);
        } else if (const auto* key = std::get_if<Key>(&step)) {
            activity.keyDown(key->code, key->flags);
        } else {
            activity.pointerMoved();
        }
    }
}

// The table rows and constants fill this by position, so reordering the three flags would change
// their meaning and still compile.
struct Outcome {
    bool isTyping;
    bool fieldPaused;
    bool globallyPaused;
};

// One table row. The three starting flags are in the same order as in Outcome, which lets a row be
// read as before, events, after. The name is the only thing that identifies a failing row.
struct GestureCase {
    std::string name;
    // Starting point: an editable field, typing or field-paused as given.
    bool typing;
    bool fieldPaused;
    bool globallyPaused;
    std::vector<Step> steps;
    Outcome expected;
};

// The pause flags are written directly. Going through setGlobalPause(false) would clear the typing
// and field-pause values that the case has just asked for. Focus comes first because the field
// state belongs to an editable field.
TypingActivity start(const GestureCase& c) {
    TypingActivity activity;
    activity.setEditableFocus(true);
    activity.isTyping = c.typing;
    activity.fieldPaused = c.fieldPaused;
    activity.globallyPaused = c.globallyPaused;
    return activity;
}

// Non-fatal expectations let one run report every flag that differs, and let the remaining rows of
// the table still run.
void expectOutcome(const TypingActivity& activity, const Outcome& expected,
                   const std::string& name) {
    EXPECT_EQ(activity.isTyping, expected.isTyping) << name;
    EXPECT_EQ(activity.fieldPaused, expected.fieldPaused) << name;
    EXPECT_EQ(activity.globallyPaused, expected.globallyPaused) << name;
}

const Outcome typingOn{true, false, false};
const Outcome fieldPausedNow{false, true, false};

// A tap is one Shift key pressed and released alone within 200 ms, the limit included, while
// typing is shown or the field is paused. It pauses a typing field and resumes a paused one.
// Another key, another modifier or a pointer move in between cancels it. A Shift press in an idle
// field starts typing instead, so its release must not pause the field at once.
TEST(TypingActivityShiftTap, GesturesFromEventSequences) {
    // The times are chosen to separate close rules. A press at 1000 ms released at 1200 ms is a
    // tap, and one nanosecond more is not. In the repeated report, the presses are at 0 and 150 ms
    // and the release at 250 ms: counted from the first press that is 250 ms and no tap, while
    // counting from the second would give 100 ms and wrongly pause. A release at 400 ms after a
    // press at 500 ms must not pass as a short hold, which matters because unsigned subtraction
    // would wrap.
    const std::vector<GestureCase> cases = {
        {"tap of exactly 200 ms pauses the field",
         true,
         false,
         false,
         {Mod{kShiftLeft, true, kLeftDown, ms(1000)}, Mod{kShiftLeft, false, 0, ms(1200)}},
         fieldPausedNow},
        {"one nanosecond longer is no tap",
         true,
         false,
         false,
         {Mod{kShiftLeft, true, kLeftDown, ms(1000)}, Mod{kShiftLeft, false, 0, ms(1200) + 1}},
         typingOn},
        {"right Shift taps too",
         true,
         false,
         false,
         {Mod{kShiftRight, true, kRightDown, ms(10)}, Mod{kShiftRight, false, 0, ms(20)}},
         fieldPausedNow},
        {"release stamped before the press is no tap",
         true,
         false,
         false,
         {Mod{kShiftLeft, true, kLeftDown, ms(500)}, Mod{kShiftLeft, false, 0, ms(400)}},
         typingOn},
        {"tap in a paused field resumes it and shows typing",
         false,
         true,
         false,
         {Mod{kShiftLeft, true, kLeftDown, ms(0)}, Mod{kShiftLeft, false, 0, ms(50)}},
         typingOn},
        {"Shift release reported as down without the shift bit still taps",
         true,
         false,
         false,
         {Mod{kShiftLeft, true, kLeftDown, ms(0)}, Mod{kShiftLeft, true, 0, ms(50)}},
         fieldPausedNow},
        {"second Shift while the first is held cancels",
         true,
         false,
         false,
         {Mod{kShiftLeft, true, kLeftDown, ms(0)}, Mod{kShiftRight, true, kBothDown, ms(10)},
          Mod{kShiftLeft, false, kRightDown, ms(20)}, Mod{kShiftRight, false, 0, ms(30)}},
         typingOn},
        {"a typed key cancels",
         true,
         false,
         false,
         {Mod{kShiftLeft, true, kLeftDown, ms(0)}, Key{kA, kLeftDown},
          Mod{kShiftLeft, false, 0, ms(50)}},
         typingOn},
        {"a pointer move cancels and ends typing",
         true,
         false,
         false,
         {Mod{kShiftLeft, true, kLeftDown, ms(0)}, Pointer{}, Mod{kShiftLeft, false, 0, ms(50)}},
         {false, false, false}},
        {"another modifier changing cancels",
         true,
         false,
         false,
         {Mod{kShiftLeft, true, kLeftDown, ms(0)},
          Mod{kOptionLeft, true, kLeftDown | kOption, ms(10)},
          Mod{kShiftLeft, false, kOption, ms(50)}},
         typingOn},
        {"a repeated report of the held Shift keeps the first press time",
         true,
         false,
         false,
         {Mod{kShiftLeft, true, kLeftDown, ms(0)}, Mod{kShiftLeft, true, kLeftDown, ms(150)},
          Mod{kShiftLeft, false, 0, ms(250)}},
         typingOn},
        {"press while neither typing nor paused records no tap",
         false,
         false,
         false,
         {Mod{kShiftLeft, true, kLeftDown, ms(0)}, Mod{kShiftLeft, false, 0, ms(50)}},
         typingOn},
        {"option held: typing starts, no tap",
         false,
         false,
         false,
         {Mod{kShiftLeft, true, kLeftDown | kOption, ms(0)},
          Mod{kShiftLeft, false, kOption, ms(50)}},
         typingOn},
        {"function held while typing: no tap",
         true,
         false,
         false,
         {Mod{kShiftLeft, true, kLeftDown | kFunction, ms(0)},
          Mod{kShiftLeft, false, kFunction, ms(50)}},
         typingOn},
        {"control held: typing untouched, no tap",
         false,
         false,
         false,
         {Mod{kShiftLeft, true, kLeftDown | kControl, ms(0)},
          Mod{kShiftLeft, false, kControl, ms(50)}},
         {false, false, false}},
        {"control held while typing: no tap",
         true,
         false,
         false,
         {Mod{kShiftLeft, true, kLeftDown | kControl, ms(0)},
          Mod{kShiftLeft, false, kControl, ms(50)}},
         typingOn},
        {"globally paused: Shift neither types nor taps",
         false,
         false,
         true,
         {Mod{kShiftLeft, true, kLeftDown, ms(0)}, Mod{kShiftLeft, false, 0, ms(50)}},
         {false, false, true}},
        {"paused field: Shift press alone keeps typing hidden",
         false,
         true,
         false,
         {Mod{kShiftLeft, true, kLeftDown, ms(0)}, Mod{kShiftLeft, false, 0, ms(500)}},
         {false, true, false}},
    };
    for (const GestureCase& c : cases) {
        // A fresh activity for each row keeps a leftover tap or held key from reaching the next
        // one.
        TypingActivity activity = start(c);
        apply(activity, c.steps);
        expectOutcome(activity, c.expected, c.name);
        // Each sequence ends with the Shift keys released, so no tap may stay pending and no key
        // may count as held, whether the tap fired, was cancelled or was not recorded at all.
        EXPECT_FALSE(activity.pendingShiftTap.has_value()) << c.name;
        EXPECT_EQ(activity.heldShifts.size(), 0u) << c.name;
    }
}

// Looks at the state between press and release, which the gesture table cannot show because it
// checks only the end of a sequence.
TEST(TypingActivityShiftTap, PressRecordsCodeAndTimestamp) {
    TypingActivity activity;
    activity.setEditableFocus(true);
    activity.isTyping = true;
    activity.modifierChanged(kShiftRight, true, kRightDown, 1234);
    // Fatal on purpose: the next lines dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(activity.pendingShiftTap.has_value());
    EXPECT_EQ(activity.pendingShiftTap->code, kShiftRight);
    EXPECT_EQ(activity.pendingShiftTap->pressedAt, 1234u);
    EXPECT_TRUE(activity.heldShifts.contains(kShiftRight));

    // Releasing the other Shift key leaves the pending tap alone.
    activity.modifierChanged(kShiftLeft, false, kRightDown, 2000);
    // The release names the left key while the mask still has the right key's bit, so the recorded
    // press is still valid. A tap belongs to the key that started it.
    EXPECT_TRUE(activity.pendingShiftTap.has_value());
}

// The chord is Command plus exactly one Shift with no other modifier, pressed in either order. It
// takes effect when either of the two is released, not when it forms, which leaves time for a
// typed key or a further modifier to disarm it. Firing inverts the global pause.
TEST(TypingActivityChord, CommandShiftInvertsTheGlobalPauseOnRelease) {
    // Pausing globally also ends typing, so the first flag is false although these cases start out
    // typing.
    const Outcome paused{false, false, true};
    const Outcome untouched{true, false, false};
    // All events here have time 0. In "Shift, Command, Shift up" the Shift press would therefore
    // be short enough for a tap, yet the expected result has no field pause: the chord must
    // replace the tap and not add to it. In "twice is back to running" Command stays down
    // throughout; the first Shift release pauses and ends typing, the second lifts the pause, and
    // typing does not come back by itself.
    const std::vector<GestureCase> cases = {
        {"Command, Shift, Shift up",
         true,
         false,
         false,
         {Mod{kCommandLeft, true, kCommand}, Mod{kShiftLeft, true, kCommand | kLeftDown},
          Mod{kShiftLeft, false, kCommand}},
         paused},
        {"Command, Shift, Command up",
         true,
         false,
         false,
         {Mod{kCommandLeft, true, kCommand}, Mod{kShiftLeft, true, kCommand | kLeftDown},
          Mod{kCommandLeft, false, kLeftDown}},
         paused},
        {"Shift, Command, Command up",
         true,
         false,
         false,
         {Mod{kShiftRight, true, kRightDown}, Mod{kCommandRight, true, kCommand | kRightDown},
          Mod{kCommandRight, false, kRightDown}},
         paused},
        {"Shift, Command, Shift up",
         true,
         false,
         false,
         {Mod{kShiftRight, true, kRightDown}, Mod{kCommandRight, true, kCommand | kRightDown},
          Mod{kShiftRight, false, kCommand}},
         paused},
        {"the chord resumes a global pause and clears the field pause",
         false,
         true,
         true,
         {Mod{kCommandLeft, true, kCommand}, Mod{kShiftLeft, true, kCommand | kLeftDown},
          Mod{kShiftLeft, false, kCommand}},
         {false, false, false}},
        {"twice is back to running",
         true,
         false,
         false,
         {Mod{kCommandLeft, true, kCommand}, Mod{kShiftLeft, true, kCommand | kLeftDown},
          Mod{kShiftLeft, false, kCommand}, Mod{kShiftLeft, true, kCommand | kLeftDown},
          Mod{kShiftLeft, false, kCommand}},
         {false, false, false}},
        {"option held",
         true,
         false,
         false,
         {Mod{kOptionLeft, true, kOption}, Mod{kCommandLeft, true, kCommand | kOption},
          Mod{kShiftLeft, true, kCommand | kOption | kLeftDown},
          Mod{kShiftLeft, false, kCommand | kOption}},
         untouched},
        {"a key typed in between",
         true,
         false,
         false,
         {Mod{kCommandLeft, true, kCommand}, Mod{kShiftLeft, true, kCommand | kLeftDown},
          Key{kA, kCommand | kLeftDown}, Mod{kShiftLeft, false, kCommand}},
         untouched},
        {"both Shift keys down when the chord forms",
         true,
         false,
         false,
         {Mod{kShiftLeft, true, kLeftDown}, Mod{kShiftRight, true, kBothDown},
          Mod{kCommandLeft, true, kCommand | kBothDown}, Mod{kCommandLeft, false, kBothDown}},
         untouched},
        {"a second Command key going down while held disarms",
         true,
         false,
         false,
         {Mod{kCommandLeft, true, kCommand}, Mod{kShiftLeft, true, kCommand | kLeftDown},
          Mod{kCommandRight, true, kCommand | kLeftDown}, Mod{kShiftLeft, false, kCommand}},
         untouched},
        {"another modifier changing disarms",
         true,
         false,
         false,
         {Mod{kCommandLeft, true, kCommand}, Mod{kShiftLeft, true, kCommand | kLeftDown},
          Mod{kOptionLeft, true, kCommand | kLeftDown | kOption},
          Mod{kOptionLeft, false, kCommand | kLeftDown}, Mod{kShiftLeft, false, kCommand}},
         untouched},
    };
    for (const GestureCase& c : cases) {
        TypingActivity activity = start(c);
        apply(activity, c.steps);
        expectOutcome(activity, c.expected, c.name);
        // Holds for fired and disarmed chords alike, even in rows where Command is still down at
        // the end. A chord left pending would invert the pause on a later release.
        EXPECT_FALSE(activity.commandShiftPending) << c.name;
    }
}

// No field has the focus here, so this also shows that the chord arms without one.
TEST(TypingActivityChord, CancelChordDisarms) {
    TypingActivity activity;
    apply(activity,
          {Mod{kCommandLeft, true, kCommand}, Mod{kShiftLeft, true, kCommand | kLeftDown}});
    // Without an armed chord the checks after the cancel would pass for the wrong reason.
    ASSERT_TRUE(activity.commandShiftPending);
    ASSERT_TRUE(activity.commandShiftHeld);
    activity.cancelChord();
    EXPECT_FALSE(activity.commandShiftHeld);
    EXPECT_FALSE(activity.commandShiftPending);
    // The same release would have paused globally had the chord still been armed.
    activity.modifierChanged(kShiftLeft, false, kCommand, 0);
    EXPECT_FALSE(activity.globallyPaused);
}

// Shift and Option leave a key able to start typing, while Control and Command prevent it, even
// together with Shift.
TEST(TypingActivityKeys, WhichKeysStartTyping) {
    struct Case {
        std::uint16_t code;
        std::uint64_t flags;
        bool expected;
    };
    // Codes on both sides of a boundary are listed: 49, 50 and 51 start typing, while 48 and 52 do
    // not. Code 0 appears with several masks, so the modifier alone decides those rows.
    const std::vector<Case> cases = {
        {0, 0, true},
        {35, 0, true},
        {47, kShift, true},
        {49, 0, true},
        {50, 0, true},
        {51, 0, true},
        {0, kOption, true},
        {48, 0, false},
        {52, 0, false},
        {53, 0, false},
        {82, 0, false},
        {96, 0, false},
        {123, 0, false},
        {126, 0, false},
        {0, kControl, false},
        {0, kCommand, false},
        {49, kCommand | kShift, false},
    };
    for (const Case& c : cases) {
        TypingActivity activity;
        // Needed in each round, because without an editable field no key starts typing and the
        // positive rows would fail.
        activity.setEditableFocus(true);
        activity.keyDown(c.code, c.flags);
        EXPECT_EQ(activity.isTyping, c.expected) << "code " << c.code << " flags " << c.flags;
    }
}

// Starts with typing shown, which tells a key that is ignored from one that ends typing. The table
// above starts with typing off and cannot see that difference.
TEST(TypingActivityKeys, NonTypingKeysLeaveTypingAsItWas) {
    for (const std::uint16_t code : {48, 53, 75, 123, 82}) {
        TypingActivity activity;
        activity.setEditableFocus(true);
        activity.isTyping = true;
        activity.keyDown(code, 0);
        EXPECT_TRUE(activity.isTyping) << code;
        // A key that normally types is ignored under Command too: it neither starts typing nor
        // ends it.
        activity.keyDown(kA, kCommand);
        EXPECT_TRUE(activity.isTyping) << code;
    }
}

// These two codes end typing regardless of either pause and of a held Command key, so they have to
// be handled ahead of the checks that ignore other keys.
TEST(TypingActivityKeys, ReturnAndEnterEndTypingEvenWhilePaused) {
    for (const std::uint16_t code : {36, 76}) {
        EXPECT_TRUE(TypingActivity::dismissesForKey(code));
        for (const bool fieldPaused : {false, true}) {
            TypingActivity activity;
            // Exactly one of the two pauses is on in each round: the global one first, then the
            // field's.
            activity.globallyPaused = !fieldPaused;
            activity.fieldPaused = fieldPaused;
            // Set by hand after the pauses, so that there is typing to end; otherwise the
            // expectation would hold without the key doing anything.
            activity.isTyping = true;
            activity.keyDown(code, kCommand);
            EXPECT_FALSE(activity.isTyping) << code;
        }
    }
    EXPECT_FALSE(TypingActivity::dismissesForKey(48));
    EXPECT_FALSE(TypingActivity::dismissesForKey(52));
}

// Each activity fails a single condition: no editable focus, a paused field, or a global pause.
// The same key with none of these in the way starts typing in the table of codes above.
TEST(TypingActivityKeys, NoTypingWithoutAnUnpausedEditableField) {
    TypingActivity notEditable;
    notEditable.keyDown(kA, 0);
    EXPECT_FALSE(notEditable.isTyping);

    TypingActivity fieldPaused;
    fieldPaused.setEditableFocus(true);
    fieldPaused.fieldPaused = true;
    fieldPaused.keyDown(kA, 0);
    EXPECT_FALSE(fieldPaused.isTyping);

    TypingActivity globallyPaused;
    globallyPaused.setEditableFocus(true);
    // Set after the focus, so the field is editable and the pause is the only thing that blocks
    // typing.
    globallyPaused.setGlobalPause(true);
    globallyPaused.keyDown(kA, 0);
    EXPECT_FALSE(globallyPaused.isTyping);
}

// A reset drops what belongs to the field and keeps what belongs to the user's global control. A
// focus change in the middle of a chord therefore does not lose the gesture.
TEST(TypingActivityState, ResetKeepsTheGlobalPauseAndAnArmedChord) {
    TypingActivity activity;
    activity.setEditableFocus(true);
    activity.setGlobalPause(true);
    apply(activity,
          {Mod{kCommandLeft, true, kCommand}, Mod{kShiftLeft, true, kCommand | kLeftDown}});
    // Written after the modifier events, so both flags are known to be true right before the
    // reset, whatever those events did to them.
    activity.fieldPaused = true;
    activity.isTyping = true;
    activity.reset();
    EXPECT_FALSE(activity.editableFocus);
    EXPECT_FALSE(activity.fieldPaused);
    EXPECT_FALSE(activity.isTyping);
    // The held Shift is forgotten although the chord stays armed, so the chord cannot rely on this
    // set to recognise the release.
    EXPECT_TRUE(activity.heldShifts.empty());
    EXPECT_TRUE(activity.globallyPaused);
    EXPECT_TRUE(activity.commandShiftHeld);
    EXPECT_TRUE(activity.commandShiftPending);

    // The armed chord still fires after the reset.
    activity.modifierChanged(kShiftLeft, false, kCommand, 0);
    // The pause was on, so firing once turns it off.
    EXPECT_FALSE(activity.globallyPaused);
}

// Fills the fields with values that differ from their defaults before each call, so a setter that
// clears too much or too little shows up.
TEST(TypingActivityState, EditableFocusAndGlobalPause) {
    TypingActivity activity;
    activity.isTyping = true;
    activity.fieldPaused = true;
    activity.heldShifts.insert(kShiftLeft);
    // Placed directly, without a press event, and with an arbitrary time, since only its presence
    // is checked.
    activity.pendingShiftTap = PendingShiftTap{kShiftLeft, 5};
    activity.commandShiftHeld = true;

    // Gaining the focus changes nothing else.
    activity.setEditableFocus(true);
    EXPECT_TRUE(activity.editableFocus);
    EXPECT_TRUE(activity.isTyping);
    EXPECT_TRUE(activity.fieldPaused);
    EXPECT_EQ(activity.heldShifts.size(), 1u);
    EXPECT_TRUE(activity.pendingShiftTap.has_value());

    // Losing it clears the field state but not the chord.
    activity.setEditableFocus(false);
    EXPECT_FALSE(activity.isTyping);
    EXPECT_FALSE(activity.fieldPaused);
    EXPECT_TRUE(activity.heldShifts.empty());
    EXPECT_FALSE(activity.pendingShiftTap.has_value());
    // The chord works across fields, so losing one must not interrupt it.
    EXPECT_TRUE(activity.commandShiftHeld);

    // Lifting a global pause clears the field pause and typing as well, even when not paused.
    activity.setEditableFocus(true);
    activity.fieldPaused = true;
    activity.isTyping = true;
    // The pause is already off at this point, so the clearing cannot depend on the flag changing.
    activity.setGlobalPause(false);
    EXPECT_FALSE(activity.globallyPaused);
    EXPECT_FALSE(activity.fieldPaused);
    EXPECT_FALSE(activity.isTyping);
}

// For a Shift key the mask usually settles the answer: no Shift bit means up, and a left or right
// bit names the key. The callback is needed only when the mask has the Shift bit without a side.
// The Command and Option rows ask the key state in both directions, with the flag set and with no
// flags at all.
TEST(TypingActivityModifierIsDown, QueriesTheKeyStateOnlyWhenTheFlagsCannotTell) {
    struct Case {
        std::uint16_t code;
        std::uint64_t flags;
        bool keyState;
        bool expected;
        bool queried;
    };
    // In the rows that must not query, the key state is the opposite of the expected answer, so
    // using it by mistake fails. For example, the left Shift with only the right bit set is up,
    // although its key state says down.
    const std::vector<Case> cases = {
        {kShiftLeft, 0, true, false, false},           {kShiftRight, kControl, true, false, false},
        {kShiftLeft, kLeftDown, false, true, false},   {kShiftLeft, kRightDown, true, false, false},
        {kShiftRight, kRightDown, false, true, false}, {kShiftRight, kBothDown, false, true, false},
        {kShiftLeft, kShift, true, true, true},        {kShiftLeft, kShift, false, false, true},
        {kCommandLeft, kCommand, true, true, true},    {kOptionLeft, 0, false, false, true},
    };
    for (const Case& c : cases) {
        // Counting the calls checks that the query is skipped when it is not needed and made just
        // once when it is; the returned value alone could not show this.
        int queries = 0;
        const bool down = TypingActivity::modifierIsDown(c.code, c.flags, [&] {
            ++queries;
            return c.keyState;
        });
        EXPECT_EQ(down, c.expected) << c.code << " " << c.flags;
        EXPECT_EQ(queries, c.queried ? 1 : 0) << c.code << " " << c.flags;
    }
}

}  // namespace
}  // namespace dtm
