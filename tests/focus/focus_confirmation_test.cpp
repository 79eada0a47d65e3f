/*
 * Exercises the rule that decides when the focus can be believed again after an event that may
 * have moved it. Callers report the possible move with focusMayMove() and each focus found with
 * focusResolved(), then ask confirmed(); the time is passed in, so no test waits.
 */
#include "focus/focus_confirmation.h"

#include <gtest/gtest.h>

#include "platform/events.h"
#include "platform/sim/sim_platform.h"

namespace dtm::testing {
namespace {

class FocusConfirmationRule : public ::testing::Test {
  protected:
    // Must stay declared before the two elements: members are initialized in declaration order,
    // and both are made by sim.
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
    // An earlier time still gives true, since the answer before it ended the wait. The order of
    // these three calls therefore matters.
    EXPECT_TRUE(rule.confirmed(10.0 + FocusConfirmation::settleSeconds * 0.5));
}

TEST_F(FocusConfirmationRule, MovesInARowWaitForTheSettleTimeOfTheLast) {
    rule.focusMayMove(10.0, first);
    rule.focusMayMove(10.1, first);
    rule.focusResolved(second);  // may be the first move's announcement only
    EXPECT_FALSE(rule.confirmed(10.1 + FocusConfirmation::settleSeconds * 0.9));
    EXPECT_TRUE(rule.confirmed(10.1 + FocusConfirmation::settleSeconds));
}

// An early confirmation needs two known elements that differ. With an empty one on either side
// there is nothing to compare, so only the settle time counts.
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
    // Asking is what moves the start of the wait from 10.0 to 5.0. Otherwise the wait would last
    // until 10.0 plus the settle time, five seconds too long.
    EXPECT_FALSE(rule.confirmed(5.0));
    EXPECT_FALSE(rule.confirmed(5.0 + FocusConfirmation::settleSeconds * 0.9));
    EXPECT_TRUE(rule.confirmed(5.0 + FocusConfirmation::settleSeconds));
}

}  // namespace
}  // namespace dtm::testing
