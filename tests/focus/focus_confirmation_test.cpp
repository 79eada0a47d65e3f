#include "focus/focus_confirmation.h"

#include <gtest/gtest.h>

#include "platform/events.h"
#include "platform/sim/sim_platform.h"

namespace dtm::testing {
namespace {

TEST(FocusConfirmation, InputThatCanMoveTheFocus) {
    using platform::event_flag::command;
    using platform::event_flag::control;
    using platform::event_flag::option;
    using platform::event_flag::shift;
    struct Case {
        std::uint16_t code;
        std::uint64_t flags;
        bool moves;
    };
    const Case cases[] = {
        {48, 0, true},       {48, shift, true},  {36, 0, true},  {76, 0, true},
        {53, 0, true},       {122, 0, true},     {97, 0, true},  {90, 0, true},
        {37, control, true}, {2, command, true}, {0, 0, false},  {0, shift, false},
        {12, option, false}, {49, 0, false},     {51, 0, false}, {123, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FocusConfirmation::keyMayMoveFocus(c.code, c.flags), c.moves)
            << "code " << c.code << " flags " << c.flags;
    using namespace platform::event_type;
    for (const auto type : {leftMouseDown, rightMouseDown, otherMouseDown})
        EXPECT_TRUE(FocusConfirmation::pointerMayMoveFocus(type));
    for (const auto type : {mouseMoved, leftMouseDragged, scrollWheel, keyDown})
        EXPECT_FALSE(FocusConfirmation::pointerMayMoveFocus(type));
}

class FocusConfirmationRule : public ::testing::Test {
  protected:
    sim::SimPlatform sim;
    platform::Element first = sim.makeElement(1).handle();
    platform::Element second = sim.makeElement(1).handle();
    FocusConfirmation rule;
};

TEST_F(FocusConfirmationRule, AnotherFocusConfirmsOneMoveAtOnce) {
    EXPECT_TRUE(rule.confirmed(10.0));
    rule.focusMayMove(10.0, first);
    EXPECT_FALSE(rule.confirmed(10.0));
    rule.focusResolved(first);  // still the old focus: the application has not caught up
    EXPECT_FALSE(rule.confirmed(10.1));
    rule.focusResolved(second);
    EXPECT_TRUE(rule.confirmed(10.1));
}

TEST_F(FocusConfirmationRule, OnlyTheSettleTimeConfirmsWithoutAnotherFocus) {
    rule.focusMayMove(10.0, first);
    EXPECT_FALSE(rule.confirmed(10.0 + FocusConfirmation::settleSeconds * 0.9));
    EXPECT_TRUE(rule.confirmed(10.0 + FocusConfirmation::settleSeconds));
    EXPECT_TRUE(rule.confirmed(10.0 + FocusConfirmation::settleSeconds * 0.5));
}

TEST_F(FocusConfirmationRule, MovesInARowWaitForTheSettleTimeOfTheLast) {
    rule.focusMayMove(10.0, first);
    rule.focusMayMove(10.1, first);
    rule.focusResolved(second);  // may be the first move's announcement only
    EXPECT_FALSE(rule.confirmed(10.1 + FocusConfirmation::settleSeconds * 0.9));
    EXPECT_TRUE(rule.confirmed(10.1 + FocusConfirmation::settleSeconds));
}

TEST_F(FocusConfirmationRule, NoBelievedFocusOrNoFocusFoundConfirmsNothingEarly) {
    rule.focusMayMove(10.0, platform::Element{});
    rule.focusResolved(second);
    EXPECT_FALSE(rule.confirmed(10.01));
    EXPECT_TRUE(rule.confirmed(10.0 + FocusConfirmation::settleSeconds));
    rule.focusMayMove(20.0, first);
    rule.focusResolved(platform::Element{});
    EXPECT_FALSE(rule.confirmed(20.01));
}

TEST_F(FocusConfirmationRule, AClockThatWentBackRestartsTheSettleTime) {
    rule.focusMayMove(10.0, first);
    EXPECT_FALSE(rule.confirmed(5.0));
    EXPECT_FALSE(rule.confirmed(5.0 + FocusConfirmation::settleSeconds * 0.9));
    EXPECT_TRUE(rule.confirmed(5.0 + FocusConfirmation::settleSeconds));
}

}  // namespace
}  // namespace dtm::testing
