/*
 * Builds the three built-in layouts from strings of 48 UTF-16 units, one string per layer and one
 * unit per key of `typingKeys`. The builders share one order: function keys, layer strings, dead
 * keys if there are any, then `deriveCapsLayers`. That order matters, because a dead key replaces
 * the plain accent its layer string put on the key, and the caps lock layers are copied from
 * whatever the other layers hold by then.
 */
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/sim/sim_key_layout.h"

namespace dtm::sim {
namespace {

namespace mod = modifier_state;

/// The 48 keys of the typing block whose caption comes from the layout, in the order of the
/// layer strings below.
constexpr std::array<std::uint16_t, 48> typingKeys = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
    24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 50};

/// Keys whose text is the same on every layout and layer: Return, Tab, Space, Delete, Escape,
/// keypad Enter and the arrows.
void addFunctionKeys(SimKeyLayout& layout) {
    constexpr std::array<std::pair<std::uint16_t, char16_t>, 10> keys{{{36, u'\r'},
                                                                       {48, u'\t'},
                                                                       {49, u' '},
                                                                       {51, u'\b'},
                                                                       {53, 0x1B},
                                                                       {76, 0x03},
                                                                       {123, 0x1C},
                                                                       {124, 0x1D},
                                                                       {125, 0x1F},
                                                                       {126, 0x1E}}};
    // Only the base layer is set; `SimKeyLayout::output` falls back to it, so shift or option with
    // Return still gives Return.
    for (const auto& [code, unit] : keys)
        layout.setText(code, 0, std::u16string(1, unit));
}

/// A dead key from its spacing text and a string of (base, composed) pairs.
DeadKey deadKey(std::u16string spacing, std::u16string_view pairs) {
    DeadKey key{std::move(spacing), {}};
    // Units are read in twos, so "aáeé" gives a -> á and e -> é, and an odd unit at the end is
    // ignored. Each character has to be a single unit: a letter with a separate combining accent
    // would shift the pairs after it.
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        key.compositions.emplace(pairs[i], std::u16string(1, pairs[i + 1]));
    }
    return key;
}

// Capitals need pairs of their own, as compositions are looked up by the exact character.
constexpr std::u16string_view acutePairs = u"aáeéiíoóuúyýAÁEÉIÍOÓUÚYÝ";
constexpr std::u16string_view gravePairs = u"aàeèiìoòuùAÀEÈIÌOÒUÙ";
constexpr std::u16string_view circumflexPairs = u"aâeêiîoôuûAÂEÊIÎOÔUÛ";
constexpr std::u16string_view diaeresisPairs = u"aäeëiïoöuüyÿAÄEËIÏOÖUÜYŸ";
constexpr std::u16string_view tildePairs = u"aãnñoõAÃNÑOÕ";

}  // namespace

SimKeyLayout makeUsLayout() {
    SimKeyLayout layout;
    addFunctionKeys(layout);
    // The pieces follow `typingKeys`: 36 units for codes 0 to 35, 11 for codes 37 to 47 and one
    // for code 50. A missing unit would move the later captions to the wrong keys.
    layout.setLayer(0, typingKeys,
                    u"asdfhgzxcv§bqweryt123465=97-80]ou[ip"
                    u"lj'k;\\,/nm."
                    u"`");
    layout.setLayer(mod::shift, typingKeys,
                    u"ASDFHGZXCV±BQWERYT!@#$^%+(&_*)}OU{IP"
                    u"LJ\"K:|<?NM>"
                    u"~");
    layout.setLayer(mod::option, typingKeys,
                    u"åß∂ƒ˙©Ω≈ç√\u0010∫œ∑´®¥†¡™£¢§∞≠ª¶–•º‘ø¨“ˆπ"
                    u"¬∆æ˚…«≤÷˜µ≥"
                    u"`");
    // The accents on this layer stay plain text; the dead keys below go on the layer of option
    // alone.
    layout.setLayer(mod::shift | mod::option, typingKeys,
                    u"ÅÍÎÏÓ˝¸˛Ç◊\u200EıŒ„´‰Áˇ⁄€‹›ﬂﬁ±·‡—°‚’Ø¨”ˆ∏"
                    u"ÒÔÆ\uF8FFÚ»¯¿˜Â˘"
                    u"`");
    // Replaces the plain "´" from the layer string. Caps lock with option becomes dead as well,
    // since `deriveCapsLayers` copies the entry with its dead-key number.
    layout.setDeadKey(14, mod::option, layout.addDeadKey(deadKey(u"´", acutePairs)));
    layout.setDeadKey(32, mod::option, layout.addDeadKey(deadKey(u"¨", diaeresisPairs)));
    layout.setDeadKey(34, mod::option, layout.addDeadKey(deadKey(u"ˆ", circumflexPairs)));
    layout.setDeadKey(45, mod::option, layout.addDeadKey(deadKey(u"˜", tildePairs)));
    layout.setDeadKey(50, mod::option, layout.addDeadKey(deadKey(u"`", gravePairs)));
    layout.deriveCapsLayers();
    return layout;
}

