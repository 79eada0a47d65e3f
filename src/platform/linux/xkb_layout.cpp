/*
 * Turns source identifiers into compiled keymaps, and key presses into text, through xkbcommon. A
 * parsed name goes to compileKeymap, and a KeyTranslator keeps the resulting keymap. Its
 * constructor works out the modifier masks once; translate then asks stateFor for a state with the
 * wanted modifiers and queries the key there. Those states are set up when created and only read
 * afterwards, so one translation leaves nothing behind for the next.
 */
#include "platform/linux/xkb_layout.h"

#include <glib.h>

#include <cctype>

#include "platform/linux/dead_keys.h"
#include "platform/linux/x_keycodes.h"
#include "platform/unicode.h"

namespace dtm::linux_backend {
namespace {

constexpr int translationFailed = -50;
constexpr std::uint32_t shiftBit = 2;
constexpr std::uint32_t capsBit = 4;
constexpr std::uint32_t optionBit = 8;

// Refuses empty text and parentheses, so a name part can neither vanish nor contain another
// variant.
bool isNamePart(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        // A plain char may be negative, and std::isalnum is undefined for negative values other
        // than EOF.
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '_' && c != '-' && c != '+' && c != '.') return false;
    }
    return true;
}

// Turns a modifier's index into its bit: index 7 gives 1 << 7 = 128. A modifier the keymap lacks
// gives 0, which changes nothing when combined with other masks.
xkb_mod_mask_t maskOf(xkb_keymap* keymap, const char* name) {
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    return index == XKB_MOD_INVALID ? 0 : (xkb_mod_mask_t{1} << index);
}

// The real modifiers that the third-level key sets: found by pressing it in a scratch state, so
// keymaps that put LevelThree on another modifier than Mod5 work too.
xkb_mod_mask_t findLevelThreeMask(xkb_keymap* keymap, xkb_layout_index_t layout) {
    xkb_state* state = xkb_state_new(keymap);
    if (!state) return maskOf(keymap, "Mod5");
    xkb_mod_mask_t mask = 0;
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap);
         key <= xkb_keymap_max_keycode(keymap) && mask == 0; ++key) {
        const xkb_keysym_t* syms = nullptr;
        // Level 0 is what the key gives without modifiers; keys with no symbol there are passed
        // over.
        if (xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &syms) < 1) continue;
        if (syms[0] != XKB_KEY_ISO_Level3_Shift) continue;
        // Selects the layout before the press, so the key acts as it does in that layout.
        xkb_state_update_mask(state, 0, 0, 0, 0, 0, layout);
        xkb_state_update_key(state, key, XKB_KEY_DOWN);
        // A key that sets no modifier leaves this at 0, and the search goes on to the next key.
        mask = xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED);
        xkb_state_update_key(state, key, XKB_KEY_UP);
    }
    xkb_state_unref(state);
    return mask != 0 ? mask : maskOf(keymap, "Mod5");
}

// Goes through UTF-8 because GLib converts from there. A scalar above 0xFFFF becomes two units:
// U+1F600 gives D83D DE00. Text that GLib rejects gives an empty string.
std::u16string utf16FromScalar(char32_t scalar) {
    std::string utf8;
    platform::appendUtf8(utf8, scalar);
    glong written = 0;
    gunichar2* units =
        g_utf8_to_utf16(utf8.data(), static_cast<glong>(utf8.size()), nullptr, &written, nullptr);
    std::u16string text;
    if (units) text.assign(reinterpret_cast<const char16_t*>(units), written);
    g_free(units);
    return text;
}

void quietLog(xkb_context*, xkb_log_level, const char*, va_list) {}

}  // namespace

// With the environment's names switched off, the XKB_DEFAULT variables cannot alter what
// compileKeymap builds from a name.
ContextPtr makeXkbContext() {
    // The include paths are added only once the quiet log is in place: looking them up logs
    // (at the level the environment may ask for) and would otherwise reach standard error.
    xkb_context* context = xkb_context_new(static_cast<xkb_context_flags>(
        XKB_CONTEXT_NO_ENVIRONMENT_NAMES | XKB_CONTEXT_NO_DEFAULT_INCLUDES));
    if (!context) return nullptr;
    xkb_context_set_log_fn(context, quietLog);
    xkb_context_include_path_append_default(context);
    return ContextPtr(context, xkb_context_unref);
}

KeymapPtr adoptKeymap(xkb_keymap* keymap) {
    if (!keymap) return nullptr;
    return KeymapPtr(keymap, xkb_keymap_unref);
}

std::optional<SourceName> parseSourceID(std::string_view id) {
    const auto open = id.find('(');
    if (open == std::string_view::npos) {
        if (!isNamePart(id)) return std::nullopt;
        return SourceName{std::string(id), ""};
    }
    // The text holds at least the parenthesis just found, so back() is valid here. "us(intl" is
    // refused.
    if (id.back() != ')') return std::nullopt;
    const auto layout = id.substr(0, open);
    // For "de(nodeadkeys)" the size is 14 and the parenthesis is at 2, so this takes 14 - 2 - 2 =
    // 10 characters from position 3. "de()" gives an empty variant, which the next check refuses.
    const auto variant = id.substr(open + 1, id.size() - open - 2);
    if (!isNamePart(layout) || !isNamePart(variant)) return std::nullopt;
    return SourceName{std::string(layout), std::string(variant)};
}

