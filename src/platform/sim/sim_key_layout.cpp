/*
 * Turns a key code and modifier state into text through a table of eight layers per key, with dead
 * keys kept in a numbered list beside it. The setters fill the table, and `deriveCapsLayers`
 * completes the caps lock layers from what is there by then, so it belongs after them. `translate`
 * reads the table through `output` and leaves the layout unchanged: a sequence in progress lives
 * in the caller's `deadKeyState`, which has to be carried from one key press to the next.
 */
#include "platform/sim/sim_key_layout.h"

#include <algorithm>

namespace dtm::sim {
namespace {

constexpr std::size_t shiftLayer = 1;
constexpr std::size_t capsLayer = 2;
constexpr std::size_t optionLayer = 4;

/// Whether a unit is a lower-case letter that caps lock turns into a capital: a-z and the
/// Latin-1 lower-case letters (U+00E0-U+00FE without U+00F7).
bool isLowerCaseLetter(char16_t unit) {
    // The sharp s (U+00DF) lies just below the range, so caps lock leaves it alone unless a layout
    // sets that layer itself.
    return (unit >= u'a' && unit <= u'z') || (unit >= 0x00E0 && unit <= 0x00FE && unit != 0x00F7);
}

/// Writes `text` into the buffer; a text longer than the buffer is cut and reported.
int writeText(std::u16string_view text, std::span<char16_t> buffer, std::size_t& length) {
    const std::size_t count = std::min(text.size(), buffer.size());
    std::copy_n(text.begin(), count, buffer.begin());
    length = count;
    return count == text.size() ? translate_status::ok : translate_status::bufferTooSmall;
}

}  // namespace

std::size_t SimKeyLayout::layerOf(std::uint32_t modifierState) {
    std::size_t layer = 0;
    if (modifierState & modifier_state::shift) layer |= shiftLayer;
    if (modifierState & modifier_state::capsLock) layer |= capsLayer;
    if (modifierState & modifier_state::option) layer |= optionLayer;
    return layer;
}

void SimKeyLayout::setText(std::uint16_t code, std::uint32_t modifierState, std::u16string text) {
    keys_[code][layerOf(modifierState)] = KeyOutput{std::move(text), 0};
}

void SimKeyLayout::setDeadKey(std::uint16_t code, std::uint32_t modifierState,
                              std::uint32_t deadKey) {
    // The spacing text is copied into the entry, so the dead key has to be added first. An unknown
    // number leaves empty text, and `translate` then treats the key as plain.
    const DeadKey* dead = this->deadKey(deadKey);
    keys_[code][layerOf(modifierState)] = KeyOutput{dead ? dead->spacing : u"", deadKey};
}

std::uint32_t SimKeyLayout::addDeadKey(DeadKey deadKey) {
    deadKeys_.push_back(std::move(deadKey));
    // Numbers start at 1 because 0 stands for no dead key, both in `KeyOutput` and in the dead-key
    // state.
    return static_cast<std::uint32_t>(deadKeys_.size());
}

void SimKeyLayout::setLayer(std::uint32_t modifierState, std::span<const std::uint16_t> codes,
                            std::u16string_view text) {
    const std::size_t count = std::min(codes.size(), text.size());
    for (std::size_t i = 0; i < count; ++i)
        setText(codes[i], modifierState, std::u16string(1, text[i]));
}

void SimKeyLayout::deriveCapsLayers() {
    for (auto& [code, layers] : keys_) {
        for (std::size_t layer = 0; layer < layers.size(); ++layer) {
            if (!(layer & capsLayer) || layers[layer]) continue;
            const auto& plain = layers[layer & ~capsLayer];
            // Flipping the shift bit finds the partner layer: for caps with shift (3), `plain` is
            // layer 1 and this is layer 0. With a/A, layer 2 becomes "A" and layer 3 "a"; with
            // 1/!, they become "1" and "!".
            const auto& shiftedOther = layers[(layer & ~capsLayer) ^ shiftLayer];
            if (!plain) continue;
            const auto& base = (layer & shiftLayer) ? shiftedOther : plain;
            const auto& shifted = (layer & shiftLayer) ? plain : shiftedOther;
            // Caps lock acts on letters of the non-option layers only: a letter takes its
            // other case, everything else stays as without caps lock.
            const bool letter = !(layer & optionLayer) && base && shifted && !base->deadKey &&
                                base->text.size() == 1 && isLowerCaseLetter(base->text[0]);
            if (letter) {
                layers[layer] = (layer & shiftLayer) ? base : shifted;
            } else {
                layers[layer] = plain;
            }
        }
    }
}

void SimKeyLayout::failKey(std::uint16_t code, bool fail) {
    if (fail) {
        failingKeys_.insert(code);
    } else {
        failingKeys_.erase(code);
    }
}

std::optional<KeyOutput> SimKeyLayout::output(std::uint16_t code,
                                              std::uint32_t modifierState) const {
    auto it = keys_.find(code);
    if (it == keys_.end()) return std::nullopt;
    const auto& layers = it->second;
    const std::size_t layer = layerOf(modifierState);
    // A layer the layout leaves out falls back to the same layer without caps lock, then
    // without option, then the base layer.
    for (std::size_t candidate : {layer, layer & ~capsLayer, layer & shiftLayer, std::size_t{0}}) {
        // For caps, shift and option together (7) this tries 7, 5, 1 and 0.
        if (layers[candidate]) return layers[candidate];
    }
    // The key exists but has nothing on the layers tried; `translate` reports this as ok with no
    // text, unlike a key missing from the layout.
    return KeyOutput{};
}

const DeadKey* SimKeyLayout::deadKey(std::uint32_t number) const {
    if (number == 0 || number > deadKeys_.size()) return nullptr;
    return &deadKeys_[number - 1];
}

int SimKeyLayout::translate(std::uint16_t code, platform::KeyAction action,
                            std::uint32_t modifierState, std::uint32_t options,
                            std::uint32_t& deadKeyState, std::span<char16_t> buffer,
                            std::size_t& length) const {
    length = 0;
    if (failingKeys_.contains(code)) return translate_status::invalidKey;
    const auto key = output(code, modifierState);
    if (!key) return translate_status::invalidKey;
    // Releases return before the dead-key state is touched, so letting go of the dead key does not
    // end its sequence.
    if (action == platform::KeyAction::up) return translate_status::ok;

    const DeadKey* pending = deadKey(deadKeyState);
    const DeadKey* dead = deadKey(key->deadKey);
    const bool startsSequence =
        dead != nullptr && (options & platform::keyTranslateNoDeadKeysMask) == 0;

    std::u16string text;
    if (pending != nullptr) {
        deadKeyState = 0;
        if (dead == nullptr && key->text.size() == 1) {
            if (auto it = pending->compositions.find(key->text[0]);
                it != pending->compositions.end()) {
                return writeText(it->second, buffer, length);
            }
            if (key->text[0] == u' ') return writeText(pending->spacing, buffer, length);
        }
        text = pending->spacing;
    }
    if (startsSequence) {
        // A dead key after a dead key writes the first one's spacing text and leaves the second
        // pending.
        deadKeyState = key->deadKey;
        return writeText(text, buffer, length);
    }
    // Acute then x has no composition and gives "´x"; with room for one unit, only "´" is written
    // and the status is `bufferTooSmall`.
    text += dead != nullptr ? dead->spacing : key->text;
    return writeText(text, buffer, length);
}

}  // namespace dtm::sim
