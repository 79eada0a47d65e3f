/*
 * Wraps an XKB layout in an opaque source that carries its identifier, its name and a shared
 * KeyTranslator, so a caller can go from source to layout data to translated text. A lookup tries
 * the live keymap first and the registry second, and both paths keep their translators in maps so
 * that later requests reuse them. Methods that are handed a source or a layout cast it back to the
 * private body type and give an empty result or an error when that fails. The maps are filled
 * during lookups without a lock, so calls must not overlap.
 */
#include "platform/linux/xkb_keyboard_services.h"

#include "platform/linux/live_keyboard.h"

namespace dtm::linux_backend {
namespace {

constexpr std::uint32_t ansiLayoutType = 0x414E5349;  // "ANSI"
// The first letter sits in the highest byte: 0x4A 'J', 0x49 'I', 0x53 'S', then 0x20, a space that
// fills the name up to four bytes.
constexpr std::uint32_t jisLayoutType = 0x4A495320;   // "JIS "
// Kept apart from the -50 of a failed translation: the key did produce text, but more UTF-16 units
// than the caller's buffer holds.
constexpr int bufferTooSmall = -25;

// The fields are const, so a source already handed out keeps its identifier and name even after
// the live keymap has changed. The shared translator keeps its keymap alive for as long as the
// source exists.
class XkbInputSource final : public platform::InputSourceBody {
  public:
    XkbInputSource(std::string id, std::string name, std::shared_ptr<KeyTranslator> translator)
        : id(std::move(id)), name(std::move(name)), translator(std::move(translator)) {}
    const std::string id;
    const std::string name;
    const std::shared_ptr<KeyTranslator> translator;
};

// Owns a share of the translator, so layout data stays usable after the source it came from is
// gone.
class XkbKeyLayout final : public platform::KeyLayoutBody {
  public:
    explicit XkbKeyLayout(std::shared_ptr<KeyTranslator> translator)
        : translator(std::move(translator)) {}
    const std::shared_ptr<KeyTranslator> translator;
};

}  // namespace

XkbKeyboardServices::XkbKeyboardServices(LiveKeyboard& live)
    : live_(live), context_(makeXkbContext()) {}

// An empty result means that no name was found, and localizedName reports it as absent. An empty
// identifier does not parse, so it never causes the registry to be read.
std::string XkbKeyboardServices::nameFor(const std::string& id, const KeymapPtr& keymap,
                                         xkb_layout_index_t layout) {
    // A keymap names its layouts with the registry's descriptions; the registry (large to read)
    // is consulted only when the keymap has no name.
    if (keymap) {
        const char* name = xkb_keymap_layout_get_name(keymap.get(), layout);
        if (name && *name) return name;
    }
    if (const auto name = parseSourceID(id)) {
        if (auto description = registry_.description(*name)) return *description;
    }
    return "";
}

platform::InputSource XkbKeyboardServices::liveSource(xkb_layout_index_t layout) {
    const KeymapPtr keymap = live_.keymap();
    if (!keymap || layout >= xkb_keymap_num_layouts(keymap.get())) return {};
    // The translators hold the keymap they were made from. Without this reset, a layout index
    // would go on translating with the previous keymap after a change.
    if (liveGeneration_ != live_.generation()) {
        liveTranslators_.clear();
        liveGeneration_ = live_.generation();
    }
    // The lookup inserts an empty slot for a new index, and the next line fills it through the
    // reference.
    auto& translator = liveTranslators_[layout];
    if (!translator) translator = std::make_shared<KeyTranslator>(keymap, layout);
    const auto& ids = live_.layoutIDs();
    // The identifiers may be fewer than the layouts of the keymap. A layout beyond them still
    // works but has an empty identifier, which inputSourceID reports as absent.
    const std::string id = layout < ids.size() ? ids[layout] : "";
    return platform::InputSource(
        std::make_shared<XkbInputSource>(id, nameFor(id, keymap, layout), translator));
}

platform::InputSource XkbKeyboardServices::registrySource(const SourceName& name) {
    const std::string id = formatSourceID(name);
    auto description = registry_.description(name);
    // Asking the registry first turns away unknown names before the costlier compilation.
    if (!description) return {};
    auto& translator = compiled_[id];
    if (!translator) {
        KeymapPtr keymap = compileKeymap(context_.get(), name);
        if (!keymap) {
            // The lookup above has already inserted an empty entry. Removing it keeps failed names
            // out of the map, and a later request compiles again.
            compiled_.erase(id);
            return {};
        }
        // compileKeymap only returns keymaps with exactly one layout, so its index is 0.
        translator = std::make_shared<KeyTranslator>(keymap, 0);
    }
    return platform::InputSource(std::make_shared<XkbInputSource>(id, *description, translator));
}

platform::InputSource XkbKeyboardServices::copyCurrentKeyboardInputSource() {
    return liveSource(live_.currentLayout());
}

platform::InputSource XkbKeyboardServices::copyCurrentKeyboardLayoutInputSource() {
    return copyCurrentKeyboardInputSource();
}

// Looks up one identifier, so the list has one entry or none; it is never nullopt, even when
// nothing matches.
std::optional<std::vector<platform::InputSource>> XkbKeyboardServices::createInputSourceList(
    std::string_view sourceID, bool includeAllInstalled) {
    std::vector<platform::InputSource> sources;
    const auto& ids = live_.layoutIDs();
    for (xkb_layout_index_t layout = 0; layout < ids.size(); ++layout) {
        if (ids[layout] == sourceID) {
            if (auto source = liveSource(layout)) sources.push_back(std::move(source));
            // The first match ends the search even if liveSource gave nothing, so an enabled
            // layout is not replaced by its registry counterpart.
            return sources;
        }
    }
    if (!includeAllInstalled) return sources;
    if (const auto name = parseSourceID(sourceID)) {
        if (auto source = registrySource(*name)) sources.push_back(std::move(source));
    }
    return sources;
}

std::optional<std::string> XkbKeyboardServices::inputSourceID(const platform::InputSource& source) {
    const auto* own = source.as<XkbInputSource>();
    if (!own || own->id.empty()) return std::nullopt;
    return own->id;
}

std::optional<std::string> XkbKeyboardServices::localizedName(const platform::InputSource& source) {
    const auto* own = source.as<XkbInputSource>();
    if (!own || own->name.empty()) return std::nullopt;
    return own->name;
}

platform::KeyLayoutData XkbKeyboardServices::unicodeKeyLayoutData(
    const platform::InputSource& source) {
    const auto* own = source.as<XkbInputSource>();
    if (!own || !own->translator) return {};
    return platform::KeyLayoutData(std::make_shared<XkbKeyLayout>(own->translator));
}

// XKB has no layout bytes to hand out, so a translator with a keymap counts as having them.
bool XkbKeyboardServices::hasLayoutBytes(const platform::KeyLayoutData& layout) {
    const auto* own = layout.as<XkbKeyLayout>();
    return own && own->translator && own->translator->keymap();
}

// Failures come back as a non-zero status with a length of 0. The key action is ignored, and the
// keyboard type matters only as ISO or not, so JIS and ANSI keyboards translate alike.
int XkbKeyboardServices::keyTranslate(const platform::KeyLayoutData& layout, std::uint16_t keyCode,
                                      platform::KeyAction, std::uint32_t modifierKeyState,
                                      std::uint32_t keyboardType, std::uint32_t options,
                                      std::uint32_t& deadKeyState, std::span<char16_t> buffer,
                                      std::size_t& length) {
    length = 0;
    const auto* own = layout.as<XkbKeyLayout>();
    if (!own || !own->translator) return -50;
    const bool iso = layoutType(static_cast<std::uint8_t>(keyboardType)) == platform::isoLayoutType;
    const bool suppressDeadKeys = (options & platform::keyTranslateNoDeadKeysMask) != 0;
    const KeyTranslation translation =
        own->translator->translate(keyCode, modifierKeyState, iso, suppressDeadKeys);
    if (translation.status != 0) return translation.status;
    if (translation.startsDeadKeySequence) {
        // Any non-zero value tells the caller that a dead key is pending. The call succeeds with a
        // length of 0.
        deadKeyState = 1;
        return 0;
    }
    deadKeyState = 0;
    // Checked before copying, so the buffer is never partly written. A character outside the basic
    // plane takes two units and is refused by a buffer of one.
    if (translation.text.size() > buffer.size()) return bufferTooSmall;
    std::copy(translation.text.begin(), translation.text.end(), buffer.begin());
    length = translation.text.size();
    return 0;
}

std::uint32_t XkbKeyboardServices::layoutType(std::uint8_t keyboardType) {
    switch (keyboardType) {
        case keyboard_type::iso:
            return platform::isoLayoutType;
        case keyboard_type::jis:
            return jisLayoutType;
        // Unknown keyboard types count as ANSI.
        default:
            return ansiLayoutType;
    }
}

std::uint8_t XkbKeyboardServices::currentKeyboardType() {
    return live_.keyboardType();
}

}  // namespace dtm::linux_backend