// The reverse of parseSourceID. The result is also the key of the registry's descriptions and of
// the compiled layouts, so its form must stay the same for all of them.
std::string formatSourceID(const SourceName& name) {
    if (name.variant.empty()) return name.layout;
    return name.layout + "(" + name.variant + ")";
}

KeymapPtr compileKeymap(xkb_context* context, const SourceName& name) {
    if (!context) return nullptr;
    // The pointers are borrowed from the name, which outlives the call. A null variant asks for
    // the plain layout.
    const xkb_rule_names names{"evdev", "pc105", name.layout.c_str(),
                               name.variant.empty() ? nullptr : name.variant.c_str(), nullptr};
    auto keymap =
        adoptKeymap(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) return nullptr;
    // xkbcommon falls back to the default layout for a name it does not know; only an exact
    // match counts.
    if (xkb_keymap_num_layouts(keymap.get()) != 1) return nullptr;
    return keymap;
}

KeyTranslator::KeyTranslator(KeymapPtr keymap, xkb_layout_index_t layout)
    : keymap_(std::move(keymap)), layout_(layout) {
    // Without a keymap the masks stay 0, and translate and producesSymbol check for it before they
    // use xkbcommon.
    if (!keymap_) return;
    shiftMask_ = maskOf(keymap_.get(), XKB_MOD_NAME_SHIFT);
    capsMask_ = maskOf(keymap_.get(), XKB_MOD_NAME_CAPS);
    levelThreeMask_ = findLevelThreeMask(keymap_.get(), layout_);
}

// The returned state belongs to the map and must not be released by the caller. translate reduces
// its argument to three bits first, so at most eight states are ever made.
xkb_state* KeyTranslator::stateFor(std::uint32_t modifierState) {
    auto found = states_.find(modifierState);
    if (found != states_.end()) return found->second.get();
    xkb_state* raw = xkb_state_new(keymap_.get());
    if (!raw) return nullptr;
    std::shared_ptr<xkb_state> state(raw, xkb_state_unref);
    xkb_mod_mask_t depressed = 0, locked = 0;
    // Shift and option count as held keys, while caps lock goes into the locked modifiers, as it
    // stays on after its key is released.
    if (modifierState & shiftBit) depressed |= shiftMask_;
    if (modifierState & optionBit) depressed |= levelThreeMask_;
    if (modifierState & capsBit) locked |= capsMask_;
    xkb_state_update_mask(raw, depressed, 0, locked, 0, 0, layout_);
    states_.emplace(modifierState, state);
    return raw;
}

KeyTranslation KeyTranslator::translate(std::uint16_t virtualCode, std::uint32_t modifierState,
                                        bool isoKeyboard, bool suppressDeadKeys) {
    KeyTranslation result;
    // Set to failure in advance, so the early returns below need not set it.
    result.status = translationFailed;
    if (!keymap_) return result;
    // Accepts the modifiers in the second byte as well: 0x0A00 becomes 0x0A, which is shift (2)
    // plus option (8).
    if (modifierState > 0xFF) modifierState >>= 8;
    // Bits that have no effect here are dropped; otherwise they would create further identical
    // states.
    modifierState &= shiftBit | capsBit | optionBit;
    const auto xKey = xKeycodeForVirtual(virtualCode, isoKeyboard);
    if (!xKey || !xkb_keycode_is_legal_ext(*xKey) ||
        xkb_keymap_num_layouts_for_key(keymap_.get(), *xKey) == 0) {
        return result;
    }
    xkb_state* state = stateFor(modifierState);
    if (!state) return result;
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, *xKey);
    if (sym == XKB_KEY_NoSymbol) return result;
    // A key with a symbol succeeds even when it has no character, such as a shift key: the status
    // is 0 and the text is empty.
    result.status = 0;
    // Dead keys must be caught before the character lookup, since their symbols have no character
    // of their own and would end as empty text.
    if (const auto spacing = spacingCharacterForDeadKey(sym)) {
        if (suppressDeadKeys) {
            result.text = utf16FromScalar(*spacing);
        } else {
            result.startsDeadKeySequence = true;
        }
        return result;
    }
    const std::uint32_t scalar = xkb_state_key_get_utf32(state, *xKey);
    if (scalar != 0) result.text = utf16FromScalar(scalar);
    return result;
}

// Looks at the first level only, so no state is needed. A dead key counts as producing a symbol.
bool KeyTranslator::producesSymbol(std::uint32_t xKeycode) const {
    if (!keymap_ || !xkb_keycode_is_legal_ext(xKeycode)) return false;
    const xkb_keysym_t* syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(keymap_.get(), xKeycode, layout_, 0, &syms) > 0 &&
           syms[0] != XKB_KEY_NoSymbol;
}

}  // namespace dtm::linux_backend
