/*
 * Checks three text helpers against tables of input and expected output: conversion from UTF-16 to
 * UTF-8, repair of ill-formed UTF-8, and recognition of control and format characters. Broken
 * input is not reported as an error but shows up as replacement characters in the result.
 */
#include "platform/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace dtm::platform {
namespace {

// The UTF-8 bytes of U+FFFD, the replacement character.
const std::string replacement = "\xEF\xBF\xBD";

TEST(Unicode, Utf8FromUtf16ConvertsPairsAndReplacesLoneSurrogates) {
    struct Case {
        std::u16string input;
        std::string expected;
    };
    // Lone surrogates are built from numbers because a string literal cannot name them with an
    // escape. A low one before a high one does not form a pair, so each is replaced separately.
    const Case cases[] = {
        {u"", ""},
        {u"a§€", "a\xC2\xA7\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},                 // a surrogate pair
        {std::u16string(1, char16_t(0xD83D)), replacement},  // lone high
        {std::u16string(1, char16_t(0xDE00)), replacement},  // lone low
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, replacement + replacement},
        {std::u16string{char16_t(0xD83D), u'x'}, replacement + "x"},        // high, no low
        {std::u16string{u'a', char16_t(0), u'b'}, std::string("a\0b", 3)},  // nothing dropped
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8FromUtf16(c.input), c.expected);
}

TEST(Unicode, ValidUtf8KeepsWellFormedTextAndReplacesIllFormedBytes) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // A sequence cut short counts once, so E2 82 gives one replacement, while C0 and AF are each
    // replaced. One literal is split after \x80 because the hex escape would otherwise take in the
    // "b".
    const Case cases[] = {
        {"resume", "resume"},
        {"\xC3\xA4\xF0\x9F\x98\x80", "\xC3\xA4\xF0\x9F\x98\x80"},
        {"a\x80"
         "b",
         "a" + replacement + "b"},                // stray continuation byte
        {"\xC0\xAF", replacement + replacement},  // never a valid lead byte
        {"\xFF", replacement},
        {"x\xE2\x82", "x" + replacement},   // cut off at the end
        {"\xE2\x82x", replacement + "x"},   // cut off before an ASCII byte
        {"\xF4\x90\x80\x80", replacement},  // past U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(validUtf8(c.input), c.expected) << c.input;

    // Overlong forms and encoded surrogates leave none of their bytes behind.
    for (std::string bad : {"\xE0\x80\x80", "\xED\xA0\x80", "\xF0\x80\x80\x80"}) {
        // The brackets show that repair does not swallow its neighbours. How many replacements
        // appear is left open.
        const std::string out = validUtf8("<" + bad + ">");
        EXPECT_EQ(out.front(), '<');
        EXPECT_EQ(out.back(), '>');
        EXPECT_NE(out.find(replacement), std::string::npos);
        EXPECT_EQ(out.find(bad), std::string::npos);
        // Repaired text is well formed, so a second pass must change nothing.
        EXPECT_EQ(validUtf8(out), out);
    }
}

TEST(Unicode, IsControlOrFormatCoversControlAndFormatCategoriesOnly) {
    // 0x20 and 0xA0 lie just past the two control ranges. 0x2028 is a line separator and 0xF8FF a
    // private use character, so neither belongs to the control or format category.
    const std::pair<char32_t, bool> cases[] = {
        {0x00, true},     {0x10, true},    {0x1F, true},    {0x20, false},   {0x7E, false},
        {0x7F, true},     {0x9F, true},    {0xA0, false},   {0xAD, true},    {0x200B, true},
        {0x200E, true},   {0x2028, false}, {0xFEFF, true},  {0xF8FF, false}, {0xE0001, true},
        {0x1F600, false}, {u'a', false},   {0x00E4, false},
    };
    for (const auto& [scalar, expected] : cases) {
        // The cast makes the scalar print as a hexadecimal number.
        EXPECT_EQ(isControlOrFormat(scalar), expected) << std::hex << static_cast<unsigned>(scalar);
    }
}

}  // namespace
}  // namespace dtm::platform
