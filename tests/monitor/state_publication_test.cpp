/*
 * Checks when the monitor writes a state line and what that line holds. Simulated input passes
 * through the tap into the monitor, which publishes through the channel into the sink; simulated
 * time drives the refresh timer. Changed content is written at once, and identical content waits
 * until a second has passed since the last write, unless the write is forced. Tests that count
 * lines rely on this window, so the order and size of their time steps matter. The last test
 * replaces the wall clock alone to move it backwards.
 */
#include <gtest/gtest.h>

#include "monitor/monitor_fixture.h"

namespace dtm::testing {
namespace {

using StatePublication = MonitorTest;

constexpr std::uint16_t keyA = 0, keyS = 1, escape = 53, controlLeft = 59, controlRight = 62;

TEST_F(StatePublication, OneKeyPressTravelsFromTheTapToAVisibleStateLine) {
    start();
    // Drops the line of the first refresh, so that the count below covers the key press alone.
    sink.clear();

    sim.keyDown(keyA);

    ASSERT_EQ(lineCount(), 1u);
    const Message state = lastState();
    EXPECT_EQ(state["type"], "state");
    EXPECT_EQ(state["visible"], true);
    EXPECT_EQ(state["pressed"], Message::array({"a"}));
    EXPECT_EQ(state["anchor"], rectJson(150, 210, 1, 18)) << "a caret of width 0 is 1 wide";
    EXPECT_EQ(state["anchorKind"], "caret");
    EXPECT_EQ(state["focusID"], 1);
    EXPECT_EQ(state["field"], rectJson(100, 200, 400, 300));
    EXPECT_EQ(state["accessibility"], true);
    EXPECT_EQ(state["inputMonitoring"], true);
    EXPECT_EQ(state["monitoring"], true);
    EXPECT_EQ(state["secure"], false);
    EXPECT_EQ(state["globallyPaused"], false);
    EXPECT_EQ(state["layout"]["id"], "com.apple.keylayout.US");
    EXPECT_FALSE(state.contains("suggestions"));
}

TEST_F(StatePublication, FirstStateIsWrittenAndHoldsNoGeometryWhileNotTyping) {
    start();
    ASSERT_EQ(lineCount(), 1u);
    const Message state = lastState();
    EXPECT_EQ(state["visible"], false);
    EXPECT_EQ(state["pressed"], Message::array());
    // These keys must be absent, not null: the fixture's line check rejects a null at any depth.
    for (const char* key : {"anchor", "anchorKind", "focusID", "field", "suggestions"})
        EXPECT_FALSE(state.contains(key)) << key;
}

TEST_F(StatePublication, IdenticalStateIsSuppressedUntilExactlyOneSecondHasPassed) {
    start();
    sim.keyDown(keyA);  // visible from now on: the timer ticks every 0.1 s without forcing
    const std::size_t afterPress = lineCount();

    // The ticks up to 0.9 s after the write find the same content and stay silent. The one at 1.0
    // s writes, so the limit is inclusive.
    sim.advance(0.5);
    monitor->publishState(false);
    EXPECT_EQ(lineCount(), afterPress) << "unchanged content within a second";

    sim.advance(0.4);
    EXPECT_EQ(lineCount(), afterPress);
    sim.advance(0.1);  // the tick at exactly 1.0 s after the write
    EXPECT_EQ(lineCount(), afterPress + 1);

    sim.keyDown(keyS);
    EXPECT_EQ(lineCount(), afterPress + 2) << "changed content is written at once";
    EXPECT_EQ(lastState()["pressed"], Message::array({"a", "s"}));
}

TEST_F(StatePublication, ForcedHeartbeatWritesIdenticalContentAndRestartsTheWindow) {
    start();
    sim.advance(1.0);  // the not-visible timer's tick forces
    EXPECT_EQ(lineCount(), 2u);
    const auto lines = sink.lines();
    // The two lines can be equal only because a state carries no time or running number; adding
    // one would also defeat the suppression of unchanged states.
    EXPECT_EQ(lines[0], lines[1]);

    // It is now 1.5 s after the first line but 0.5 s after the forced one. If the window still ran
    // from the first, this publish would write.
    sim.advance(0.5);
    monitor->publishState(false);
    EXPECT_EQ(lineCount(), 2u) << "the forced write started a new one-second window";
}

TEST_F(StatePublication, TimerFollowsVisibilityAndKeepsItsRhythm) {
    start();
    ASSERT_EQ(sim.timers().size(), 1u);
    EXPECT_EQ(sim.timers()[0].interval, 1.0);

    sim.advance(0.35);
    sim.keyDown(keyA);
    ASSERT_EQ(sim.timers().size(), 1u);
    EXPECT_EQ(sim.timers()[0].interval, 0.1);
    EXPECT_DOUBLE_EQ(sim.timers()[0].nextFire, 0.45) << "first tick one interval later";

    // The time is now 0.40 s. Restarting the timer on this key would move its next tick to 0.50 s,
    // and steady typing could postpone the ticks for as long as it lasts.
    sim.advance(0.05);
    sim.keyDown(keyS);  // still visible: the running timer is left alone
    ASSERT_EQ(sim.timers().size(), 1u);
    EXPECT_DOUBLE_EQ(sim.timers()[0].nextFire, 0.45);

    sim.pointerMove({5, 5});  // typing ends
    ASSERT_EQ(sim.timers().size(), 1u);
    EXPECT_EQ(sim.timers()[0].interval, 1.0);
    // A change of visibility starts a new timer from the present moment: 0.40 s plus the slow
    // interval of 1.0 s.
    EXPECT_DOUBLE_EQ(sim.timers()[0].nextFire, 1.4);
}

TEST_F(StatePublication, SecureInputHidesEverythingButKeepsTheObserver) {
    start();
    sim.keyDown(keyA);
    ASSERT_EQ(lastState()["visible"], true);

    sim.setSecureInput(true);
    sim.keyDown(keyS);

    const Message state = lastState();
    EXPECT_EQ(state["secure"], true);
    EXPECT_EQ(state["visible"], false);
    EXPECT_EQ(state["pressed"], Message::array());
    EXPECT_FALSE(state.contains("anchor"));
    EXPECT_FALSE(state.contains("field"));
    // Unlike a revoked permission, secure input leaves the observer attached, so focus changes are
    // still followed while nothing is shown.
    EXPECT_EQ(sim.activeObserverCount(sim::DefaultScene::editorPid), 1u);
    EXPECT_EQ(monitor->focus.observedPID, sim::DefaultScene::editorPid);
    EXPECT_EQ(sim.timers().at(0).interval, 1.0);
}

TEST_F(StatePublication, PressedListsIdentifiersOnceSortedAndOnlyKnownOnes) {
    start();
    // Pressed in reverse order to show the sorting. The two control keys share one identifier,
    // which must appear once.
    sim.keyDown(keyS);
    sim.keyDown(keyA);
    sim.modifierDown(controlRight);
    sim.modifierDown(controlLeft);
    sim.keyDown(escape);  // no identifier
    EXPECT_EQ(lastState()["pressed"], Message::array({"a", "control", "s"}));
}

TEST_F(StatePublication, IsoKeyboardExchangesTheTwoKeysInPressed) {
    start();
    constexpr std::uint16_t section = 10, grave = 50;
    sim.keyDown(grave);
    EXPECT_EQ(lastState()["pressed"], Message::array({"backquote"}));
    sim.setKeyboardType(sim::keyboard_type::iso);
    // The first key is still held, and its identifier changes from backquote to isoIntl with the
    // keyboard type. Identifiers are therefore worked out from the held key codes for each state,
    // not stored at the press.
    sim.keyDown(section);
    EXPECT_EQ(lastState()["pressed"], Message::array({"backquote", "isoIntl"}));
}

TEST_F(StatePublication, TimerThatOutlivesItsMonitorDoesNothing) {
    start();
    std::weak_ptr<TypingMonitor> weak = monitor;
    // Dropped without calling stop, so the timer may still be there. That the monitor goes at once
    // shows that the timer does not keep it alive.
    monitor.reset();
    EXPECT_TRUE(weak.expired());
    sink.clear();
    sim.advance(5);
    EXPECT_EQ(lineCount(), 0u);
}

}  // namespace
}  // namespace dtm::testing