SimKeyLayout makeGermanLayout() {
    SimKeyLayout layout;
    addFunctionKeys(layout);
    layout.setLayer(0, typingKeys,
                    u"asdfhgyxcv^bqwerzt123465´97ß80+ouüip"
                    u"ljäkö#,-nm."
                    u"<");
    layout.setLayer(mod::shift, typingKeys,
                    u"ASDFHGYXCV°BQWERZT!\"§$&%`)/?(=*OUÜIP"
                    u"LJÄKÖ';_NM:"
                    u">");
    layout.setLayer(mod::option, typingKeys,
                    u"å‚∂ƒª©¥≈ç√„∫«∑€®Ω†¡“¶¢][\u0027}|¿{≠±ø¨•⁄π"
                    u"@ºæ∆œ‘∞–~µ…"
                    u"≤");
    layout.setLayer(mod::shift | mod::option, typingKeys,
                    u"ÅÍ™ÏÓÌ‡ÙÇ◊“‹»„‰¸˝ˇ¬”#£ﬂﬁ˘˛\\˙·¯≈ØÁ°Û∏"
                    u"ÒÈÆË’Œ‚—ÑÂ÷"
                    u"≥");
    // The pair strings are shared with the US layout; only the spacing text differs, "^" here and
    // "ˆ" there.
    layout.setDeadKey(10, 0, layout.addDeadKey(deadKey(u"^", circumflexPairs)));
    const std::uint32_t acute = layout.addDeadKey(deadKey(u"´", acutePairs));
    layout.setDeadKey(24, 0, acute);
    layout.setDeadKey(24, mod::shift, layout.addDeadKey(deadKey(u"`", gravePairs)));
    layout.setDeadKey(32, mod::option, layout.addDeadKey(deadKey(u"¨", diaeresisPairs)));
    layout.setDeadKey(45, mod::option, layout.addDeadKey(deadKey(u"~", tildePairs)));
    // Caps lock on the sharp s gives its capital spelling, two letters.
    layout.setText(27, mod::capsLock, u"SS");
    // The "SS" already set is kept; otherwise this key would get "ß", which does not count as a
    // letter with a capital. Caps with shift is still derived and gives "?".
    layout.deriveCapsLayers();
    return layout;
}

SimKeyLayout makeDvorakLayout() {
    SimKeyLayout layout;
    addFunctionKeys(layout);
    layout.setLayer(0, typingKeys,
                    u"aoeudi;qjk§x',.pfy123465]97[80=rg/cl"
                    u"nh-ts\\wzbmv"
                    u"`");
    layout.setLayer(mod::shift, typingKeys,
                    u"AOEUDI:QJK±X\"<>PFY!@#$^%}(&{*)+RG?CL"
                    u"NH_TS|WZBMV"
                    u"~");
    // The option layers stay empty here: shift with option on code 0 goes from layer 5 to layer 1
    // in `output` and gives "A".
    layout.deriveCapsLayers();
    return layout;
}

}  // namespace dtm::sim
