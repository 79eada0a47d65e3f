/*
 * Drives the monitor through simulated system events and checks what its event tap does with them.
 * Tests call start(), send key, modifier or pointer events through sim, then read both the
 * published state from lastState() and the live state in monitor->capture. The number of AXRole
 * reads on the scene's text area serves as a refresh counter, since one refresh reads the role
 * once. Time is simulated, so waits are calls to sim.advance().
 */
#include "capture/event_tap.h"

#include <gtest/gtest.h>

#include "monitor/monitor_fixture.h"

namespace dtm::testing {
namespace {

using EventTap = MonitorTest;

constexpr std::uint16_t keyA = 0, keyS = 1, returnKey = 36, keypadEnter = 76, shiftLeft = 56,
                        commandLeft = 55;

// The refresh after start() gives the monitor a chance to install a second tap; the creation count
// of 1 shows that it keeps the first.
TEST_F(EventTap, InstalledOnceWithTheKeyAndPointerMask) {
    start();
    refresh();
    const auto tap = sim.tapState();
    EXPECT_TRUE(tap.exists);
    EXPECT_TRUE(tap.enabled);
    EXPECT_TRUE(tap.sourceOnLoop);
    EXPECT_EQ(tap.mask, 0x0A401CEAu);
    EXPECT_EQ(sim.tapsCreated(), 1u);
}

TEST_F(EventTap, PointerActivityEndsTypingAndPublishesWithoutARefresh) {
    start();
    const std::size_t idleLines = lineCount();
    sim.pointerMove({1, 1});
    sim.click(sim::MouseButton::left);
    sim.scroll();
    EXPECT_EQ(lineCount(), idleLines) << "not typing: pointer events do nothing";
    sim.advance(FocusConfirmation::settleSeconds);  // the click may have moved the focus

    sim.keyDown(keyA);
    // Both baselines are taken after the key press, because a press resolves the focus and
    // publishes a state of its own. What is counted from here on belongs to the drag.
    const int roleReads = scene.textArea.requestCount("AXRole");
    const std::size_t typingLines = lineCount();
    sim.drag(sim::MouseButton::right, {30, 30});
    EXPECT_EQ(lineCount(), typingLines + 1);
    EXPECT_EQ(lastState()["visible"], false);
    EXPECT_EQ(lastState()["pressed"], Message::array());
    // A was never released, so the empty set comes from the end of typing and not from a key-up.
    EXPECT_TRUE(monitor->capture.pressed.empty());
    EXPECT_EQ(scene.textArea.requestCount("AXRole"), roleReads) << "no refresh ran";
}

TEST_F(EventTap, ReturnAndKeypadEnterEndTypingAndNeverEnterPressed) {
    start();
    for (const std::uint16_t dismissing : {returnKey, keypadEnter}) {
        sim.keyDown(keyA);
        // An assertion that stops the test: without a visible state first, the later check for
        // visible == false would pass without proving anything.
        ASSERT_EQ(lastState()["visible"], true);
        const int roleReads = scene.textArea.requestCount("AXRole");
        sim.keyDown(dismissing);
        EXPECT_EQ(scene.textArea.requestCount("AXRole"), roleReads) << "no refresh ran";
        EXPECT_FALSE(monitor->capture.activity.isTyping);
        EXPECT_TRUE(monitor->capture.pressed.empty());
        EXPECT_EQ(lastState()["visible"], false);
        sim.keyUp(dismissing);
        sim.keyUp(keyA);
        // Without this wait the next round's press of A could fall into the unconfirmed time and
        // would not show as visible.
        sim.advance(FocusConfirmation::settleSeconds);  // Return may have moved the focus
    }
}

TEST_F(EventTap, ShiftEntersPressedOnlyWhenItGoesDownDuringTyping) {
    start();
    monitor->capture.activity.fieldPaused = true;  // a Shift press cannot start typing here
    sim.modifierDown(shiftLeft);
    EXPECT_TRUE(monitor->capture.pressed.empty());
    sim.modifierUp(shiftLeft);
    // Lifted again so that the press of A below can start typing, which is the condition for Shift
    // to be recorded.
    monitor->capture.activity.fieldPaused = false;

    sim.keyDown(keyA);
    sim.modifierDown(shiftLeft);
    EXPECT_EQ(lastState()["pressed"], Message::array({"a", "shiftLeft"}));
    sim.advance(0.3);  // held too long for a shift tap
    sim.modifierUp(shiftLeft);
    EXPECT_EQ(lastState()["pressed"], Message::array({"a"}));

    sim.keyUp(keyS);  // a release of a key not in pressed changes nothing
    EXPECT_EQ(lastState()["pressed"], Message::array({"a"}));
}

TEST_F(EventTap, DisabledTapIsReenabledForgettingEverythingButTheGlobalPause) {
    start();
    sim.keyDown(keyA);
    // The flags are set by hand to the opposite of what is expected afterwards, so each check
    // below shows a real reset. The global pause is the one value that has to survive.
    monitor->capture.activity.fieldPaused = true;
    monitor->capture.activity.pendingShiftTap = PendingShiftTap{shiftLeft, 1};
    monitor->capture.activity.commandShiftHeld = true;
    monitor->capture.activity.commandShiftPending = true;
    monitor->capture.activity.globallyPaused = true;
    const int roleReads = scene.textArea.requestCount("AXRole");

    sim.disableTaps(sim::TapDisabledReason::timeout);

    EXPECT_TRUE(sim.tapState().enabled);
    EXPECT_EQ(scene.textArea.requestCount("AXRole"), roleReads + 1) << "exactly one refresh";
    const auto& activity = monitor->capture.activity;
    EXPECT_TRUE(activity.globallyPaused);
    EXPECT_FALSE(activity.fieldPaused);
    EXPECT_FALSE(activity.pendingShiftTap);
    EXPECT_FALSE(activity.commandShiftHeld);
    EXPECT_FALSE(activity.commandShiftPending);
    EXPECT_FALSE(activity.isTyping);
    EXPECT_TRUE(monitor->capture.pressed.empty());
    EXPECT_EQ(lastState()["globallyPaused"], true);

    // The other reason for disabling takes the same path: enabled again, with one more refresh,
    // which makes two since the baseline.
    sim.disableTaps(sim::TapDisabledReason::userInput);
    EXPECT_TRUE(sim.tapState().enabled);
    EXPECT_EQ(scene.textArea.requestCount("AXRole"), roleReads + 2);
}

// Codes arrive as 64-bit values while keys are 16-bit. Cut down to 16 bits, 65536 + 36 would
// become 36, which is Return, and would end typing; -1 would become 65535. Such codes have to be
// ignored before any narrowing.
TEST_F(EventTap, KeyCodeOutsideSixteenBitsNamesNoKey) {
    start();
    sim.keyDown(keyA);
    for (const std::int64_t code : {std::int64_t{65536 + returnKey}, std::int64_t{-1}}) {
        for (const auto type : {platform::event_type::keyDown, platform::event_type::keyUp,
                                platform::event_type::flagsChanged}) {
            auto event = sim.makeKeyEvent(type, keyA);
            // Replaced after the event is built, so that everything else about it stays that of an
            // ordinary key event.
            event.keyCode = code;
            sim.deliver(type, event);
            EXPECT_TRUE(monitor->capture.activity.isTyping) << code << " " << type;
            EXPECT_EQ(lastState()["pressed"], Message::array({"a"})) << code << " " << type;
        }
    }
}

TEST_F(EventTap, CommandShiftChordTogglesTheGlobalPauseThroughTheTap) {
    start();
    sim.modifierDown(commandLeft);
    sim.modifierDown(shiftLeft);
    // The pause is checked once Shift is up while Command is still down, so releasing Command is
    // not needed for the toggle.
    sim.modifierUp(shiftLeft);
    EXPECT_EQ(lastState()["globallyPaused"], true);
    sim.modifierUp(commandLeft);
    sim.keyDown(keyA);
    EXPECT_EQ(lastState()["visible"], false) << "paused: typing is not detected";
}

}  // namespace
}  // namespace dtm::testing
