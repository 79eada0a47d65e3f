/*
 * Pins which texts parseCoordinate accepts as a number, the separate limit that
 * isCoordinateInRange applies, and how Arguments looks up flags and values. Parsing and range are
 * two steps: infinity or 1e7 parses and is refused only by the range check. Callers that need a
 * usable coordinate therefore have to make both calls.
 */
#include "shell/coordinate.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>
#include <string>

#include "shell/arguments.h"

namespace dtm {
namespace {

struct CoordinateCase {
    const char* text;
    std::optional<double> parsed;  // absent: refused by the parser
    // Compared only when the text parses; in the refused rows it is a filler.
    bool inRange;
};

TEST(Coordinate, ParsesLikeStrtodInTheCLocaleAndChecksTheRange) {
    const CoordinateCase cases[] = {
        {"12.5", 12.5, true},
        {"-3", -3.0, true},
        {"+7", 7.0, true},
        {"9999999.99", 9999999.99, true},
        {"-9999999.99", -9999999.99, true},
        {"1e7", 1e7, false},
        {"-1e7", -1e7, false},
        {"10000000", 1e7, false},
        {"2.5e2", 250.0, true},
        {"0x1p4", 16.0, true},
        {"0X1.8P1", 3.0, true},
        {"inf", HUGE_VAL, false},
        {"-Infinity", -HUGE_VAL, false},
        {"", std::nullopt, false},
        {" 1", std::nullopt, false},
        {"\t1", std::nullopt, false},
        {"1 ", std::nullopt, false},
        {"1,5", std::nullopt, false},
        {"abc", std::nullopt, false},
        {"1x", std::nullopt, false},
        {"-", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseCoordinate(c.text);
        // Equal presence is asserted, not just expected, because the later dereference of c.parsed
        // relies on it once parsed is known to hold a value.
        ASSERT_EQ(parsed.has_value(), c.parsed.has_value());
        if (!parsed) continue;
        EXPECT_EQ(*parsed, *c.parsed);
        EXPECT_EQ(isCoordinateInRange(*parsed), c.inRange);
    }
    // NaN stays out of the table because it is unequal to itself, so the equality check in the
    // loop would fail.
    const auto nan = parseCoordinate("nan");
    ASSERT_TRUE(nan);
    EXPECT_FALSE(isCoordinateInRange(*nan));
}

TEST(Coordinate, IgnoresTheProcessLocale) {
    // A locale with a decimal comma, where available, must not change how "12.5" reads.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // A failed setlocale returns null and changes nothing, so the loop stops at the first
    // installed name.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name)) break;
    }
    EXPECT_EQ(parseCoordinate("12.5"), 12.5);
    EXPECT_FALSE(parseCoordinate("12,5"));
    // The locale is process-wide and would leak into later tests.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(Arguments, WholeArgumentMatchFirstOccurrenceAndValuesByPosition) {
    const Arguments arguments({"prog", "--source", "--shift", "--source", "us", "--shiftx"});
    EXPECT_TRUE(arguments.has("--shift"));
    EXPECT_FALSE(arguments.has("--shif"));
    EXPECT_FALSE(arguments.has("--SHIFT"));
    EXPECT_EQ(arguments.value("--source"), "--shift");  // one argument: a value and a flag
    // The first match is at index 1, so offset 2 reads index 3.
    EXPECT_EQ(arguments.value("--source", 2), "--source");
    EXPECT_FALSE(arguments.value("--shiftx"));  // last argument: no value follows
    EXPECT_FALSE(arguments.value("--missing"));
    EXPECT_TRUE(Arguments({"--diagnose"}).has("--diagnose"));  // the program path is searched too
}

}  // namespace
}  // namespace dtm
