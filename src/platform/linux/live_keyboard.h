#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/keyboard_tracker.h"
#include "platform/linux/xkb_layout.h"

namespace dtm::linux_backend {

class GlibMainLoop;
class XDisplay;

/// Keyboard type codes reported in events and by the keyboard services, with the physical layout
/// each stands for.
namespace keyboard_type {
inline constexpr std::uint8_t ansi = 40;
inline constexpr std::uint8_t iso = 41;
inline constexpr std::uint8_t jis = 42;
}  // namespace keyboard_type

/// The server's keyboard: its live XKB keymap with the names of its layouts, the active layout,
/// the physical keyboard type, and the key and modifier state (`tracker`). A layout change (a
/// `setxkbmap` run sends three notifications; a group switch one) reloads the keymap once, after
/// the notifications have settled.
class LiveKeyboard {
  public:
    LiveKeyboard(XDisplay& display, GlibMainLoop& loop);
    ~LiveKeyboard();
    LiveKeyboard(const LiveKeyboard&) = delete;
    LiveKeyboard& operator=(const LiveKeyboard&) = delete;

    /// The live keymap, loading it if needed; null while there is no display.
    KeymapPtr keymap();
    /// The input source identifier ("us", "de(nodeadkeys)") of each layout of the live keymap,
    /// in group order; "" for a layout whose name is unknown.
    const std::vector<std::string>& layoutIDs();
    /// The active layout (group) index.
    xkb_layout_index_t currentLayout();
    /// ANSI, ISO or JIS, from the live keymap.
    std::uint8_t keyboardType();

    KeyboardTracker& tracker() noexcept { return tracker_; }
    /// The number of times the keymap was (re)loaded; lets caches notice a new keymap.
    std::uint64_t generation() const noexcept { return generation_; }

  private:
    void onConnected();
    void onEvent(void* event);
    void scheduleReload();
    void reload();

    XDisplay& display_;
    GlibMainLoop& loop_;
    int listener_ = 0;
    ContextPtr context_;
    KeymapPtr keymap_;
    std::vector<std::string> layoutIDs_;
    std::uint8_t keyboardType_ = keyboard_type::ansi;
    std::uint64_t generation_ = 0;
    guint reloadTimer_ = 0;
    KeyboardTracker tracker_;
};

/// The input source identifiers of the layouts named in an `_XKB_RULES_NAMES` property value
/// (rules, model, layouts, variants, options, separated by NUL characters).
std::vector<std::string> layoutIDsFromRulesNames(const std::string& property);

}  // namespace dtm::linux_backend
