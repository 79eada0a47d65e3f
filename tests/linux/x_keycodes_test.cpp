#include "platform/linux/x_keycodes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace dtm::linux_backend {
namespace {

struct KeyCase {
    std::uint32_t xKeycode;
    std::uint16_t virtualCode;
};

// One key of each kind the core cares about, on any keyboard.
constexpr KeyCase commonKeys[] = {
    {38, 0},                                         // a
    {52, 6},                                         // z
    {29, 16},                                        // y
    {10, 18},                                        // 1
    {14, 23},                                        // 5
    {15, 22},                                        // 6
    {19, 29},                                        // 0
    {20, 27},                                        // minus
    {21, 24},                                        // equal
    {34, 33},                                        // bracketleft
    {35, 30},                                        // bracketright
    {47, 41},                                        // semicolon
    {48, 39},                                        // apostrophe
    {51, 42},                                        // backslash
    {61, 44},                                        // slash
    {36, 36},                                        // Return
    {104, 76},                                       // keypad Enter
    {9, 53},                                         // Escape
    {23, 48},                                        // Tab
    {22, 51},                                        // BackSpace is the Delete key
    {65, 49},                                        // space
    {113, 123}, {114, 124}, {116, 125}, {111, 126},  // arrows
    {50, 56},                                        // left Shift
    {62, 60},                                        // right Shift
    {37, 59},                                        // left Control
    {105, 62},                                       // right Control
    {64, 58},                                        // left Alt is left option
    {108, 61},                                       // right Alt / AltGr is right option
    {133, 55},                                       // left Super is left command
    {134, 54},                                       // right Super is right command
    {66, 57},                                        // Caps Lock
};

TEST(XKeycodes, MapsEveryKeyOfTheCoreBothWays) {
    for (bool iso : {false, true}) {
        for (const auto& key : commonKeys) {
            SCOPED_TRACE(testing::Message() << "x " << key.xKeycode << " iso " << iso);
            EXPECT_EQ(virtualKeyCode(key.xKeycode, iso), key.virtualCode);
            EXPECT_EQ(xKeycodeForVirtual(key.virtualCode, iso), key.xKeycode);
        }
    }
}

TEST(XKeycodes, EveryIdentifiedCodeHasAnXKey) {
    // Every virtual key code with a key identifier, except fn (63), which X keyboards lack.
    for (std::uint16_t code = 0; code <= 62; ++code) {
        if (code == 52 || code == 53) continue;  // no identifier / Escape (checked above)
        for (bool iso : {false, true}) {
            EXPECT_TRUE(xKeycodeForVirtual(code, iso).has_value()) << code;
        }
    }
    EXPECT_FALSE(xKeycodeForVirtual(63, false).has_value());
}

// The core exchanges the identifiers of 10 and 50 on ISO keyboards, so the key left of "1"
// (TLDE) must report 10 there and 50 elsewhere, and the key beside left Shift (LSGT) the other.
TEST(XKeycodes, KeyLeftOfOneAndIsoKeyFollowTheKeyboardType) {
    EXPECT_EQ(virtualKeyCode(x_keycode::grave, false), 50);
    EXPECT_EQ(virtualKeyCode(x_keycode::lessGreater, false), 10);
    EXPECT_EQ(virtualKeyCode(x_keycode::grave, true), 10);
    EXPECT_EQ(virtualKeyCode(x_keycode::lessGreater, true), 50);
    EXPECT_EQ(xKeycodeForVirtual(50, false), x_keycode::grave);
    EXPECT_EQ(xKeycodeForVirtual(10, true), x_keycode::grave);
    EXPECT_EQ(xKeycodeForVirtual(50, true), x_keycode::lessGreater);
}

TEST(XKeycodes, KeysWithoutCounterpartHaveNoCode) {
    EXPECT_FALSE(virtualKeyCode(0, false).has_value());
    EXPECT_FALSE(virtualKeyCode(255, true).has_value());
    EXPECT_FALSE(xKeycodeForVirtual(0xFFFF, false).has_value());
}

TEST(XKeycodes, ModifierKeysAreTheFlagsChangedKeys) {
    for (std::uint16_t code : {54, 55, 56, 57, 58, 59, 60, 61, 62, 63})
        EXPECT_TRUE(isModifierKey(code));
    for (std::uint16_t code : {0, 36, 48, 49, 51, 53, 64, 123})
        EXPECT_FALSE(isModifierKey(code));
}

}  // namespace
}  // namespace dtm::linux_backend
