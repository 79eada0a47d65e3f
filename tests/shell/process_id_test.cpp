/*
 * Checks that parseProcessID reads an optional sign and ASCII decimal digits within the signed
 * 32-bit range, and gives zero for a missing, malformed or overflowing value.
 */
#include "shell/process_id.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace dtm {
namespace {

TEST(ProcessIDArgument, ReadsSignedDecimalWithin32BitsAndOtherwiseGivesZero) {
    struct Case {
        std::optional<std::string_view> text;
        platform::ProcessID expected;
    };
    // The limits are tested on both sides: 2147483647 is kept and 2147483648 gives 0. The lowest
    // value is written as a subtraction to stay within int throughout.
    const Case cases[] = {
        {std::nullopt, 0},
        {"", 0},
        {"4242", 4242},
        {"+17", 17},
        {"-17", -17},
        {"0007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"99999999999999999999999", 0},
        {"+", 0},
        {"-", 0},
        {"+-1", 0},
        {" 12", 0},
        {"12 ", 0},
        {"12abc", 0},
        {"0x1A", 0},
        {"1e3", 0},
        {"--paused", 0},
        {"\xd9\xa3", 0},  // ARABIC-INDIC DIGIT THREE: a digit, but not an ASCII one
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseProcessID(text), expected) << (text ? *text : "(missing)");
    }
}

}  // namespace
}  // namespace dtm
