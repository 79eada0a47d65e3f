/*
 * Checks how keyboard layouts are named, compiled and turned into key captions. The plain tests
 * split and rebuild layout ids and read them out of a rules property. The fixture's tests compile
 * a named layout in a context made for the test, then query the resulting translator by key code,
 * modifier bits, keyboard shape and a flag that picks captions over typed output. The us and de
 * layouts must be available to that context.
 */
#include "platform/linux/xkb_layout.h"

#include <gtest/gtest.h>

#include "platform/linux/live_keyboard.h"

namespace dtm::linux_backend {
namespace {

// The values equal Carbon's shiftKey, alphaLock and optionKey (1 << 9, 1 << 10, 1 << 11) shifted
// right by 8. They combine by or, so caps with shift is 6.
constexpr std::uint32_t shift = 2, caps = 4, option = 8;

class XkbLayoutTest : public testing::Test {
  protected:
    // The id must parse, because the optional is dereferenced without a check.
    KeyTranslator layout(const char* id) {
        auto keymap = compileKeymap(context_.get(), *parseSourceID(id));
        EXPECT_TRUE(keymap) << id;
        return KeyTranslator(keymap, 0);
    }
    // The final true asks for a caption, so a dead key answers with its spacing character instead
    // of an empty text.
    static std::u16string text(KeyTranslator& translator, std::uint16_t code, std::uint32_t mods,
                               bool iso = true) {
        const auto result = translator.translate(code, mods, iso, true);
        EXPECT_EQ(result.status, 0) << code;
        return result.text;
    }
    ContextPtr context_ = makeXkbContext();
};

TEST(SourceID, SplitsLayoutAndVariant) {
    EXPECT_EQ(parseSourceID("us"), (SourceName{"us", ""}));
    EXPECT_EQ(parseSourceID("de(nodeadkeys)"), (SourceName{"de", "nodeadkeys"}));
    for (const char* invalid : {"", "de(", "de()", "(x)", "d e", "de(no dead)", "de(x)y"}) {
        EXPECT_FALSE(parseSourceID(invalid).has_value()) << invalid;
    }
    EXPECT_EQ(formatSourceID({"de", "nodeadkeys"}), "de(nodeadkeys)");
    EXPECT_EQ(formatSourceID({"us", ""}), "us");
}

TEST(SourceID, ReadsTheLayoutsOfTheServerRulesProperty) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded nulls; a plain C string would end after evdev. Layouts and
    // variants pair up by position: us gets the empty entry before the comma, de gets nodeadkeys.
    EXPECT_EQ(layoutIDsFromRulesNames("evdev\0pc105\0us,de\0,nodeadkeys\0\0"s),
              (std::vector<std::string>{"us", "de(nodeadkeys)"}));
    // The empty variant field still holds its place, so the option string after it is not taken
    // for a variant.
    EXPECT_EQ(layoutIDsFromRulesNames("evdev\0pc105\0fr\0\0grp:alt_shift_toggle\0"s),
              (std::vector<std::string>{"fr"}));
    EXPECT_TRUE(layoutIDsFromRulesNames("evdev\0pc105"s).empty());
}

TEST_F(XkbLayoutTest, UnknownLayoutsDoNotCompile) {
    EXPECT_FALSE(compileKeymap(context_.get(), {"nosuchlayout", ""}));
    // Plain de compiles, so an unknown variant must fail rather than fall back to the layout
    // without it.
    EXPECT_FALSE(compileKeymap(context_.get(), {"de", "nosuchvariant"}));
}

TEST_F(XkbLayoutTest, TranslatesUnderShiftCapsAndOption) {
    auto us = layout("us");
    struct Case {
        std::uint16_t code;
        std::uint32_t mods;
        std::u16string expected;
    };
    const Case cases[] = {
        {0, 0, u"a"},      {0, shift, u"A"},
        {0, caps, u"A"},   {0, caps | shift, u"a"},  // caps lock and shift cancel out on letters
        {18, caps, u"1"},                            // caps lock leaves digits alone
        {18, shift, u"!"}, {50, 0, u"<"},
        {10, 0, u"`"},      // ISO: 10 is the key left of "1"
        {0, option, u"a"},  // no third level on us: option shows the base caption
        {49, 0, u" "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " mods " << c.mods);
        EXPECT_EQ(text(us, c.code, c.mods), c.expected);
    }
    // On an ANSI keyboard 50 is the key left of "1".
    EXPECT_EQ(text(us, 50, 0, false), u"`");
}

TEST_F(XkbLayoutTest, GermanLayoutSwapsYAndZAndHasAThirdLevel) {
    auto de = layout("de");
    EXPECT_EQ(text(de, 6, 0), u"y");   // the key the core calls "z"
    EXPECT_EQ(text(de, 16, 0), u"z");  // the key the core calls "y"
    EXPECT_EQ(text(de, 12, option), u"@");
    EXPECT_EQ(text(de, 41, shift), u"\u00D6");
    EXPECT_EQ(text(de, 18, shift), u"!");
}

TEST_F(XkbLayoutTest, DeadKeysShowTheirSpacingCharacter) {
    auto de = layout("de");
    EXPECT_EQ(text(de, 10, 0), u"^");       // dead circumflex, left of "1"
    EXPECT_EQ(text(de, 24, 0), u"\u00B4");  // dead acute
    EXPECT_EQ(text(de, 24, shift), u"`");   // dead grave
    // With the last flag false the same key acts as typed input: it succeeds with no text and
    // reports that a sequence has begun.
    const auto sequence = de.translate(24, 0, true, false);
    EXPECT_EQ(sequence.status, 0);
    EXPECT_TRUE(sequence.startsDeadKeySequence);
    EXPECT_TRUE(sequence.text.empty());
    auto plain = layout("de(nodeadkeys)");
    EXPECT_FALSE(plain.translate(24, 0, true, false).startsDeadKeySequence);
    EXPECT_EQ(text(plain, 24, 0), u"\u00B4");
}

TEST_F(XkbLayoutTest, KeysWithoutSymbolsOrXKeyFail) {
    auto us = layout("us");
    EXPECT_NE(us.translate(63, 0, true, true).status, 0);  // fn: no X key
    EXPECT_NE(us.translate(999, 0, true, true).status, 0);
    EXPECT_TRUE(us.producesSymbol(94));                    // LSGT on pc105
    EXPECT_EQ(us.translate(56, 0, true, true).text, u"");  // Shift: a symbol without text
}

}  // namespace
}  // namespace dtm::linux_backend
