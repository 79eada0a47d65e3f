/*
 * Checks the lookup from key codes to identifiers on both keyboard kinds, then that the tables of
 * identifiers, fixed labels and label slots agree with one another. The last test joins the lookup
 * to KeyboardType, whose isISOKeyboard() gives the flag that keyIdentifier takes.
 */
#include "layout/key_identifiers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/sim/sim_platform.h"

namespace dtm {
namespace {

TEST(KeyIdentifiers, LookupOnEachKeyboardKind) {
    struct Case {
        std::uint16_t code;
        std::optional<std::string_view> ansi;
        std::optional<std::string_view> iso;
    };
    const Case cases[] = {
        {0, "a", "a"},
        {59, "control", "control"},
        {62, "control", "control"},
        {10, "isoIntl", "backquote"},
        {50, "backquote", "isoIntl"},
        {22, "digit6", "digit6"},
        {23, "digit5", "digit5"},
        {126, "arrowUp", "arrowUp"},
        {53, std::nullopt, std::nullopt},  // Escape
        {52, std::nullopt, std::nullopt},
        {76, std::nullopt, std::nullopt},   // keypad Enter
        {127, std::nullopt, std::nullopt},  // past the table
        {0xFFFF, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyIdentifier(c.code, false), c.ansi) << c.code;
        EXPECT_EQ(keyIdentifier(c.code, true), c.iso) << c.code;
    }
}

TEST(KeyIdentifiers, TablesHaveTheirShape) {
    // The set drops repeats while codes counts every filled entry, so the two totals differ by the
    // one identifier that two codes share: 59 and 62 both give "control", hence 66 codes and 65
    // identifiers. Empty entries stand for codes without an identifier.
    std::set<std::string_view> identifiers;
    int codes = 0;
    for (const std::string_view identifier : baseKeyIDs()) {
        if (identifier.empty()) continue;
        ++codes;
        identifiers.insert(identifier);
    }
    EXPECT_EQ(codes, 66);
    EXPECT_EQ(identifiers.size(), 65u);

    ASSERT_EQ(fixedLabels().size(), 17u);
    for (const FixedLabel& fixed : fixedLabels()) {
        EXPECT_TRUE(identifiers.count(fixed.identifier)) << fixed.identifier;
        EXPECT_EQ(fixedLabel(fixed.identifier), fixed.label);
    }
    // An empty label is still a label: "space" gives an optional that holds empty text, while "a"
    // gives no value. Callers must test for presence, not for emptiness.
    EXPECT_EQ(fixedLabel("space"), std::optional<std::string_view>(""));
    EXPECT_EQ(fixedLabel("enter"), std::optional<std::string_view>("\u21B5"));
    EXPECT_EQ(fixedLabel("a"), std::nullopt);

    // The layout walks every identifier once, in key order, translating the 48 others.
    for (const bool iso : {false, true}) {
        const auto slots = labelSlots(iso);
        ASSERT_EQ(slots.size(), 65u);
        int translated = 0;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            // Strictly ascending neighbours prove both the order and that no identifier appears
            // twice.
            if (i > 0) {
                EXPECT_LT(slots[i - 1].identifier, slots[i].identifier);
            }
            // Fixed slots need no translation: 65 slots less the 17 fixed labels leave 48.
            if (slots[i].fixed) continue;
            ++translated;
            // The slot's code must lead back to its identifier under the same flag. For
            // "backquote" that means code 50 on ANSI and code 10 on ISO.
            EXPECT_EQ(keyIdentifier(slots[i].code, iso), slots[i].identifier);
        }
        EXPECT_EQ(translated, 48);
    }
}

TEST(KeyboardTypeTest, ReadsThePlatformOnceAndFollowsChanges) {
    sim::SimPlatform sim;
    sim.setKeyboardType(sim::keyboard_type::iso);
    KeyboardType type(sim);
    EXPECT_TRUE(type.isISOKeyboard());
    EXPECT_EQ(type.value(), sim::keyboard_type::iso);

    // Later platform changes are not read again; only the tap callback sets the type.
    sim.setKeyboardType(sim::keyboard_type::ansi);
    EXPECT_EQ(type.value(), sim::keyboard_type::iso);

    type.set(sim::keyboard_type::jis);
    EXPECT_FALSE(type.isISOKeyboard());
    EXPECT_EQ(keyIdentifier(10, type.isISOKeyboard()), "isoIntl");
    type.set(47);
    EXPECT_TRUE(type.isISOKeyboard());
    EXPECT_EQ(keyIdentifier(10, type.isISOKeyboard()), "backquote");
}

}  // namespace
}  // namespace dtm
