#include "platform/linux/x_keycodes.h"

#include <utility>

namespace dtm::linux_backend {
namespace {

/// X key code (evdev + 8) to virtual key code, for every key that has one. TLDE and LSGT are
/// listed with their ANSI codes; `virtualKeyCode` exchanges them on ISO keyboards.
constexpr std::pair<std::uint8_t, std::uint16_t> keyTable[] = {
    {9, 53},     // Escape
    {10, 18},    // 1
    {11, 19},    // 2
    {12, 20},    // 3
    {13, 21},    // 4
    {14, 23},    // 5
    {15, 22},    // 6
    {16, 26},    // 7
    {17, 28},    // 8
    {18, 25},    // 9
    {19, 29},    // 0
    {20, 27},    // minus
    {21, 24},    // equal
    {22, 51},    // BackSpace (Delete)
    {23, 48},    // Tab
    {24, 12},    // q
    {25, 13},    // w
    {26, 14},    // e
    {27, 15},    // r
    {28, 17},    // t
    {29, 16},    // y
    {30, 32},    // u
    {31, 34},    // i
    {32, 31},    // o
    {33, 35},    // p
    {34, 33},    // bracketleft
    {35, 30},    // bracketright
    {36, 36},    // Return
    {37, 59},    // Control_L
    {38, 0},     // a
    {39, 1},     // s
    {40, 2},     // d
    {41, 3},     // f
    {42, 5},     // g
    {43, 4},     // h
    {44, 38},    // j
    {45, 40},    // k
    {46, 37},    // l
    {47, 41},    // semicolon
    {48, 39},    // apostrophe
    {49, 50},    // grave (TLDE)
    {50, 56},    // Shift_L
    {51, 42},    // backslash
    {52, 6},     // z
    {53, 7},     // x
    {54, 8},     // c
    {55, 9},     // v
    {56, 11},    // b
    {57, 45},    // n
    {58, 46},    // m
    {59, 43},    // comma
    {60, 47},    // period
    {61, 44},    // slash
    {62, 60},    // Shift_R
    {63, 67},    // KP_Multiply
    {64, 58},    // Alt_L (option)
    {65, 49},    // space
    {66, 57},    // Caps_Lock
    {67, 122},   // F1
    {68, 120},   // F2
    {69, 99},    // F3
    {70, 118},   // F4
    {71, 96},    // F5
    {72, 97},    // F6
    {73, 98},    // F7
    {74, 100},   // F8
    {75, 101},   // F9
    {76, 109},   // F10
    {77, 71},    // Num_Lock (keypad clear)
    {79, 89},    // KP_7
    {80, 91},    // KP_8
    {81, 92},    // KP_9
    {82, 78},    // KP_Subtract
    {83, 86},    // KP_4
    {84, 87},    // KP_5
    {85, 88},    // KP_6
    {86, 69},    // KP_Add
    {87, 83},    // KP_1
    {88, 84},    // KP_2
    {89, 85},    // KP_3
    {90, 82},    // KP_0
    {91, 65},    // KP_Decimal
    {94, 10},    // less/greater (LSGT)
    {95, 103},   // F11
    {96, 111},   // F12
    {97, 94},    // JIS underscore (AB11)
    {100, 104},  // Henkan (kana)
    {102, 102},  // Muhenkan (eisu)
    {104, 76},   // KP_Enter
    {105, 62},   // Control_R
    {106, 75},   // KP_Divide
    {108, 61},   // Alt_R / ISO_Level3_Shift (right option)
    {110, 115},  // Home
    {111, 126},  // Up
    {112, 116},  // Prior (page up)
    {113, 123},  // Left
    {114, 124},  // Right
    {115, 119},  // End
    {116, 125},  // Down
    {117, 121},  // Next (page down)
    {118, 114},  // Insert (help)
    {119, 117},  // Delete (forward delete)
    {121, 74},   // mute
    {122, 73},   // volume down
    {123, 72},   // volume up
    {125, 81},   // KP_Equal
    {129, 95},   // KP_Separator (JIS keypad comma)
    {132, 93},   // JIS yen
    {133, 55},   // Super_L (left command)
    {134, 54},   // Super_R (right command)
    {135, 110},  // Menu
    {191, 105},  // F13
    {192, 107},  // F14
    {193, 113},  // F15
    {194, 106},  // F16
    {195, 64},   // F17
    {196, 79},   // F18
    {197, 80},   // F19
    {198, 90},   // F20
};

constexpr std::uint16_t isoKeyLeftOfOne = 10;
constexpr std::uint16_t ansiKeyLeftOfOne = 50;

}  // namespace

std::optional<std::uint16_t> virtualKeyCode(std::uint32_t xKeycode, bool isoKeyboard) {
    if (isoKeyboard) {
        if (xKeycode == x_keycode::grave) return isoKeyLeftOfOne;
        if (xKeycode == x_keycode::lessGreater) return ansiKeyLeftOfOne;
    }
    for (const auto& [x, virtualCode] : keyTable) {
        if (x == xKeycode) return virtualCode;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> xKeycodeForVirtual(std::uint16_t virtualCode, bool isoKeyboard) {
    if (isoKeyboard) {
        if (virtualCode == isoKeyLeftOfOne) return x_keycode::grave;
        if (virtualCode == ansiKeyLeftOfOne) return x_keycode::lessGreater;
    }
    for (const auto& [x, code] : keyTable) {
        if (code == virtualCode) return x;
    }
    return std::nullopt;
}

bool isModifierKey(std::uint16_t virtualCode) {
    return virtualCode >= 54 && virtualCode <= 63;
}

}  // namespace dtm::linux_backend