namespace dtm::testing {
namespace {

/// The simulated world with a wall clock the test sets by hand.
class WorldWithSettableClock final : public platform::Platform, public platform::SystemServices {
  public:
    explicit WorldWithSettableClock(sim::SimPlatform& sim) : sim_(sim) {}
    platform::Accessibility& accessibility() override { return sim_; }
    platform::EventServices& events() override { return sim_; }
    platform::KeyboardServices& keyboard() override { return sim_; }
    platform::Workspace& workspace() override { return sim_; }
    platform::MainLoop& mainLoop() override { return sim_; }
    // Answering with itself is what routes clock reads to this class; the other services go
    // straight to the simulator, whose timers keep their own time.
    platform::SystemServices& system() override { return *this; }
    double wallClockSeconds() override { return now; }
    platform::ProcessID currentProcessID() override { return sim_.currentProcessID(); }

    double now = 5000;

  private:
    // Not owned: the simulator has to outlive this object.
    sim::SimPlatform& sim_;
};

TEST_F(StatePublication, WallClockSteppingBackDoesNotStallTheHeartbeat) {
    WorldWithSettableClock world(sim);
    // Must be set before start(), which would otherwise create a monitor on the plain simulator
    // and its clock.
    monitor = TypingMonitor::create(world, keyboardType, channel, 0);
    start();
    sim.keyDown(keyA);
    const std::size_t lines = lineCount();

    world.now += 0.5;
    monitor->publishState(false);
    EXPECT_EQ(lineCount(), lines);

    // The clock now reads 1400.5 while the last write was at 5000, a difference of -3599.5 s.
    // Testing only for a second or more would keep unchanged states silent for about an hour.
    world.now -= 3600;  // the clock was set back an hour
    monitor->publishState(false);
    EXPECT_EQ(lineCount(), lines + 1) << "a step back counts as time having passed";
    monitor->publishState(false);
    EXPECT_EQ(lineCount(), lines + 1) << "and starts a new one-second window";

    monitor->stop();  // before the world it refers to goes
    // The fixture's destructor stops a monitor that is still set, and by then the local world is
    // gone; clearing the pointer makes it skip that.
    monitor.reset();
}

}  // namespace
}  // namespace dtm::testing
