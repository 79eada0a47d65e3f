#pragma once

#include <xkbcommon/xkbcommon.h>

#include <bitset>
#include <cstdint>
#include <memory>

#include "platform/linux/xkb_layout.h"

namespace dtm::linux_backend {

/// The keyboard as the raw event stream shows it: which X keys are down and the modifier state
/// after each event, as the core's flag word. The modifier state follows the raw key events
/// themselves (so a flags-changed event carries the flags after its own change, with no race
/// against the server), and is brought in line with the server's XKB state notifications for
/// changes that come from elsewhere (a lock set by another client, a group switch).
class KeyboardTracker {
  public:
    /// Uses a new keymap; the key state is kept, the modifier state starts from `serverState`.
    void setKeymap(KeymapPtr keymap);
    const KeymapPtr& keymap() const noexcept { return keymap_; }

    /// A raw key press or release; false when it changes nothing (a press of a held key, a
    /// release of a key that is not down).
    bool keyEvent(std::uint32_t xKeycode, bool down);
    /// The server's state: base, latched and locked modifiers and groups.
    void serverState(std::uint32_t baseMods, std::uint32_t latchedMods, std::uint32_t lockedMods,
                     std::int32_t baseGroup, std::int32_t latchedGroup, std::int32_t lockedGroup);
    /// Forgets every held key (the connection was lost).
    void clearKeys();

    bool isDown(std::uint32_t xKeycode) const;
    /// The flag word: caps lock 0x10000, shift 0x20000 (with 0x2 / 0x4 for the left / right key),
    /// control 0x40000, option 0x80000 (Alt or the third level), command 0x100000.
    std::uint64_t flags() const;
    /// The effective layout (group) index.
    xkb_layout_index_t effectiveLayout() const;

  private:
    bool modifierActive(const char* name) const;

    KeymapPtr keymap_;
    std::shared_ptr<xkb_state> state_;
    std::bitset<256> down_;
    std::uint32_t lastBase_ = 0, lastLatched_ = 0, lastLocked_ = 0;
    std::int32_t lastBaseGroup_ = 0, lastLatchedGroup_ = 0, lastLockedGroup_ = 0;
};

}  // namespace dtm::linux_backend
