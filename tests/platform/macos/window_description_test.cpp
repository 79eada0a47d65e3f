#include "platform/macos/portable/window_description.h"

#include <gtest/gtest.h>

#include <limits>

namespace dtm::macos {
namespace {

TEST(MacosWindowDescription, NumbersKeepTheirStoredKind) {
    struct Case {
        long type;
        std::optional<std::int64_t> integer;
        double real;
        platform::WindowNumber expected;
    };
    const double unsignedMaximum = 18446744073709551615.0;
    const Case cases[] = {
        {number_type::intType, 4321, 4321.0, std::int64_t{4321}},  // a window owner's pid
        {number_type::sInt32, 0, 0.0, std::int64_t{0}},            // layer 0
        {number_type::sInt64, std::numeric_limits<std::int64_t>::min(), -9.2e18,
         std::numeric_limits<std::int64_t>::min()},
        // A whole value stored as a real stays a real: the reader decides what an integer is.
        {number_type::float64, 0, 0.0, 0.0},
        {number_type::cgFloat, 24, 24.0, 24.0},
        {number_type::float32, std::nullopt, 0.5, 0.5},
        // An unsigned value beyond the signed range cannot be read exactly as an integer.
        {number_type::sInt64, std::nullopt, unsignedMaximum, unsignedMaximum},
        // A storage type added after these codes were written is read by its value.
        {17, 3, 3.0, std::int64_t{3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowNumber(c.type, c.integer, c.real), c.expected) << "type " << c.type;
    }
}

TEST(MacosWindowDescription, ListIsAbsentWhenAnyEntryIsNoWindowDescription) {
    const platform::WindowInfo front{std::int64_t{501}, std::int64_t{0},
                                     platform::Rect{{0, 25}, {1280, 775}}};
    const platform::WindowInfo back{std::int64_t{77}, 25.0, std::nullopt};

    const auto both =
        assembleWindowList(2, [&](std::size_t i) { return std::optional(i == 0 ? front : back); });
    ASSERT_TRUE(both);
    ASSERT_EQ(both->size(), 2u);
    EXPECT_EQ((*both)[0].ownerPID, front.ownerPID) << "front-most first";
    EXPECT_EQ((*both)[1].layer, back.layer);

    const auto broken = assembleWindowList(
        3, [&](std::size_t i) { return i == 1 ? std::nullopt : std::optional(front); });
    EXPECT_FALSE(broken);

    const auto empty = assembleWindowList(0, [&](std::size_t) { return std::optional(front); });
    ASSERT_TRUE(empty) << "no windows on screen is a list, not a failure";
    EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace dtm::macos
