#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/monitor_fixture.h"

namespace dtm::testing {
namespace {

using sim::DefaultScene;

/// Keys typed right after input that moves the focus reach the new focus before the application
/// announces it. Here the application announces its focus 20 ms late (a browser's usual lag), so
/// for 20 ms the accessibility answers still name the old field while keys go to the new one.
class FocusRace : public MonitorTest {
  protected:
    static constexpr double announcementDelay = 0.02;
    static constexpr std::uint16_t tab = 48, returnKey = 36, letterP = 35, letterA = 0;

    void SetUp() override {
        sim.setFocusAnnouncementDelay(announcementDelay);
        start();
        // Typing in the text area: visible there.
        sim.keyDown(letterA);
        sim.keyUp(letterA);
        ASSERT_EQ(lastState()["visible"], true);
        sink.clear();
    }

    /// Every line published since the last `sink.clear()` that shows a key or an anchor.
    std::vector<std::string> revealingLines() {
        std::vector<std::string> found;
        for (const auto& line : sink.lines()) {
            const Message state = Message::parse(line);
            if (state["visible"] == true || state["pressed"] != Message::array())
                found.push_back(line);
        }
        return found;
    }

    /// Types `keys` into the focus with `gap` seconds between the key presses.
    void typeSecret(int keys, double gap) {
        for (int i = 0; i < keys; ++i) {
            sim.keyDown(letterP);
            sim.advance(gap / 2);
            sim.keyUp(letterP);
            sim.advance(gap / 2);
        }
    }

    /// A text field with a caret; a password field when `secret`.
    sim::SimElement textField(platform::Rect frame, platform::Rect caret, bool secret) {
        auto field = makeField(DefaultScene::editorPid, "AXTextField", frame);
        if (secret) field.set("AXSubrole", std::string("AXSecureTextField"));
        field.set("AXSelectedTextRange", platform::Range{0, 0});
        field.setParameterized("AXBoundsForRange", caret);
        return field;
    }

    sim::SimElement password = textField({{100, 520}, {200, 22}}, {{100, 520}, {1, 16}}, true);
    sim::SimElement other = textField({{100, 600}, {200, 22}}, {{104, 602}, {1, 16}}, false);
};

TEST_F(FocusRace, KeysTypedIntoAPasswordFieldBeforeItsFocusIsAnnouncedAreNeverShown) {
    struct Move {
        const char* name;
        void (*perform)(sim::SimPlatform&);
    };
    const Move moves[] = {
        {"Tab", [](sim::SimPlatform& world) { world.keyDown(tab), world.keyUp(tab); }},
        {"Shift-Tab",
         [](sim::SimPlatform& world) {
             world.modifierDown(56), world.keyDown(tab), world.keyUp(tab), world.modifierUp(56);
         }},
        {"Return",
         [](sim::SimPlatform& world) { world.keyDown(returnKey), world.keyUp(returnKey); }},
        {"click", [](sim::SimPlatform& world) { world.click(sim::MouseButton::left); }},
    };
    for (const double gap : {0.0, 0.001, 0.005, 0.012}) {
        for (const auto& move : moves) {
            SCOPED_TRACE(std::string(move.name) + ", gap " + std::to_string(gap));
            sim.focus(DefaultScene::editorPid, scene.textArea);
            sim.advance(1.0);
            sim.keyDown(letterA);
            sim.keyUp(letterA);
            sink.clear();

            move.perform(sim);
            // The application moves the focus as it handles the input; keys follow at once.
            const std::size_t linesOfTheMove = sink.lines().size();
            sim.focus(DefaultScene::editorPid, password);
            sink.clear();
            typeSecret(8, gap);
            sim.advance(0.5);
            EXPECT_EQ(revealingLines(), std::vector<std::string>{})
                << "after " << linesOfTheMove << " lines of the move itself";
        }
    }
}

TEST_F(FocusRace, AFocusChangeTheApplicationMakesByItselfIsCoveredOnceAnnounced) {
    // No input moved the focus: nothing can tell the monitor before the announcement, but from
    // the announcement on nothing is shown.
    sim.focus(DefaultScene::editorPid, password);
    sim.advance(announcementDelay);
    sink.clear();
    typeSecret(5, 0.001);
    EXPECT_EQ(revealingLines(), std::vector<std::string>{});
}

TEST_F(FocusRace, TypingOnAfterTabIntoAnOrdinaryFieldShowsTheNewFieldWithoutFlicker) {
    sim.keyDown(tab);
    sim.keyUp(tab);
    sim.focus(DefaultScene::editorPid, other);
    sim.keyDown(letterA);  // reaches the new field before its announcement: held back
    sim.advance(announcementDelay);
    sim.keyUp(letterA);
    sim.keyDown(letterA);
    const auto all = states();
    ASSERT_FALSE(all.empty());
    // The held key is never shown against the old field.
    for (const auto& state : all) {
        if (state["visible"] == true && state["anchor"] == rectJson(150, 210, 1, 18)) {
            EXPECT_EQ(state["pressed"], Message::array({"tab"})) << state.dump();
        }
    }
    EXPECT_EQ(all.back()["visible"], true);
    EXPECT_EQ(all.back()["anchor"], rectJson(104, 602, 1, 16));
    EXPECT_EQ(all.back()["pressed"], Message::array({"a"}));
}

TEST_F(FocusRace, AFocusSeenInTransitAtTheMoveDoesNotDelayTheNewField) {
    // The application is caught between the old field losing the focus and the new one getting
    // it while it handles Tab: the Tab's own refresh finds no focus. The new field still
    // confirms the move at once, being other than the field the Tab was typed in.
    sim.clearFocus(DefaultScene::editorPid);
    sim.keyDown(tab);
    sim.keyUp(tab);
    sim.focus(DefaultScene::editorPid, other);
    sim.advance(announcementDelay);
    sink.clear();
    sim.keyDown(letterA);
    const auto last = lastState();
    EXPECT_EQ(last["visible"], true);
    EXPECT_EQ(last["anchor"], rectJson(104, 602, 1, 16));
    EXPECT_EQ(last["pressed"], Message::array({"a"}));
}

TEST_F(FocusRace, ATabThatStaysInItsFieldHoldsTheStateBackOnlyForTheSettleTime) {
    // Tab inserts a tab character in a text area: no announcement comes. Keys typed meanwhile
    // are held back, never hidden, and shown once the settle time has passed.
    sim.keyDown(tab);
    sim.keyUp(tab);
    const std::size_t afterTab = sink.lines().size();
    sim.keyDown(letterA);
    sim.advance(0.05);
    for (std::size_t i = 0; i < sink.lines().size(); ++i)
        EXPECT_EQ(Message::parse(sink.lines()[i])["visible"], true) << sink.lines()[i];
    EXPECT_EQ(sink.lines().size(), afterTab) << "a key was shown before the focus settled";
    sim.advance(FocusConfirmation::settleSeconds);
    const auto last = lastState();
    EXPECT_EQ(last["visible"], true);
    EXPECT_EQ(last["pressed"], Message::array({"a"}));
    for (const auto& state : states())
        EXPECT_EQ(state["visible"], true) << state.dump();
}

}  // namespace
}  // namespace dtm::testing
