#pragma once

#include <cstdint>

namespace dtm::platform {

// Input that an application may answer by moving its keyboard focus. What the monitor believes
// about the focus is unconfirmed after such input, and a backend that learns the focus by asking
// for it asks afresh.

/// A key going down with these flags: Tab, Return, keypad Enter, Escape, a function key, or any
/// key with control or command.
bool keyMayMoveFocus(std::uint16_t code, std::uint64_t flags);
/// A pointer event of this type: a button going down.
bool pointerMayMoveFocus(std::uint32_t type);

}  // namespace dtm::platform
