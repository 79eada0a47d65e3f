/*
 * Drives the event side of the simulated platform and checks what reaches an event tap's callback.
 * The fixture installs a tap that appends each delivered event to a vector, so a test acts on the
 * simulator, by a key press or a pointer move, and then reads the vector. Delivery needs the type
 * in the mask, the tap enabled and its source on the loop, all at the same time. The tests without
 * the fixture read simulator state directly: the modifier flag word, the pointer, the permissions
 * and the window list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/sim_platform.h"

namespace dtm::sim {
namespace {

namespace type = platform::event_type;
namespace flag = platform::event_flag;

struct Received {
    std::uint32_t type;
    platform::Event event;
};

// The tap passes back the context pointer given at creation. The cast is unchecked, so whoever
// uses this callback must pass a `std::vector<Received>*`; the null contexts further down appear
// only where creation is expected to fail.
void record(std::uint32_t eventType, const platform::Event& event, void* context) {
    static_cast<std::vector<Received>*>(context)->push_back({eventType, event});
}

// Sets one bit per event type number, so types 3 and 4 would give 0x18. A type must be below 64,
// because shifting a 64-bit value any further is undefined.
std::uint64_t maskOf(std::initializer_list<std::uint32_t> types) {
    std::uint64_t mask = 0;
    for (auto t : types)
        mask |= std::uint64_t{1} << t;
    return mask;
}

class SimTapTest : public ::testing::Test {
  protected:
    // Leaves the tap ready to deliver: created, on the loop, then enabled. Tests in which creation
    // must fail call `tapCreate` directly instead.
    platform::EventTap install(std::uint64_t mask) {
        auto tap = sim.tapCreate(mask, record, &received);
        sim.addSource(sim.tapRunLoopSource(tap));
        sim.tapEnable(tap, true);
        return tap;
    }

    SimPlatform sim;
    std::vector<Received> received;
};

TEST_F(SimTapTest, DeliversOnlyMaskedTypesWhileEnabledAndOnTheLoop) {
    auto tap = install(maskOf({type::keyDown, type::mouseMoved}));
    sim.keyDown(0);
    sim.keyUp(0);  // not in the mask
    sim.pointerMove({5, 6});
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].type, type::keyDown);
    EXPECT_EQ(received[1].type, type::mouseMoved);
    EXPECT_EQ(sim.pointerLocation(), (platform::Point{5, 6}));

    // From here on each key press lacks one condition. Key 1 comes while the tap is disabled and
    // key 2 while it is enabled but off the loop. Only key 3 finds both restored and becomes the
    // third event, which also shows that missed events are not held back and delivered later.
    sim.tapEnable(tap, false);
    sim.keyDown(1);
    sim.removeSource(sim.tapRunLoopSource(tap));
    sim.tapEnable(tap, true);
    sim.keyDown(2);
    sim.addSource(sim.tapRunLoopSource(tap));
    sim.keyDown(3);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2].event.keyCode, 3);

    sim.tapInvalidate(tap);
    sim.tapEnable(tap, true);  // an invalidated tap stays off
    sim.keyDown(4);
    EXPECT_EQ(received.size(), 3u);
    EXPECT_TRUE(sim.tapState().invalidated);
    EXPECT_FALSE(sim.tapState().enabled);
}

TEST_F(SimTapTest, DisabledNoticesArriveWhateverTheMaskAndLeaveTheTapOff) {
    auto tap = install(maskOf({type::keyDown}));
    // The mask names only keyDown, yet the notice gets through. It also switches the tap off, so
    // the key press that follows leaves the count at one.
    sim.disableTaps(TapDisabledReason::timeout);
    sim.keyDown(0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, type::tapDisabledByTimeout);
    EXPECT_FALSE(sim.tapState().enabled);

    // Unlike an invalidated tap, one that was disabled by a notice can be enabled again.
    sim.tapEnable(tap, true);
    sim.disableTaps(TapDisabledReason::userInput);
    EXPECT_EQ(received.back().type, type::tapDisabledByUserInput);
}

TEST_F(SimTapTest, KeyEventsCarryCodeKeyboardTypeFlagsAndVirtualTime) {
    auto tap = install(~std::uint64_t{0});
    sim.setKeyboardType(41);
    sim.advance(1.5);
    sim.modifierDown(56);
    sim.keyDown(0);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].type, type::flagsChanged);
    EXPECT_EQ(received[0].event.keyCode, 56);
    // Key 56 sets the general shift bit and the left-hand bit, and both carry over into the next
    // key press because the modifier is still held.
    EXPECT_EQ(received[1].event.flags, flag::shift | flag::leftShift);
    EXPECT_EQ(received[1].event.keyboardType, 41);
    EXPECT_EQ(received[1].event.integerValueField(platform::EventField::keyboardEventKeyboardType),
              41);
    // Timestamps are virtual time in nanoseconds: 1.5 s becomes 1,500,000,000.
    EXPECT_EQ(received[1].event.timestamp, 1'500'000'000u);
    EXPECT_TRUE(sim.keyState(0));
    EXPECT_TRUE(sim.keyState(56));
}

TEST_F(SimTapTest, PointerMethodsSendTheirTypes) {
    auto tap = install(~std::uint64_t{0});
    sim.click(MouseButton::right);
    sim.drag(MouseButton::other, {9, 9});
    sim.scroll();
    std::vector<std::uint32_t> types;
    for (const auto& r : received)
        types.push_back(r.type);
    // The click is a press and a release (3, 4), the drag a press, a move and a release (25, 27,
    // 26), and the scroll a single event (22).
    EXPECT_EQ(types, (std::vector<std::uint32_t>{3, 4, 25, 27, 26, 22}));
    EXPECT_EQ(sim.pointer(), (platform::Point{9, 9}));
}

TEST(SimEventState, ModifierMethodsKeepTheFlagWordConsistent) {
    struct Step {
        bool down;
        std::uint16_t code;
        std::uint64_t flags;
    };
    // The steps run in order on one simulator, so each expected word depends on the keys still
    // held from earlier rows. With 56 and 60 both down, releasing 56 clears only the left-hand
    // bit; the general shift bit goes when 60 is released too.
    const Step steps[] = {
        {true, 56, flag::shift | flag::leftShift},
        {true, 60, flag::shift | flag::leftShift | flag::rightShift},
        {false, 56, flag::shift | flag::rightShift},
        {false, 60, 0},
        {true, 59, flag::control},
        {true, 62, flag::control},
        {false, 59, flag::control},  // the other control key is still down
        {false, 62, 0},
        {true, 61, flag::option},
        {true, 55, flag::option | flag::command},
        {true, 63, flag::option | flag::command | flag::function},
        {false, 61, flag::command | flag::function},
        {false, 55, flag::function},
        {false, 63, 0},
        {true, 57, flag::capsLock},  // caps lock toggles on the press
        {false, 57, flag::capsLock},
        {true, 57, 0},
    };
    SimPlatform sim;
    for (const auto& step : steps) {
        if (step.down) {
            sim.modifierDown(step.code);
        } else {
            sim.modifierUp(step.code);
        }
        EXPECT_EQ(sim.flagsState(), step.flags) << step.code << (step.down ? " down" : " up");
        // Key state follows the physical key even for caps lock: after the first release of 57 the
        // key reads as up while its flag stays set.
        EXPECT_EQ(sim.keyState(step.code), step.down) << step.code;
    }
}

TEST(SimEventState, PermissionsPointerAndWindowList) {
    SimPlatform sim;
    EXPECT_TRUE(sim.preflightListenEventAccess());
    EXPECT_EQ(sim.warpMouseCursorPosition({10, 20}), 0);
    EXPECT_EQ(sim.pointerLocation(), (platform::Point{10, 20}));
    sim.setWarpStatus(1001);
    // A failing warp returns its status and leaves the pointer at 10, 20.
    EXPECT_EQ(sim.warpMouseCursorPosition({30, 40}), 1001);
    EXPECT_EQ(sim.pointerLocation(), (platform::Point{10, 20}));
    sim.setPointerReadable(false);
    EXPECT_FALSE(sim.pointerLocation());

    sim.setListenEventAccess(false);
    EXPECT_FALSE(sim.tapCreate(~std::uint64_t{0}, record, nullptr));
    sim.setListenEventAccess(true);
    sim.setTapCreationFails(true);
    EXPECT_FALSE(sim.tapCreate(~std::uint64_t{0}, record, nullptr));
    // Refused creations, whether for lack of access or by forced failure, do not count.
    EXPECT_EQ(sim.tapsCreated(), 0u);

    EXPECT_TRUE(sim.copyWindowList());
    sim.setWindowList(std::nullopt);
    EXPECT_FALSE(sim.copyWindowList());
    // The request that returned nothing is counted as well.
    EXPECT_EQ(sim.windowListRequests(), 2u);
}

}  // namespace
}  // namespace dtm::sim
