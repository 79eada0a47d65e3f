#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace dtm::sim {

/// Modifier key state bits of a key translation (the classic modifier bits shifted right by 8).
namespace modifier_state {
inline constexpr std::uint32_t shift = 2;
inline constexpr std::uint32_t capsLock = 4;
inline constexpr std::uint32_t option = 8;
}  // namespace modifier_state

/// Status codes of a key translation.
namespace translate_status {
inline constexpr int ok = 0;
/// The key code is not on the layout, or the key was told to fail.
inline constexpr int invalidKey = -50;
/// The text does not fit the caller's buffer; as much as fits was written.
inline constexpr int bufferTooSmall = -25340;
}  // namespace translate_status

/// A dead key: pressed alone it starts a sequence; the next key composes with it.
struct DeadKey {
    /// What the dead key stands for when it cannot compose (with the no-dead-keys option, before
    /// a key without a composition, or before the space bar).
    std::u16string spacing;
    /// Base character -> composed text.
    std::map<char16_t, std::u16string> compositions;
};

/// What one key produces on one modifier layer: text, or a dead key.
struct KeyOutput {
    std::u16string text;
    /// Index + 1 of a dead key of the layout; 0 for plain text.
    std::uint32_t deadKey = 0;
};

/// The key layout of an input source: for each key code and each combination of shift, caps
/// lock and option (eight layers), the text the key produces or the dead key it starts.
///
/// Translation follows the platform's rules: a modifier state of shift (2), caps lock (4) and
/// option (8) bits selects the layer (other bits are ignored); a dead key with the no-dead-keys
/// option gives its spacing text, without it the dead-key state is set and nothing is written;
/// the next key composes with a pending dead key (its composition, else the spacing text followed
/// by the key's own text). A key up gives no text. The keyboard type does not change the text.
class SimKeyLayout {
  public:
    /// A layer index from a modifier state: bit 2 -> 1, bit 4 -> 2, bit 8 -> 4.
    static std::size_t layerOf(std::uint32_t modifierState);

    /// Sets the text of one key on the layer of `modifierState`.
    void setText(std::uint16_t code, std::uint32_t modifierState, std::u16string text);
    /// Makes one key on the layer of `modifierState` a dead key (from `addDeadKey`).
    void setDeadKey(std::uint16_t code, std::uint32_t modifierState, std::uint32_t deadKey);
    /// Adds a dead key and returns its number for `setDeadKey`.
    std::uint32_t addDeadKey(DeadKey deadKey);

    /// Sets one layer for a row of keys: `text[i]` is the text of `codes[i]`, one UTF-16 unit
    /// each (a convenience for building whole layouts).
    void setLayer(std::uint32_t modifierState, std::span<const std::uint16_t> codes,
                  std::u16string_view text);

    /// Fills the caps lock layers from the others, as a typewriter layout behaves: caps gives the
    /// shifted letter and the unshifted other characters, caps with shift gives the lower-case
    /// letter, and caps with option is option. Entries already set on a caps layer are kept.
    void deriveCapsLayers();

    /// Makes every translation of this key fail with `translate_status::invalidKey`.
    void failKey(std::uint16_t code, bool fail = true);

    /// The output of one key on one layer; absent when the key is not on the layout.
    std::optional<KeyOutput> output(std::uint16_t code, std::uint32_t modifierState) const;
    const DeadKey* deadKey(std::uint32_t number) const;

    /// Translates a key like the platform's key translation (see the class comment).
    int translate(std::uint16_t code, platform::KeyAction action, std::uint32_t modifierState,
                  std::uint32_t options, std::uint32_t& deadKeyState, std::span<char16_t> buffer,
                  std::size_t& length) const;

  private:
    using Layers = std::array<std::optional<KeyOutput>, 8>;
    std::map<std::uint16_t, Layers> keys_;
    std::vector<DeadKey> deadKeys_;
    std::set<std::uint16_t> failingKeys_;
};

/// Built-in layouts of the simulated catalogue.
///
/// US (ANSI): every key of the typing block, code 10 "§"/"±", code 50 "`"/"~"; option gives the
/// usual extended characters, with dead keys on option+e (acute "´"), option+u (diaeresis "¨"),
/// option+i (circumflex "ˆ"), option+n (tilde "˜") and option+` (grave "`"); option+a "å",
/// option+s "ß", option+g "©". Control and format characters: option+code 10 gives U+0010 and
/// shift+option+code 10 gives U+200E. Caps lock gives capitals, caps lock with shift lower case.
SimKeyLayout makeUsLayout();
/// German (ISO): y and z exchanged, "ü" "ö" "ä" "ß", dead "^" on code 10 and dead "´" on code 24
/// (dead "`" with shift), option+l "@", option+5 "[", option+6 "]", option+7 "|", option+8 "{",
/// option+9 "}", option+n dead "~". Two characters: caps lock on the "ß" key gives "SS".
SimKeyLayout makeGermanLayout();
/// Dvorak (ANSI positions): the Dvorak letters and punctuation; it has no option layers of its
/// own, so option gives the same text as without it.
SimKeyLayout makeDvorakLayout();

}  // namespace dtm::sim
