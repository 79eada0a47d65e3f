/*
 * Checks what a refresh cycle of the monitor installs, keeps, rebuilds and removes: the event tap,
 * the focus observer and the keyboard layout. Each test changes the simulated world, lets a cycle
 * run through an input event, a timer tick or a direct refresh, then compares the monitor's
 * fields, the simulator's counters or the last published line. A change of permission shows its
 * effect in the cycle that follows it, so the tests trigger one before they look.
 */
#include <gtest/gtest.h>

#include "monitor/monitor_fixture.h"

namespace dtm::testing {
namespace {

using RefreshCycle = MonitorTest;
using sim::DefaultScene;

constexpr std::uint16_t keyA = 0, keyS = 1, shiftLeft = 56, controlLeft = 59, commandLeft = 55;

TEST_F(RefreshCycle, FreshMonitorHoldsInitialValuesUntilTheFirstRefresh) {
    create();
    EXPECT_FALSE(monitor->accessibilityAllowed);
    EXPECT_FALSE(monitor->monitoringAllowed);
    EXPECT_FALSE(monitor->secureInput);
    EXPECT_FALSE(monitor->capture.tap);
    EXPECT_TRUE(monitor->layout.empty());
    EXPECT_EQ(monitor->focus.anchorKind, "");
    EXPECT_EQ(lineCount(), 0u);
    EXPECT_EQ(sim.timerCount(), 0u);
    // The messaging timeout is in place right after creation, while the tap, the timer and the
    // first line wait for the refresh.
    EXPECT_EQ(sim.systemWide().messagingTimeout(), 0.12f);

    start();
    EXPECT_TRUE(monitor->accessibilityAllowed);
    EXPECT_TRUE(monitor->monitoringAllowed);
    EXPECT_TRUE(monitor->capture.tap);
    EXPECT_EQ(monitor->layout["id"], "com.apple.keylayout.US");
    // The signature is the input source's identifier, a colon and a number for the modifiers that
    // affect captions, 0 when none is held.
    EXPECT_EQ(monitor->layoutSignature, "com.apple.keylayout.US:0");
    EXPECT_EQ(lineCount(), 1u);
}

TEST_F(RefreshCycle, AccessibilityRevokedRemovesTheObserverButKeepsTheTap) {
    start();
    sim.keyDown(keyA);
    ASSERT_EQ(sim.activeObserverCount(DefaultScene::editorPid), 1u);

    sim.setProcessTrusted(false);
    // This key event runs the cycle that notices the lost permission. The tap delivered it and
    // stays, because listening to events is a separate permission, but the key itself must not
    // reach the pressed list.
    sim.keyDown(keyS);

    EXPECT_EQ(sim.activeObserverCount(DefaultScene::editorPid), 0u);
    EXPECT_EQ(monitor->focus.observedPID, 0);
    EXPECT_TRUE(sim.tapState().exists);
    EXPECT_FALSE(monitor->focus.lastFocus);
    const Message state = lastState();
    EXPECT_EQ(state["accessibility"], false);
    EXPECT_EQ(state["monitoring"], true);
    EXPECT_EQ(state["visible"], false);
    EXPECT_EQ(state["pressed"], Message::array());
    EXPECT_FALSE(monitor->capture.activity.isTyping) << "the key event was not applied";
}

TEST_F(RefreshCycle, InputMonitoringRevokedRemovesTapAndObserver) {
    start();
    sim.keyDown(keyA);
    sim.setListenEventAccess(false);
    sim.advance(0.1);  // the next tick refreshes

    EXPECT_FALSE(sim.tapState().exists);
    EXPECT_FALSE(monitor->capture.tap);
    EXPECT_FALSE(monitor->capture.tapSource);
    EXPECT_EQ(sim.activeObserverCount(DefaultScene::editorPid), 0u);
    const Message state = lastState();
    EXPECT_EQ(state["inputMonitoring"], false);
    EXPECT_EQ(state["monitoring"], false);
    EXPECT_EQ(state["visible"], false);

    sim.setListenEventAccess(true);
    // Nothing is visible any more, so the timer is back to one tick a second; a step of 0.1 s
    // would not be enough here.
    sim.advance(1.0);
    EXPECT_TRUE(sim.tapState().exists) << "access back: the next refresh installs a new tap";
    EXPECT_EQ(sim.tapsCreated(), 2u);
}

TEST_F(RefreshCycle, FailedTapCreationIsRetriedAndMeansNoEditableFocus) {
    sim.setTapCreationFails(true);
    start();
    EXPECT_FALSE(monitor->capture.tap);
    EXPECT_TRUE(monitor->focus.anchor) << "focus is still resolved";
    EXPECT_FALSE(monitor->capture.activity.editableFocus) << "but without a tap it is not editable";
    EXPECT_EQ(lastState()["monitoring"], false);

    sim.setTapCreationFails(false);
    refresh();
    EXPECT_TRUE(monitor->capture.tap);
    refresh();
    // The failed attempt is not counted, so the number 1 is the tap made by the first refresh
    // after the failure; the second refresh adds none.
    EXPECT_EQ(sim.tapsCreated(), 1u) << "an existing tap is kept";
    EXPECT_TRUE(monitor->capture.activity.editableFocus);
}

TEST_F(RefreshCycle, CaptionModifiersRebuildTheLayoutInTheSameCycle) {
    start();
    // The number of key translations shows whether the layout was rebuilt: it stays the same when
    // the cached layout is reused.
    const auto translations = sim.translationCount();
    const std::string plainA = monitor->layout["labels"]["a"];

    sim.modifierDown(controlLeft);
    sim.modifierDown(commandLeft);
    EXPECT_EQ(sim.translationCount(), translations) << "control and command leave captions alone";

    sim.modifierDown(shiftLeft);
    EXPECT_GT(sim.translationCount(), translations);
    // Shift turns the number after the colon from 0 into 131072 (1 << 17). The signature differs
    // from the cached one, and the captions are translated again before this cycle publishes.
    EXPECT_EQ(monitor->layoutSignature, "com.apple.keylayout.US:131072");
    EXPECT_NE(lastState()["layout"]["labels"]["a"], plainA);
}

TEST_F(RefreshCycle, KeyboardTypeReportedByAnEventRebuildsTheLayout) {
    start();
    const auto deliverWithType = [&](std::int64_t type) {
        auto event = sim.makeKeyEvent(platform::event_type::keyDown, keyA);
        event.keyboardType = type;
        sim.deliver(platform::event_type::keyDown, event);
    };

    for (const std::int64_t ignored : {0, 256, -1, 40}) {
        // The count is taken anew for each value, so a failure points to the one value that caused
        // a rebuild.
        const auto translations = sim.translationCount();
        deliverWithType(ignored);
        EXPECT_EQ(sim.translationCount(), translations) << ignored;
        EXPECT_EQ(keyboardType.value(), sim::keyboard_type::ansi) << ignored;
    }

    const auto translations = sim.translationCount();
    deliverWithType(sim::keyboard_type::iso);
    EXPECT_EQ(keyboardType.value(), sim::keyboard_type::iso);
    EXPECT_GT(sim.translationCount(), translations) << "same source and modifiers, rebuilt";
    // The signature does not contain the keyboard type and reads the same before and after. A new
    // type therefore has to force the rebuild by itself; comparing signatures would keep the old
    // captions.
    EXPECT_EQ(monitor->layoutSignature, "com.apple.keylayout.US:0");
}

TEST_F(RefreshCycle, KeyUpKeepsTheFocusOfThePreviousCycle) {
    start();
    sim.keyDown(keyA);
    // Reads of the role stand for resolving the focus: a key release must add none and reuse the
    // earlier anchor, while the next press adds exactly one.
    const int roleReads = scene.textArea.requestCount("AXRole");

    sim.keyUp(keyA);
    EXPECT_EQ(scene.textArea.requestCount("AXRole"), roleReads);
    EXPECT_TRUE(monitor->focus.anchor);
    EXPECT_EQ(lastState()["visible"], true);

    sim.keyDown(keyS);
    EXPECT_EQ(scene.textArea.requestCount("AXRole"), roleReads + 1);
}

TEST_F(RefreshCycle, KeyWhoseReleaseWasLostLeavesPressedAtTheNextCycle) {
    start();
    sim.keyDown(keyA);
    sim.keyDown(keyS);
    sim.setKeyState(keyA, false);  // released without an event
    refresh();
    // The cycle compares the pressed keys with the actual key state: a is no longer down and is
    // dropped, s is still down and stays.
    EXPECT_EQ(lastState()["pressed"], Message::array({"s"}));
    EXPECT_TRUE(monitor->capture.activity.isTyping) << "a cycle without an event only drops keys";
}

TEST_F(RefreshCycle, NoInputSourceStillPublishesALayout) {
    sim::applyScene(sim, "no-input-source");
    start();
    EXPECT_EQ(monitor->layoutSignature, ":0");
    const Message layout = lastState()["layout"];
    EXPECT_EQ(layout["id"], "");
    EXPECT_EQ(layout["available"], false);
    // The enter caption is there even without an input source, so it does not depend on
    // translating a key.
    EXPECT_EQ(layout["labels"]["enter"], "\u21b5");
}

TEST_F(RefreshCycle, StopAndStopTypingClearOnlyWhatTheyOwn) {
    create();
    monitor->capture.activity.setGlobalPause(true);
    monitor->stop();  // nothing installed yet
    EXPECT_EQ(monitor->focus.observedPID, 0);
    EXPECT_TRUE(monitor->capture.activity.globallyPaused);

    monitor->capture.activity.setGlobalPause(false);
    start();
    sim.keyDown(keyA);
    monitor->capture.activity.setGlobalPause(true);
    // Set by hand so that stopTyping has something to clear, whatever the pause did to this flag.
    monitor->capture.activity.isTyping = true;
    const std::size_t lines = lineCount();
    monitor->stopTyping();
    EXPECT_FALSE(monitor->capture.activity.isTyping);
    EXPECT_TRUE(monitor->capture.activity.globallyPaused);
    EXPECT_TRUE(monitor->capture.pressed.empty());
    EXPECT_EQ(lineCount(), lines) << "stopTyping publishes nothing";

    // The fixture's destructor calls stop again on the same monitor, so stopping twice has to
    // work.
    monitor->stop();
    EXPECT_FALSE(sim.tapState().exists);
    EXPECT_EQ(sim.timerCount(), 0u);
    EXPECT_EQ(sim.activeObserverCount(DefaultScene::editorPid), 0u);
}

}  // namespace
}  // namespace dtm::testing
