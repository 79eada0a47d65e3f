/*
 * Tests how inputLayout() turns modifier flags, a keyboard type and an input source into a message
 * of key labels, all on a simulated platform. describe() makes the call, and install() adds a
 * source whose key texts the test chooses, so that a label can show which key code or modifier
 * state it came from. GoogleTest builds a new fixture for each test, so keyboard types, failing
 * keys and added sources do not carry over; within a test their order matters.
 */
#include "layout/input_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/sim/sim_platform.h"

namespace dtm {
namespace {

using sim::catalogue::germanID;
using sim::catalogue::romajiID;
using sim::catalogue::usID;

// Event flag bits. Shift, Caps and Option reach the translation state as 2, 4 and 8; the other
// three leave it unchanged.
constexpr std::uint64_t kCaps = 0x10000;
constexpr std::uint64_t kShift = 0x20000;
constexpr std::uint64_t kControl = 0x40000;
constexpr std::uint64_t kOption = 0x80000;
constexpr std::uint64_t kCommand = 0x100000;
constexpr std::uint64_t kFunction = 0x800000;

/// Key codes whose labels come from the input source.
constexpr std::uint16_t kCodeA = 0;
constexpr std::uint16_t kCodeS = 1;
constexpr std::uint16_t kCodeD = 2;
constexpr std::uint16_t kCodeF = 3;
constexpr std::uint16_t kCodeIsoIntl = 10;
constexpr std::uint16_t kCodeBackquote = 50;

class InputLayoutTest : public ::testing::Test {
  protected:
    // Without a source the current one is described: describe(0) yields the US layout in a new
    // fixture.
    Message describe(std::uint64_t flags, const platform::InputSource& source = {}) {
        return inputLayout(sim, keyboardType, flags, source);
    }
    Message describe(std::uint64_t flags, std::string_view id) {
        return describe(flags, sim.findInputSource(id));
    }

    /// Installs a source with a layout of its own making.
    platform::InputSource install(std::shared_ptr<sim::SimKeyLayout> layout,
                                  std::string id = "test.probe") {
        sim::InputSourceSpec description;
        description.id = std::move(id);
        description.localizedName = "Probe";
        description.layout = std::move(layout);
        return sim.addInputSource(std::move(description));
    }

