#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dtm::linux_backend {

using KeymapPtr = std::shared_ptr<xkb_keymap>;
using ContextPtr = std::shared_ptr<xkb_context>;

/// A quiet xkbcommon context (its log goes nowhere); null when none can be made.
ContextPtr makeXkbContext();

/// Takes ownership of a keymap reference.
KeymapPtr adoptKeymap(xkb_keymap* keymap);

/// An input source identifier split into its XKB layout and variant: "de(nodeadkeys)" is layout
/// "de" with variant "nodeadkeys", "us" is layout "us" with no variant.
struct SourceName {
    std::string layout;
    std::string variant;
    friend bool operator==(const SourceName&, const SourceName&) = default;
};

/// Absent for text that is no well-formed identifier.
std::optional<SourceName> parseSourceID(std::string_view id);
std::string formatSourceID(const SourceName& name);

/// Compiles the keymap of one layout with the rules "evdev" and the model "pc105"; null when the
/// layout or variant does not exist.
KeymapPtr compileKeymap(xkb_context* context, const SourceName& name);

/// What a key produces under a modifier state.
struct KeyTranslation {
    /// 0 on success; non-zero when the key has no X key or no symbol in this layout.
    int status = 0;
    std::u16string text;
    /// The key is a dead key and starts a sequence (only when dead keys are not suppressed).
    bool startsDeadKeySequence = false;
};

/// Translates keys of one layout (group) of a keymap. The modifier state is the byte the core
/// hands over: 2 shift, 4 caps lock, 8 option (the third level, AltGr). Not thread-safe; keeps a
/// translation state per modifier combination.
class KeyTranslator {
  public:
    KeyTranslator(KeymapPtr keymap, xkb_layout_index_t layout);

    KeyTranslation translate(std::uint16_t virtualCode, std::uint32_t modifierState,
                             bool isoKeyboard, bool suppressDeadKeys);

    /// Whether an X key produces a symbol at the first level of this layout.
    bool producesSymbol(std::uint32_t xKeycode) const;

    const KeymapPtr& keymap() const noexcept { return keymap_; }
    xkb_layout_index_t layout() const noexcept { return layout_; }

  private:
    xkb_state* stateFor(std::uint32_t modifierState);

    KeymapPtr keymap_;
    xkb_layout_index_t layout_;
    xkb_mod_mask_t shiftMask_ = 0;
    xkb_mod_mask_t capsMask_ = 0;
    xkb_mod_mask_t levelThreeMask_ = 0;
    std::map<std::uint32_t, std::shared_ptr<xkb_state>> states_;
};

}  // namespace dtm::linux_backend
