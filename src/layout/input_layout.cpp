#include "layout/input_layout.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/events.h"
#include "platform/unicode.h"

namespace dtm {
namespace {

/// Room for one key's text, in UTF-16 units.
constexpr std::size_t translationCapacity = 16;

constexpr std::uint64_t shiftFlag = platform::event_flag::shift;
constexpr std::uint64_t capsLockFlag = platform::event_flag::capsLock;
constexpr std::uint64_t optionFlag = platform::event_flag::option;

/// Whether any scalar of the text is a control or format character. Lone surrogates are neither.
bool containsControlOrFormat(std::u16string_view text) {
    return platform::anyScalar(text, platform::isControlOrFormat);
}

/// The caption of one key, or absent when the translation fails.
std::optional<std::string> translateKey(platform::KeyboardServices& keyboard,
                                        const platform::KeyLayoutData& layout, std::uint16_t code,
                                        std::uint32_t modifierState, std::uint8_t keyboardType) {
    std::array<char16_t, translationCapacity> buffer{};
    std::uint32_t deadKeyState = 0;
    std::size_t length = 0;
    const int status = keyboard.keyTranslate(
        layout, code, platform::KeyAction::display, modifierState, keyboardType,
        platform::keyTranslateNoDeadKeysMask, deadKeyState, buffer, length);
    if (status != 0) return std::nullopt;
    const std::u16string_view text(buffer.data(), std::min(length, buffer.size()));
    if (containsControlOrFormat(text)) return std::string();
    return platform::utf8FromUtf16(text);
}

std::string stringProperty(const std::optional<std::string>& value) {
    return value ? platform::validUtf8(*value) : std::string();
}

}  // namespace

std::uint32_t translationModifierState(std::uint64_t flags) {
    std::uint32_t state = 0;
    if ((flags & shiftFlag) != 0) state |= 2;
    if ((flags & capsLockFlag) != 0) state |= 4;
    if ((flags & optionFlag) != 0) state |= 8;
    return state;
}

Message inputLayout(platform::KeyboardServices& keyboard, KeyboardType& keyboardType,
                    std::uint64_t flags, const platform::InputSource& selectedSource) {
    const platform::InputSource source =
        selectedSource ? selectedSource : keyboard.copyCurrentKeyboardInputSource();

    platform::InputSource layoutSource;
    platform::KeyLayoutData layoutData;
    if (source) {
        layoutData = keyboard.unicodeKeyLayoutData(source);
        if (layoutData) {
            layoutSource = source;
        } else {
            layoutSource = keyboard.copyCurrentKeyboardLayoutInputSource();
            if (layoutSource) layoutData = keyboard.unicodeKeyLayoutData(layoutSource);
        }
    }
    const bool translatable = layoutData && keyboard.hasLayoutBytes(layoutData);

    // Built in ascending key order, each entry placed at the end: no search per insertion.
    Message labels = Message::object();
    auto& entries = labels.get_ref<Message::object_t&>();
    bool available = false;
    const std::uint32_t modifierState = translatable ? translationModifierState(flags) : 0;
    const std::uint8_t type = translatable ? keyboardType.value() : 0;
    const bool iso = translatable && keyboardType.isISOKeyboard();
    for (const LabelSlot& slot : labelSlots(iso)) {
        if (slot.fixed) {
            entries.emplace_hint(entries.end(), slot.identifier, *slot.fixed);
            continue;
        }
        if (!translatable) continue;
        auto label = translateKey(keyboard, layoutData, slot.code, modifierState, type);
        if (!label) continue;
        entries.emplace_hint(entries.end(), slot.identifier, std::move(*label));
        available = true;
    }

    Message layout = Message::object();
    layout["id"] = source ? stringProperty(keyboard.inputSourceID(source)) : std::string();
    layout["name"] = source ? stringProperty(keyboard.localizedName(source)) : std::string();
    layout["layoutID"] =
        layoutSource ? stringProperty(keyboard.inputSourceID(layoutSource)) : std::string();
    layout["available"] = available;
    layout["labels"] = std::move(labels);
    return layout;
}

}  // namespace dtm
