/*
 * Checks the simulator's key translation, keyboard types and input sources. A helper finds a
 * source by its ID, takes its layout data and translates one key, with the dead key state passed
 * in by value and returned in the result, so that a test can chain two presses. Tables of keys and
 * modifiers run through the layers of several layouts, and separate tests cover dead key
 * composition and failures. The last tests cover the layout type of each keyboard type and how
 * sources are listed, queried and made current.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"
#include "platform/unicode.h"

namespace dtm::sim {
namespace {

namespace mod = modifier_state;
using platform::KeyAction;
using platform::keyTranslateNoDeadKeysMask;

// Outcome of one key press. `deadKeyState` starts as the state passed in and ends as whatever the
// translation left there, so it can feed the next press.
struct Translation {
    int status = 0;
    std::string text;  // UTF-8
    std::uint32_t deadKeyState = 0;
};

// `room` limits how many UTF-16 units may be written and must not exceed 16, because the span is
// built over the fixed buffer without a check. The text is taken from the units counted in
// `length` whatever the status, so partial output of a failed call stays visible.
Translation translate(SimPlatform& sim, std::string_view sourceID, std::uint16_t code,
                      std::uint32_t modifiers, std::uint32_t options = keyTranslateNoDeadKeysMask,
                      std::uint32_t deadKeyState = 0, std::size_t room = 16) {
    const auto layout = sim.unicodeKeyLayoutData(sim.findInputSource(sourceID));
    std::array<char16_t, 16> buffer{};
    std::size_t length = 0;
    Translation result;
    result.deadKeyState = deadKeyState;
    result.status =
        sim.keyTranslate(layout, code, KeyAction::display, modifiers, sim.currentKeyboardType(),
                         options, result.deadKeyState, std::span(buffer.data(), room), length);
    result.text = platform::utf8FromUtf16(std::u16string_view(buffer.data(), length));
    return result;
}

TEST(SimKeyTranslation, CatalogueLayersTable) {
    struct Case {
        std::string_view source;
        std::uint16_t code;
        std::uint32_t modifiers;
        std::string expected;
    };
    // On key 0 caps lock and shift cancel out, so both together give "a". On key 18 caps lock has
    // no effect, so the same pair gives "!" just as shift alone would. With option held, caps lock
    // changes nothing either: key 0 stays "å", and only shift makes it "Å".
    const Case cases[] = {
        {catalogue::usID, 0, 0, "a"},
        {catalogue::usID, 0, mod::shift, "A"},
        {catalogue::usID, 0, mod::capsLock, "A"},
        {catalogue::usID, 0, mod::capsLock | mod::shift, "a"},
        {catalogue::usID, 18, mod::capsLock, "1"},  // caps lock leaves digits alone
        {catalogue::usID, 18, mod::capsLock | mod::shift, "!"},
        {catalogue::usID, 0, mod::option, "å"},
        {catalogue::usID, 0, mod::option | mod::capsLock, "å"},
        {catalogue::usID, 1, mod::option, "ß"},
        {catalogue::usID, 5, mod::option, "©"},
        {catalogue::usID, 0, mod::shift | mod::option, "Å"},  // state 10
        {catalogue::usID, 10, 0, "§"},
        {catalogue::usID, 10, mod::shift, "±"},
        {catalogue::usID, 50, 0, "`"},
        {catalogue::usID, 50, mod::shift, "~"},
        {catalogue::usID, 40, mod::shift | mod::option, "\uF8FF"},
        {catalogue::usID, 0, 0x10, "a"},  // bits other than shift, caps lock, option: ignored
        {catalogue::germanID, 6, 0, "y"},
        {catalogue::germanID, 16, 0, "z"},
        {catalogue::germanID, 41, 0, "ö"},
        {catalogue::germanID, 41, mod::capsLock, "Ö"},
        {catalogue::germanID, 27, 0, "ß"},
        {catalogue::germanID, 27, mod::capsLock, "SS"},  // the two-character key
        {catalogue::germanID, 37, mod::option, "@"},
        {catalogue::germanID, 23, mod::option, "["},
        {catalogue::germanID, 50, 0, "<"},
        {catalogue::dvorakID, 1, 0, "o"},
        {catalogue::dvorakID, 1, mod::shift | mod::option, "O"},
    };
    SimPlatform sim;
    for (const auto& c : cases) {
        const auto result = translate(sim, c.source, c.code, c.modifiers);
        EXPECT_EQ(result.status, 0) << c.source << " " << c.code << " " << c.modifiers;
        EXPECT_EQ(result.text, c.expected) << c.source << " " << c.code << " " << c.modifiers;
    }
}

TEST(SimKeyTranslation, EveryTypingKeyOfEveryLayoutTranslatesOnEveryLayer) {
    SimPlatform sim;
    // Codes 0 to 47 without 36, which is Return, plus code 50: 48 keys in all.
    std::vector<std::uint16_t> typingKeys;
    for (std::uint16_t code = 0; code <= 47; ++code) {
        if (code != 36) typingKeys.push_back(code);
    }
    typingKeys.push_back(50);
    for (auto id : {catalogue::usID, catalogue::germanID, catalogue::dvorakID}) {
        for (std::uint16_t code : typingKeys) {
            // Shift, caps lock and option are the bits 2, 4 and 8, so the even values from 0 to 14
            // are their eight combinations. Shift with option, for example, is 10.
            for (std::uint32_t modifiers = 0; modifiers <= 14; modifiers += 2) {
                // This relies on the helper's default option. Without it a dead key would succeed
                // with empty text and fail the check for non-empty output.
                const auto result = translate(sim, id, code, modifiers);
                EXPECT_EQ(result.status, 0) << id << " " << code << " " << modifiers;
                EXPECT_FALSE(result.text.empty()) << id << " " << code << " " << modifiers;
            }
        }
    }
}

TEST(SimKeyTranslation, DeadKeysWithAndWithoutTheNoDeadKeysOption) {
    SimPlatform sim;
    // With the option, a dead key gives its spacing text and leaves no state.
    auto spacing = translate(sim, catalogue::usID, 14, mod::option);
    EXPECT_EQ(spacing.text, "´");
    EXPECT_EQ(spacing.deadKeyState, 0u);
    EXPECT_EQ(translate(sim, catalogue::germanID, 10, 0).text, "^");
    EXPECT_EQ(translate(sim, catalogue::germanID, 24, mod::shift).text, "`");

    // Without it, the dead key writes nothing and the next key composes.
    auto dead = translate(sim, catalogue::usID, 14, mod::option, 0);
    EXPECT_EQ(dead.status, 0);
    EXPECT_EQ(dead.text, "");
    // A non-zero state is the pending accent. The test stops here if it is missing, because the
    // compositions below all start from it.
    ASSERT_NE(dead.deadKeyState, 0u);
    struct Next {
        std::uint16_t code;
        std::uint32_t modifiers;
        std::string expected;
    };
    // Each case starts from the same pending accent. The helper works on its own copy of the
    // state, so one case cannot use it up for the next.
    for (const Next& next :
         {Next{14, 0, "é"}, Next{14, mod::shift, "É"}, Next{49, 0, "´"},  // space: the accent alone
          Next{7, 0, "´x"}}) {  // no composition: accent then the key
        auto composed =
            translate(sim, catalogue::usID, next.code, next.modifiers, 0, dead.deadKeyState);
        EXPECT_EQ(composed.text, next.expected) << next.code;
        // The second key spends the accent whether or not the two combine; otherwise it would leak
        // into a third press.
        EXPECT_EQ(composed.deadKeyState, 0u);
    }

    // Both presses pass 0 as the options. With the default, the first would write "^" at once and
    // leave no state for the second to combine with.
    auto circumflex = translate(sim, catalogue::germanID, 10, 0, 0);
    EXPECT_EQ(translate(sim, catalogue::germanID, 32, 0, 0, circumflex.deadKeyState).text, "û");
}

TEST(SimKeyTranslation, ControlAndFormatCharactersAndFailures) {
    SimPlatform sim;
    const auto control = translate(sim, catalogue::usID, 10, mod::option);
    // One UTF-8 byte means a code point below 0x80, so the cast on the next line yields the
    // character itself. A longer text would make it wrong, hence the assertion.
    ASSERT_EQ(control.text.size(), 1u);
    EXPECT_TRUE(platform::isControlOrFormat(static_cast<char32_t>(control.text[0])));
    EXPECT_EQ(translate(sim, catalogue::usID, 10, mod::shift | mod::option).text, "\u200E");

    EXPECT_NE(translate(sim, catalogue::usID, 200, 0).status, 0);  // not on the layout
    // This key produces two characters but has room for one. The call reports failure, yet the
    // first "S" has been written and counted.
    const auto tight =
        translate(sim, catalogue::germanID, 27, mod::capsLock, keyTranslateNoDeadKeysMask, 0, 1);
    EXPECT_NE(tight.status, 0);
    EXPECT_EQ(tight.text, "S");

    sim.layoutOf(catalogue::usID)->failKey(0);
    EXPECT_NE(translate(sim, catalogue::usID, 0, 0).status, 0);
    EXPECT_EQ(translate(sim, catalogue::germanID, 0, 0).status, 0);  // layouts are per source
}

TEST(SimKeyboardTypes, LayoutTypeOfKeyboardTypes) {
    SimPlatform sim;
    EXPECT_EQ(sim.currentKeyboardType(), 40);
    // Types 41, 44 and 47 share one layout type and 42 has another. The extremes 0 and 255 get the
    // same answer as 40, so the lookup gives a value for them too.
    const std::pair<std::uint8_t, std::uint32_t> cases[] = {
        {40, 0x414E5349}, {41, 0x49534F20}, {44, 0x49534F20}, {47, 0x49534F20},
        {42, 0x4A495320}, {0, 0x414E5349},  {255, 0x414E5349}};
    // The unary plus prints the 8-bit type as a number; streamed directly it would appear as a
    // character.
    for (const auto& [type, layout] : cases)
        EXPECT_EQ(sim.layoutType(type), layout) << +type;
}

TEST(SimInputSources, CatalogueLookupAndCurrentSources) {
    SimPlatform sim;
    EXPECT_EQ(sim.inputSourceID(sim.copyCurrentKeyboardInputSource()), catalogue::usID);
    EXPECT_EQ(sim.localizedName(sim.copyCurrentKeyboardLayoutInputSource()), "U.S.");

    // The second argument widens the search to sources that are not enabled. Dvorak is such a
    // source, so the first list exists but is empty and the second has one entry.
    auto enabledOnly = sim.createInputSourceList(catalogue::dvorakID, false);
    ASSERT_TRUE(enabledOnly);
    EXPECT_TRUE(enabledOnly->empty());
    auto installed = sim.createInputSourceList(catalogue::dvorakID, true);
    ASSERT_EQ(installed->size(), 1u);
    EXPECT_TRUE(sim.hasLayoutBytes(sim.unicodeKeyLayoutData(installed->front())));
    EXPECT_TRUE(sim.createInputSourceList("com.example.none", true)->empty());
    // A failed listing returns no list at all, while an ID without a match returns an empty one.
    // Callers have to tell the two apart before they dereference.
    sim.setSourceListsFail(true);
    EXPECT_FALSE(sim.createInputSourceList(catalogue::usID, true));

    EXPECT_FALSE(sim.unicodeKeyLayoutData(sim.findInputSource(catalogue::romajiID)));
    // A source may lack an ID and a name, and both queries then come back empty. Its layout data
    // also reports no bytes, although a layout object was supplied.
    auto anonymous = sim.addInputSource(
        {std::nullopt, std::nullopt, std::make_shared<SimKeyLayout>(makeUsLayout()), true, true});
    EXPECT_FALSE(sim.inputSourceID(anonymous));
    EXPECT_FALSE(sim.localizedName(anonymous));
    EXPECT_FALSE(sim.hasLayoutBytes(sim.unicodeKeyLayoutData(anonymous)));

    // Setting an empty handle leaves no current source, and the copy comes back empty instead of
    // keeping the earlier one.
    sim.setCurrentInputSource(platform::InputSource{});
    EXPECT_FALSE(sim.copyCurrentKeyboardInputSource());
}

}  // namespace
}  // namespace dtm::sim
