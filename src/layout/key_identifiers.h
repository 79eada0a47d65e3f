#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/keyboard.h"

namespace dtm {

/// Key codes run from 0 to 126 in the identifier tables.
inline constexpr std::size_t keyCodeCount = 127;

/// Key identifiers indexed by virtual key code; an empty view means the code has none.
using KeyIDTable = std::array<std::string_view, keyCodeCount>;

/// The 66 codes with an identifier ("control" for both 59 and 62, the others distinct).
const KeyIDTable& baseKeyIDs();

/// A key whose caption does not depend on the input source.
struct FixedLabel {
    std::string_view identifier;
    std::string_view label;
};

/// The 17 fixed labels, in ascending identifier order.
std::span<const FixedLabel> fixedLabels();

/// The fixed label of an identifier; absent when its caption comes from the input source.
std::optional<std::string_view> fixedLabel(std::string_view identifier);

/// The identifier of a key code, with codes 10 and 50 exchanging their identifiers on an ISO
/// keyboard; absent for codes without one (Escape, function keys, keypad keys, ...).
std::optional<std::string_view> keyIdentifier(std::uint16_t code, bool isISOKeyboard);

/// One identifier of the layout object's labels: either a fixed label or the key code whose
/// translation gives its label.
struct LabelSlot {
    std::string_view identifier;
    std::optional<std::string_view> fixed;
    std::uint16_t code = 0;
};

/// Every identifier once (65 in all), in ascending identifier order, with the key code for the
/// given keyboard kind; the layout description builds its labels from it in order.
std::span<const LabelSlot> labelSlots(bool isISOKeyboard);

/// The hardware keyboard type of this process run: read from the platform on first use, then
/// changed only by the tap callback when a key event reports another type.
class KeyboardType {
  public:
    explicit KeyboardType(platform::KeyboardServices& keyboard) : keyboard_(keyboard) {}

    /// First use reads the platform's last-used keyboard type, once.
    std::uint8_t value();
    void set(std::uint8_t type) { value_ = type; }
    /// Whether the physical layout of the current type is ISO; asked afresh at every use.
    bool isISOKeyboard();

  private:
    platform::KeyboardServices& keyboard_;
    std::optional<std::uint8_t> value_;
};

}  // namespace dtm
