/*
 * Keeps an in-memory list of input sources and answers the keyboard service calls from it. A
 * source handle leads to its spec, the spec to a shared key layout, and `keyTranslate` hands the
 * work to that layout. Layouts are shared, so a key changed through `layoutOf` also changes for
 * layout data that callers already hold. The current input source and the current keyboard layout
 * are separate settings.
 */
#include "platform/sim/sim_keyboard.h"

#include <algorithm>

namespace dtm::sim {
namespace {

const InputSourceSpec* specOf(const platform::InputSource& source) {
    const auto* body = source.as<SimInputSourceBody>();
    return body != nullptr ? &body->spec : nullptr;
}

}  // namespace

SimKeyboard::SimKeyboard() {
    current_ = addInputSource({std::string(catalogue::usID), std::string(catalogue::usName),
                               std::make_shared<SimKeyLayout>(makeUsLayout())});
    currentLayout_ = current_;
    addInputSource({std::string(catalogue::germanID), std::string(catalogue::germanName),
                    std::make_shared<SimKeyLayout>(makeGermanLayout())});
    // With a null layout, `unicodeKeyLayoutData` returns empty layout data for this source.
    addInputSource({std::string(catalogue::romajiID), std::string(catalogue::romajiName), nullptr});
    addInputSource({std::string(catalogue::dvorakID), std::string(catalogue::dvorakName),
                    std::make_shared<SimKeyLayout>(makeDvorakLayout()), false});
}

platform::InputSource SimKeyboard::copyCurrentKeyboardInputSource() {
    return current_;
}

platform::InputSource SimKeyboard::copyCurrentKeyboardLayoutInputSource() {
    return currentLayout_;
}

std::optional<std::vector<platform::InputSource>> SimKeyboard::createInputSourceList(
    std::string_view sourceID, bool includeAllInstalled) {
    // An absent list means the query failed; a query that matches nothing gives an empty list.
    if (sourceListsFail_) return std::nullopt;
    std::vector<platform::InputSource> result;
    for (const auto& source : sources_) {
        // A source without an identifier compares unequal to every string, so it is never listed.
        // Sources that share one are all listed, in the order of installation.
        if (source->spec.id != sourceID) continue;
        if (!source->spec.enabled && !includeAllInstalled) continue;
        result.emplace_back(source);
    }
    return result;
}

std::optional<std::string> SimKeyboard::inputSourceID(const platform::InputSource& source) {
    const auto* spec = specOf(source);
    // Absent both for a handle without a simulated source and for a source described without an
    // identifier.
    return spec != nullptr ? spec->id : std::nullopt;
}

std::optional<std::string> SimKeyboard::localizedName(const platform::InputSource& source) {
    const auto* spec = specOf(source);
    return spec != nullptr ? spec->localizedName : std::nullopt;
}

platform::KeyLayoutData SimKeyboard::unicodeKeyLayoutData(const platform::InputSource& source) {
    const auto* spec = specOf(source);
    if (spec == nullptr || !spec->layout) return {};
    // Each call wraps the same layout in a new body, whose `hasBytes` stays as it was at this
    // moment.
    return platform::KeyLayoutData(
        std::make_shared<SimKeyLayoutBody>(spec->layout, !spec->layoutWithoutBytes));
}

bool SimKeyboard::hasLayoutBytes(const platform::KeyLayoutData& layout) {
    const auto* body = layout.as<SimKeyLayoutBody>();
    return body != nullptr && body->hasBytes && body->layout;
}

int SimKeyboard::keyTranslate(const platform::KeyLayoutData& layout, std::uint16_t keyCode,
                              platform::KeyAction action, std::uint32_t modifierKeyState,
                              std::uint32_t /*keyboardType*/, std::uint32_t options,
                              std::uint32_t& deadKeyState, std::span<char16_t> buffer,
                              std::size_t& length) {
    // Counted before the checks, so calls that fail are included.
    ++translations_;
    length = 0;
    const auto* body = layout.as<SimKeyLayoutBody>();
    if (body == nullptr || !body->hasBytes || !body->layout) return translate_status::invalidKey;
    return body->layout->translate(keyCode, action, modifierKeyState, options, deadKeyState, buffer,
                                   length);
}

std::uint32_t SimKeyboard::layoutType(std::uint8_t keyboardType) {
    switch (keyboardType) {
        case 41:
        case 44:
        case 47:
            return keyboard_type::isoLayout;
        case 42:
            return keyboard_type::jisLayout;
        default:
            return keyboard_type::ansiLayout;
    }
}

platform::InputSource SimKeyboard::addInputSource(InputSourceSpec spec) {
    // The list and the returned handle share one body. Duplicate identifiers are accepted, and
    // `findInputSource` then returns the oldest.
    auto body = std::make_shared<SimInputSourceBody>(std::move(spec));
    sources_.push_back(body);
    return platform::InputSource(body);
}

platform::InputSource SimKeyboard::findInputSource(std::string_view id) const {
    for (const auto& source : sources_) {
        if (source->spec.id == id) return platform::InputSource(source);
    }
    return {};
}

std::shared_ptr<SimKeyLayout> SimKeyboard::layoutOf(std::string_view id) const {
    // The handle is a temporary, but the pointer stays valid because `sources_` also owns the
    // body.
    const auto* spec = specOf(findInputSource(id));
    return spec != nullptr ? spec->layout : nullptr;
}

void SimKeyboard::setEnabled(std::string_view id, bool enabled) {
    for (const auto& source : sources_) {
        // There is no early exit: every source with this identifier changes. Disabling the current
        // source leaves it current.
        if (source->spec.id == id) source->spec.enabled = enabled;
    }
}

void SimKeyboard::setCurrentInputSource(platform::InputSource source) {
    current_ = std::move(source);
}

void SimKeyboard::setCurrentInputSource(std::string_view id) {
    // The enabled flag is not looked at, so a disabled source such as Dvorak can become current;
    // `currentLayout_` keeps its value.
    current_ = findInputSource(id);
}

void SimKeyboard::setCurrentKeyboardLayout(platform::InputSource source) {
    currentLayout_ = std::move(source);
}

void SimKeyboard::setCurrentKeyboardLayout(std::string_view id) {
    currentLayout_ = findInputSource(id);
}

}  // namespace dtm::sim
