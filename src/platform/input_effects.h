#pragma once

#include <cstdint>

namespace dtm::platform {

// What input may do in the application that gets it besides typing: move the keyboard focus
// (what the monitor believes about the focus is unconfirmed afterwards, and a backend that
// learns the focus by asking for it asks afresh), or change the text selection.

/// A key going down with these flags: Tab, Return, keypad Enter, Escape, a function key, or any
/// key with control or command.
bool keyMayMoveFocus(std::uint16_t code, std::uint64_t flags);
/// A pointer event of this type: a button going down.
bool pointerMayMoveFocus(std::uint32_t type);
/// A key going down with these flags may select text: any key with control or command, or a
/// navigation key (arrows, Home, End, Page Up, Page Down) with shift. A button press may as well
/// (`pointerMayMoveFocus`).
bool keyMayChangeSelection(std::uint16_t code, std::uint64_t flags);

}  // namespace dtm::platform