    sim::SimPlatform sim;
    KeyboardType keyboardType{sim};
};

// Takes the expected labels from the program's own table, so it shows that they survive a given
// source and modifier, not that the table is right. Two of them, space and enter, are spelled out
// in a test below.
void expectFixedLabels(const Message& layout) {
    for (const FixedLabel& fixed : fixedLabels())
        EXPECT_EQ(layout["labels"][std::string(fixed.identifier)], fixed.label) << fixed.identifier;
}

TEST_F(InputLayoutTest, ModifierStateComesFromShiftCapsAndOptionOnly) {
    // Key "a" names the modifier state it was translated under.
    auto probe = std::make_shared<sim::SimKeyLayout>();
    // State s gives the text m followed by the letter s places after a, so state 10 shows as mk.
    // Odd states are left out because none of the flags below leads to one.
    for (const std::uint32_t state : {0u, 2u, 4u, 6u, 8u, 10u, 12u, 14u})
        probe->setText(kCodeA, state, u"m" + std::u16string(1, u'a' + state));
    const auto source = install(probe);

    struct Case {
        std::uint64_t flags;
        std::uint32_t state;
    };
    // Shift with Option, 0xA0000, gives 2 + 8 = 10; adding Control and Command changes nothing.
    const Case cases[] = {
        {0, 0},
        {kControl | kCommand | kFunction, 0},
        {kShift, 2},
        {kCaps, 4},
        {kOption, 8},
        {kShift | kOption, 10},
        {kShift | kOption | kControl | kCommand, 10},
        {kShift | kCaps, 6},
        {kShift | kCaps | kOption, 14},
        {0x6 | 0x100, 0},  // device bits of the Shift and Command keys
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translationModifierState(c.flags), c.state) << std::hex << c.flags;
        const Message layout = describe(c.flags, source);
        EXPECT_EQ(layout["labels"]["a"], std::string("m") + char('a' + c.state))
            << std::hex << c.flags;
    }
}

TEST_F(InputLayoutTest, DescribesTheCurrentSource) {
    // The count is compared with an earlier reading, so translations made before this call do not
    // matter.
    const std::size_t before = sim.translationCount();
    const Message layout = describe(0);
    EXPECT_EQ(sim.translationCount() - before, 48u);  // one per key without a fixed label

    ASSERT_TRUE(layout.is_object());
    EXPECT_EQ(layout.size(), 5u);
    EXPECT_EQ(layout["id"], usID);
    EXPECT_EQ(layout["name"], sim::catalogue::usName);
    EXPECT_EQ(layout["layoutID"], usID);
    EXPECT_EQ(layout["available"], true);
    // 48 translated keys and 17 with fixed labels.
    EXPECT_EQ(layout["labels"].size(), 65u);
    EXPECT_EQ(layout["labels"]["a"], "a");
    EXPECT_EQ(layout["labels"]["digit1"], "1");
    EXPECT_EQ(layout["labels"]["isoIntl"], "\u00A7");
    EXPECT_EQ(layout["labels"]["backquote"], "`");
    EXPECT_EQ(describe(kShift)["labels"]["digit1"], "!");
    EXPECT_EQ(describe(kCaps)["labels"]["a"], "A");
}

TEST_F(InputLayoutTest, FixedLabelsAreNeverTranslated) {
    // A layout that gives every key some text, the fixed keys included.
    auto loud = std::make_shared<sim::SimKeyLayout>();
    // These four states are the ones that the four flags below produce, so a fixed key that was
    // translated by mistake would show X.
    for (std::uint16_t code = 0; code < keyCodeCount; ++code)
        for (const std::uint32_t state : {0u, 2u, 4u, 8u})
            loud->setText(code, state, u"X");
    install(loud, "test.loud");

    for (const std::string_view id :
         {usID, germanID, romajiID, sim::catalogue::dvorakID, std::string_view("test.loud")}) {
        for (const std::uint64_t flags : {std::uint64_t{0}, kShift, kOption, kCaps}) {
            const Message layout = describe(flags, id);
            EXPECT_EQ(layout["labels"]["space"], "") << id << " " << flags;
            EXPECT_EQ(layout["labels"]["enter"], "\u21B5") << id << " " << flags;
            expectFixedLabels(layout);
        }
    }
}

TEST_F(InputLayoutTest, ISOKeyboardExchangesBackquoteAndIsoIntl) {
    auto probe = std::make_shared<sim::SimKeyLayout>();
    // Each text names its key code, which makes the exchange visible: backquote normally reads
    // code 50 and takes code 10 on an ISO keyboard.
    probe->setText(kCodeIsoIntl, 0, u"ten");
    probe->setText(kCodeBackquote, 0, u"fifty");
    const auto source = install(probe);

    keyboardType.set(sim::keyboard_type::iso);
    const Message iso = describe(0, source);
    EXPECT_EQ(iso["labels"]["backquote"], "ten");
    EXPECT_EQ(iso["labels"]["isoIntl"], "fifty");

    // A JIS keyboard does not exchange the two, so isoIntl is back on code 10.
    keyboardType.set(sim::keyboard_type::jis);
    const Message jis = describe(0, source);
    EXPECT_EQ(jis["labels"]["isoIntl"], "ten");
    EXPECT_EQ(jis["labels"]["backquote"], "fifty");
}

// One control or format character blanks the whole label, so x with U+0007 gives an empty text and
// not x. A key without any text is left out instead, so a missing label and an empty one mean
// different things.
TEST_F(InputLayoutTest, LabelTextRules) {
    auto probe = std::make_shared<sim::SimKeyLayout>();
    probe->setText(kCodeA, 0, u"ab");                        // several characters
    probe->setText(kCodeS, 0, u"\U0001F600");                // a surrogate pair
    probe->setText(kCodeD, 0, u"x\u0007");                   // a control character
    probe->setText(kCodeF, 0, std::u16string(1, 0xD800));    // a lone surrogate
    probe->setText(kCodeIsoIntl, 0, u"\u200Dz");             // a format character
    probe->setText(kCodeBackquote, 0, u"0123456789abcdef");  // exactly the room there is
    const Message layout = describe(0, install(probe));
    EXPECT_EQ(layout["labels"]["a"], "ab");
    EXPECT_EQ(layout["labels"]["s"], "\U0001F600");
    EXPECT_EQ(layout["labels"]["d"], "");
    EXPECT_EQ(layout["labels"]["f"], "\uFFFD");
    EXPECT_EQ(layout["labels"]["isoIntl"], "");
    EXPECT_EQ(layout["labels"]["backquote"], "0123456789abcdef");
    EXPECT_FALSE(layout["labels"].contains("q"));  // not on this layout
}

TEST_F(InputLayoutTest, BuiltInLayoutsUnderModifiers) {
    // US: option on code 10 gives U+0010, with shift U+200E; both show as "".
    EXPECT_EQ(describe(kOption)["labels"]["isoIntl"], "");
    EXPECT_EQ(describe(kOption | kShift)["labels"]["isoIntl"], "");
    // Dead keys show their spacing text, and no dead-key state reaches the next key.
    const Message usOption = describe(kOption);
    // Were dead-key state kept, the accent from e could change the text of a later key such as a.
    EXPECT_EQ(usOption["labels"]["e"], "\u00B4");
    EXPECT_EQ(usOption["labels"]["u"], "\u00A8");
    EXPECT_EQ(usOption["labels"]["a"], "\u00E5");

    keyboardType.set(sim::keyboard_type::iso);
    const Message german = describe(0, germanID);
    EXPECT_EQ(german["labels"]["backquote"], "^");  // dead key on code 10
    EXPECT_EQ(german["labels"]["equal"], "\u00B4");
    EXPECT_EQ(german["labels"]["e"], "e");
    EXPECT_EQ(german["labels"]["y"], "z");
    // Caps turns one letter into two here, so a label can be longer than the key's plain text.
    EXPECT_EQ(describe(kCaps, germanID)["labels"]["minus"], "SS");
}

TEST_F(InputLayoutTest, FailingKeysAreLeftOut) {
    // The failure touches one key: its label is missing, not empty, and available stays true
    // because other keys still translate.
    sim.layoutOf(usID)->failKey(kCodeA);
    const Message layout = describe(0);
    EXPECT_FALSE(layout["labels"].contains("a"));
    EXPECT_EQ(layout["labels"]["s"], "s");
    EXPECT_EQ(layout["available"], true);

    // A layout on which nothing translates describes only the fixed labels.
    const Message empty = describe(0, install(std::make_shared<sim::SimKeyLayout>()));
    // available is false once no key translates, even though the source and its layoutID are
    // known.
    EXPECT_EQ(empty["available"], false);
    EXPECT_EQ(empty["layoutID"], "test.probe");
    EXPECT_EQ(empty["labels"].size(), fixedLabels().size());
    expectFixedLabels(empty);
}

TEST_F(InputLayoutTest, InputMethodUsesTheCurrentKeyboardLayout) {
    // An input method keeps its own id and name, while layoutID and the labels come from the
    // current keyboard layout, at first US.
    const Message romaji = describe(0, romajiID);
    EXPECT_EQ(romaji["id"], romajiID);
    EXPECT_EQ(romaji["name"], sim::catalogue::romajiName);
    EXPECT_EQ(romaji["layoutID"], usID);
    EXPECT_EQ(romaji["available"], true);
    EXPECT_EQ(romaji["labels"]["y"], "y");

    sim.setCurrentKeyboardLayout(germanID);
    const Message onGerman = describe(0, romajiID);
    EXPECT_EQ(onGerman["layoutID"], germanID);
    EXPECT_EQ(onGerman["labels"]["y"], "z");
}

TEST_F(InputLayoutTest, NothingToDescribe) {
    struct Case {
        std::string name;
        std::string id;
        std::string sourceName;
        std::string layoutID;
    };
    // An input method with no current keyboard layout keeps its own identity.
    sim.setCurrentKeyboardLayout(platform::InputSource{});
    const Message orphan = describe(0, romajiID);

    // orphan is already built, so replacing the scene can't change it; each message here must be
    // taken before the next change to sim.
    sim::applyScene(sim, "no-input-source");
    const Message none = describe(kShift);

    sim::InputSourceSpec bare;
    bare.id = "test.nobytes";
    bare.layout = sim.layoutOf(usID);
    // The layout is there but hands out no data, so nothing translates; layoutID still names the
    // source.
    bare.layoutWithoutBytes = true;
    const Message noBytes = describe(0, sim.addInputSource(bare));

    const std::pair<Message, Case> cases[] = {
        {orphan,
         {"input method without layout", std::string(romajiID),
          std::string(sim::catalogue::romajiName), ""}},
        {none, {"no source at all", "", "", ""}},
        {noBytes, {"layout data without bytes, no name", "test.nobytes", "", "test.nobytes"}},
    };
    for (const auto& [layout, c] : cases) {
        EXPECT_EQ(layout.size(), 5u) << c.name;
        EXPECT_EQ(layout["id"], c.id) << c.name;
        EXPECT_EQ(layout["name"], c.sourceName) << c.name;
        EXPECT_EQ(layout["layoutID"], c.layoutID) << c.name;
        EXPECT_EQ(layout["available"], false) << c.name;
        EXPECT_EQ(layout["labels"].size(), fixedLabels().size()) << c.name;
        expectFixedLabels(layout);
    }
}

}  // namespace
}  // namespace dtm
