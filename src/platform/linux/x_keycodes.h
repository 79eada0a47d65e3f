#pragma once

#include <cstdint>
#include <optional>

namespace dtm::linux_backend {

/// X key codes of the evdev driver (the kernel's key code plus 8) with a role of their own here.
namespace x_keycode {
inline constexpr std::uint32_t grave = 49;        // TLDE, the key left of "1"
inline constexpr std::uint32_t leftShift = 50;    // LFSH
inline constexpr std::uint32_t rightShift = 62;   // RTSH
inline constexpr std::uint32_t lessGreater = 94;  // LSGT, the extra key beside left Shift
}  // namespace x_keycode

/// The virtual key code the core uses for an X key code; absent for keys without one.
///
/// The core exchanges the identifiers of codes 10 and 50 on ISO keyboards (the key left of "1"
/// reports 10 there, and the key beside left Shift 50). So on an ISO keyboard TLDE maps to 10 and
/// LSGT to 50, and elsewhere TLDE maps to 50 and LSGT to 10: after the exchange TLDE is
/// "backquote" and LSGT "isoIntl" either way.
std::optional<std::uint16_t> virtualKeyCode(std::uint32_t xKeycode, bool isoKeyboard);

/// The X key code of a virtual key code (the inverse of `virtualKeyCode`); absent for codes
/// without an X key.
std::optional<std::uint32_t> xKeycodeForVirtual(std::uint16_t virtualCode, bool isoKeyboard);

/// Whether a virtual key code is a modifier key, whose presses and releases are reported as
/// flags-changed events.
bool isModifierKey(std::uint16_t virtualCode);

}  // namespace dtm::linux_backend
