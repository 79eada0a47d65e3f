/*
 * Feeds key events and server state to a tracker and checks the modifier flags, held keys and
 * layout it reports. Each test sets a keymap before its first key event. Flags are compared whole,
 * so a stray extra bit fails a test just as a missing one does.
 */
#include "platform/linux/keyboard_tracker.h"

#include <gtest/gtest.h>

#include "platform/events.h"

namespace dtm::linux_backend {
namespace {

namespace flag = platform::event_flag;

class KeyboardTrackerTest : public testing::Test {
  protected:
    void useLayout(const char* layout) {
        tracker_.setKeymap(compileKeymap(context_.get(), {layout, ""}));
        ASSERT_TRUE(tracker_.keymap());
    }
    void tap(std::uint32_t key) {
        tracker_.keyEvent(key, true);
        tracker_.keyEvent(key, false);
    }
    // Declared before the tracker, so it is destroyed after it and outlives the keymap set there.
    ContextPtr context_ = makeXkbContext();
    KeyboardTracker tracker_;
};

TEST_F(KeyboardTrackerTest, ShiftKeysSetTheShiftFlagAndTheirSideBits) {
    useLayout("us");
    EXPECT_EQ(tracker_.flags(), 0u);
    tracker_.keyEvent(50, true);
    EXPECT_EQ(tracker_.flags(), flag::shift | flag::leftShift);
    tracker_.keyEvent(62, true);
    EXPECT_EQ(tracker_.flags(), flag::shift | flag::leftShift | flag::rightShift);
    // The right key is still down, so the general shift flag stays and only the left bit goes.
    tracker_.keyEvent(50, false);
    EXPECT_EQ(tracker_.flags(), flag::shift | flag::rightShift);
    tracker_.keyEvent(62, false);
    EXPECT_EQ(tracker_.flags(), 0u);
}

TEST_F(KeyboardTrackerTest, ModifierKeysMapToTheirFlags) {
    useLayout("de");
    struct Case {
        std::uint32_t key;
        std::uint64_t flags;
    };
    // Both Control keys, and both keys for option, expect one and the same flag: unlike Shift, no
    // side bits are added.
    for (const Case& c : {Case{37, flag::control}, Case{105, flag::control}, Case{64, flag::option},
                          Case{108, flag::option},  // AltGr, the third level
                          Case{133, flag::command}}) {
        tracker_.keyEvent(c.key, true);
        EXPECT_EQ(tracker_.flags(), c.flags) << c.key;
        tracker_.keyEvent(c.key, false);
        EXPECT_EQ(tracker_.flags(), 0u) << c.key;
    }
}

TEST_F(KeyboardTrackerTest, CapsLockStaysOnUntilPressedAgain) {
    useLayout("us");
    // The flag must outlast the release of the key; the second tap below is what clears it.
    tap(66);
    EXPECT_EQ(tracker_.flags(), flag::capsLock);
    tracker_.keyEvent(50, true);
    EXPECT_EQ(tracker_.flags(), flag::capsLock | flag::shift | flag::leftShift);
    tracker_.keyEvent(50, false);
    tap(66);
    EXPECT_EQ(tracker_.flags(), 0u);
}

TEST_F(KeyboardTrackerTest, RepeatedPressesAndStrayReleasesChangeNothing) {
    useLayout("us");
    EXPECT_TRUE(tracker_.keyEvent(38, true));
    // The result tells whether the event changed anything: a second press of a held key gives
    // false, and so does a release of a key that is already up.
    EXPECT_FALSE(tracker_.keyEvent(38, true));
    EXPECT_TRUE(tracker_.isDown(38));
    EXPECT_TRUE(tracker_.keyEvent(38, false));
    EXPECT_FALSE(tracker_.keyEvent(38, false));
    EXPECT_FALSE(tracker_.isDown(38));
    EXPECT_FALSE(tracker_.keyEvent(999, true));
}

TEST_F(KeyboardTrackerTest, ServerStateBringsInLocksAndGroups) {
    tracker_.setKeymap(adoptKeymap(nullptr));
    // The lone comma in the variants gives each of the two layouts an empty variant.
    const xkb_rule_names names{"evdev", "pc105", "us,de", ",", nullptr};
    tracker_.setKeymap(adoptKeymap(
        xkb_keymap_new_from_names(context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS)));
    ASSERT_TRUE(tracker_.keymap());
    // Groups count from zero, so locked group 1 selects "de", the second layout.
    tracker_.serverState(0, 0, /*locked Lock*/ 0x2, 0, 0, /*locked group*/ 1);
    EXPECT_EQ(tracker_.flags(), flag::capsLock);
    EXPECT_EQ(tracker_.effectiveLayout(), 1u);
    tracker_.keyEvent(50, true);
    // Drops the held Shift without a release event; the lock that came from the server must
    // survive.
    tracker_.clearKeys();
    EXPECT_FALSE(tracker_.isDown(50));
    EXPECT_EQ(tracker_.flags(), flag::capsLock);
}

}  // namespace
}  // namespace dtm::linux_backend
