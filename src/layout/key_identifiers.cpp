#include "layout/key_identifiers.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace dtm {
namespace {

constexpr std::uint16_t isoExchangeA = 10;
constexpr std::uint16_t isoExchangeB = 50;

KeyIDTable buildBaseKeyIDs() {
    static constexpr std::pair<std::uint16_t, std::string_view> entries[] = {
        {0, "a"},
        {1, "s"},
        {2, "d"},
        {3, "f"},
        {4, "h"},
        {5, "g"},
        {6, "z"},
        {7, "x"},
        {8, "c"},
        {9, "v"},
        {10, "isoIntl"},
        {11, "b"},
        {12, "q"},
        {13, "w"},
        {14, "e"},
        {15, "r"},
        {16, "y"},
        {17, "t"},
        {18, "digit1"},
        {19, "digit2"},
        {20, "digit3"},
        {21, "digit4"},
        {22, "digit6"},
        {23, "digit5"},
        {24, "equal"},
        {25, "digit9"},
        {26, "digit7"},
        {27, "minus"},
        {28, "digit8"},
        {29, "digit0"},
        {30, "bracketRight"},
        {31, "o"},
        {32, "u"},
        {33, "bracketLeft"},
        {34, "i"},
        {35, "p"},
        {36, "enter"},
        {37, "l"},
        {38, "j"},
        {39, "quote"},
        {40, "k"},
        {41, "semicolon"},
        {42, "backslash"},
        {43, "comma"},
        {44, "slash"},
        {45, "n"},
        {46, "m"},
        {47, "period"},
        {48, "tab"},
        {49, "space"},
        {50, "backquote"},
        {51, "delete"},
        {54, "commandRight"},
        {55, "commandLeft"},
        {56, "shiftLeft"},
        {57, "caps"},
        {58, "optionLeft"},
        {59, "control"},
        {60, "shiftRight"},
        {61, "optionRight"},
        {62, "control"},
        {63, "fn"},
        {123, "arrowLeft"},
        {124, "arrowRight"},
        {125, "arrowDown"},
        {126, "arrowUp"},
    };
    KeyIDTable table{};
    for (const auto& [code, identifier] : entries)
        table[code] = identifier;
    return table;
}

KeyIDTable buildISOKeyIDs() {
    KeyIDTable table = baseKeyIDs();
    std::swap(table[isoExchangeA], table[isoExchangeB]);
    return table;
}

const KeyIDTable& isoKeyIDs() {
    static const KeyIDTable table = buildISOKeyIDs();
    return table;
}

const KeyIDTable& keyIDs(bool isISOKeyboard) {
    return isISOKeyboard ? isoKeyIDs() : baseKeyIDs();
}

std::vector<LabelSlot> buildLabelSlots(bool isISOKeyboard) {
    std::vector<LabelSlot> slots;
    const KeyIDTable& table = keyIDs(isISOKeyboard);
    for (std::size_t code = 0; code < table.size(); ++code) {
        const std::string_view identifier = table[code];
        if (identifier.empty()) continue;
        slots.push_back({identifier, fixedLabel(identifier), static_cast<std::uint16_t>(code)});
    }
    std::stable_sort(slots.begin(), slots.end(), [](const LabelSlot& a, const LabelSlot& b) {
        return a.identifier < b.identifier;
    });
    // "control" belongs to two codes; its label is fixed, so either slot serves.
    const auto duplicates = std::unique(
        slots.begin(), slots.end(),
        [](const LabelSlot& a, const LabelSlot& b) { return a.identifier == b.identifier; });
    slots.erase(duplicates, slots.end());
    return slots;
}

}  // namespace

const KeyIDTable& baseKeyIDs() {
    static const KeyIDTable table = buildBaseKeyIDs();
    return table;
}

std::span<const FixedLabel> fixedLabels() {
    // Ascending identifier order, so a lookup can search it by halves.
    static constexpr FixedLabel labels[] = {
        {"arrowDown", "\u25BE"},
        {"arrowLeft", "\u25C2"},
        {"arrowRight", "\u25B8"},
        {"arrowUp", "\u25B4"},
        {"caps", "caps lock"},
        {"commandLeft", "command"},
        {"commandRight", "command"},
        {"control", "control"},
        {"delete", "\u232B"},
        {"enter", "\u21B5"},
        {"fn", "fn"},
        {"optionLeft", "option"},
        {"optionRight", "option"},
        {"shiftLeft", "shift"},
        {"shiftRight", "shift"},
        {"space", ""},
        {"tab", "tab"},
    };
    return labels;
}

std::optional<std::string_view> fixedLabel(std::string_view identifier) {
    const auto labels = fixedLabels();
    const auto found = std::lower_bound(
        labels.begin(), labels.end(), identifier,
        [](const FixedLabel& entry, std::string_view key) { return entry.identifier < key; });
    if (found == labels.end() || found->identifier != identifier) return std::nullopt;
    return found->label;
}

std::optional<std::string_view> keyIdentifier(std::uint16_t code, bool isISOKeyboard) {
    if (code >= keyCodeCount) return std::nullopt;
    const std::string_view identifier = keyIDs(isISOKeyboard)[code];
    if (identifier.empty()) return std::nullopt;
    return identifier;
}

std::span<const LabelSlot> labelSlots(bool isISOKeyboard) {
    static const std::vector<LabelSlot> ansi = buildLabelSlots(false);
    static const std::vector<LabelSlot> iso = buildLabelSlots(true);
    return isISOKeyboard ? std::span<const LabelSlot>(iso) : std::span<const LabelSlot>(ansi);
}

std::uint8_t KeyboardType::value() {
    if (!value_) value_ = keyboard_.currentKeyboardType();
    return *value_;
}

bool KeyboardType::isISOKeyboard() {
    return keyboard_.layoutType(value()) == platform::isoLayoutType;
}

}  // namespace dtm
