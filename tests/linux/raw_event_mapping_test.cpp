/*
 * Checks how X button numbers, held buttons and server times turn into the platform's event types
 * and nanoseconds. Held buttons and the clock carry state from call to call, so the order of the
 * steps within those tests matters.
 */
#include "platform/linux/raw_event_mapping.h"

#include <gtest/gtest.h>

#include "platform/events.h"

namespace dtm::linux_backend {
namespace {

namespace type = platform::event_type;

TEST(RawEventMapping, ButtonsBecomeTheirPressTypes) {
    EXPECT_FALSE(buttonDownType(0).has_value());
    EXPECT_EQ(buttonDownType(1), type::leftMouseDown);
    EXPECT_EQ(buttonDownType(2), type::otherMouseDown);
    EXPECT_EQ(buttonDownType(3), type::rightMouseDown);
    for (int wheel : {4, 5, 6, 7})
        EXPECT_EQ(buttonDownType(wheel), type::scrollWheel);
    EXPECT_EQ(buttonDownType(8), type::otherMouseDown);
}

TEST(RawEventMapping, MotionIsADragWhileAButtonIsHeld) {
    HeldButtons held;
    EXPECT_EQ(motionType(held), type::mouseMoved);
    trackButton(held, 4, true);  // a wheel click is never held
    EXPECT_EQ(motionType(held), type::mouseMoved);
    trackButton(held, 8, true);
    EXPECT_EQ(motionType(held), type::otherMouseDragged);
    trackButton(held, 3, true);
    EXPECT_EQ(motionType(held), type::rightMouseDragged);
    trackButton(held, 1, true);
    EXPECT_EQ(motionType(held), type::leftMouseDragged);
    // Button 4 gets no release here, yet motion must be a plain move again.
    for (int button : {1, 3, 8})
        trackButton(held, button, false);
    EXPECT_EQ(motionType(held), type::mouseMoved);
}

TEST(RawEventMapping, ServerTimesBecomeRunningNanoseconds) {
    // One clock takes all four times, each judged against earlier ones. A step back from 1000 to
    // 999 stays as it is, while the drop from 0xFFFFFFF0 to 5 counts as a 32-bit wrap, 21
    // milliseconds later.
    ServerClock clock;
    EXPECT_EQ(clock.nanoseconds(1000), 1'000'000'000ull);
    EXPECT_EQ(clock.nanoseconds(999), 999'000'000ull);  // slightly older: no wrap
    EXPECT_EQ(clock.nanoseconds(0xFFFFFFF0u), 0xFFFFFFF0ull * 1'000'000ull);
    EXPECT_EQ(clock.nanoseconds(5), (0x100000000ull + 5) * 1'000'000ull);  // wrapped
}

}  // namespace
}  // namespace dtm::linux_backend
