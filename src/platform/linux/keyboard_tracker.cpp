/*
 * Combines raw key events with the server's reported modifiers and groups in one xkbcommon state,
 * from which the flag word and layout are read. Key events update it at once, and `serverState`
 * overwrites its masks. The last server values are stored separately, so they survive a missing
 * keymap and seed the state built for the next one.
 */
#include "platform/linux/keyboard_tracker.h"

#include "platform/events.h"
#include "platform/linux/x_keycodes.h"

namespace dtm::linux_backend {

namespace flag = platform::event_flag;

void KeyboardTracker::setKeymap(KeymapPtr keymap) {
    keymap_ = std::move(keymap);
    state_.reset();
    if (!keymap_) return;
    if (xkb_state* state = xkb_state_new(keymap_.get())) {
        state_ = std::shared_ptr<xkb_state>(state, xkb_state_unref);
        xkb_state_update_mask(state, lastBase_, lastLatched_, lastLocked_, lastBaseGroup_,
                              lastLatchedGroup_, lastLockedGroup_);
    }
}

bool KeyboardTracker::keyEvent(std::uint32_t xKeycode, bool down) {
    // Codes of 256 and above are rejected. A repeated press returns false before reaching
    // xkbcommon, so one release is enough to undo it.
    if (xKeycode >= down_.size() || down_.test(xKeycode) == down) return false;
    down_.set(xKeycode, down);
    if (state_) xkb_state_update_key(state_.get(), xKeycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    return true;
}

void KeyboardTracker::serverState(std::uint32_t baseMods, std::uint32_t latchedMods,
                                  std::uint32_t lockedMods, std::int32_t baseGroup,
                                  std::int32_t latchedGroup, std::int32_t lockedGroup) {
    lastBase_ = baseMods;
    lastLatched_ = latchedMods;
    lastLocked_ = lockedMods;
    lastBaseGroup_ = baseGroup;
    lastLatchedGroup_ = latchedGroup;
    lastLockedGroup_ = lockedGroup;
    if (state_) {
        xkb_state_update_mask(state_.get(), baseMods, latchedMods, lockedMods, baseGroup,
                              latchedGroup, lockedGroup);
    }
}

void KeyboardTracker::clearKeys() {
    down_.reset();
    // Building a new state drops modifiers that came from key events and reapplies the last server
    // values.
    setKeymap(keymap_);
}

bool KeyboardTracker::isDown(std::uint32_t xKeycode) const {
    return xKeycode < down_.size() && down_.test(xKeycode);
}

bool KeyboardTracker::modifierActive(const char* name) const {
    // The call returns -1 for a modifier the keymap lacks, which counts as inactive here.
    return state_ && xkb_state_mod_name_is_active(state_.get(), name, XKB_STATE_MODS_EFFECTIVE) > 0;
}

std::uint64_t KeyboardTracker::flags() const {
    std::uint64_t word = 0;
    if (modifierActive(XKB_MOD_NAME_CAPS)) word |= flag::capsLock;
    if (modifierActive(XKB_MOD_NAME_SHIFT)) word |= flag::shift;
    if (modifierActive(XKB_MOD_NAME_CTRL)) word |= flag::control;
    if (modifierActive(XKB_MOD_NAME_ALT) || modifierActive("Mod5")) word |= flag::option;
    if (modifierActive(XKB_MOD_NAME_LOGO)) word |= flag::command;
    // The side bits come from the held keys, not the modifier state: left Shift with caps lock on
    // gives 0x30002, while a Shift reported only by the server sets neither side.
    if (isDown(x_keycode::leftShift)) word |= flag::leftShift;
    if (isDown(x_keycode::rightShift)) word |= flag::rightShift;
    return word;
}

xkb_layout_index_t KeyboardTracker::effectiveLayout() const {
    if (!state_) return 0;
    return xkb_state_serialize_layout(state_.get(), XKB_STATE_LAYOUT_EFFECTIVE);
}

}  // namespace dtm::linux_backend
