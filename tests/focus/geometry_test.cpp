/*
 * Pins down how raw rectangles become the plain x, y, width and height that get published. A table
 * of sizes and origins goes through rectDictionary, rectMessage is compared as exact text, and
 * accessibilityRect reads position and size from one simulated element. In that last test the
 * element keeps its attributes between steps, so the order of the steps matters.
 */
#include "focus/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/sim/sim_platform.h"

namespace dtm {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(RectDictionary, NormalisesAndValidatesRectangles) {
    struct Case {
        const char* name;
        platform::Rect rect;
        std::optional<RectObject> expected;
    };
    // A negative extent moves the origin back by its size: x 50 with width -10 gives x 40, width
    // 10. Widths 0 and 0.25 are raised to 1, while height 0 yields nothing, as does NaN or
    // infinity.
    const Case cases[] = {
        {"plain", {{10, 20}, {30, 40}}, RectObject{10, 20, 30, 40}},
        {"caret of width 0", {{100, 200}, {0, 18}}, RectObject{100, 200, 1, 18}},
        {"width 0.25", {{100, 200}, {0.25, 18}}, RectObject{100, 200, 1, 18}},
        {"width -10", {{50, 0}, {-10, 5}}, RectObject{40, 0, 10, 5}},
        {"height -5", {{0, 50}, {10, -5}}, RectObject{0, 45, 10, 5}},
        {"height 0", {{100, 200}, {10, 0}}, std::nullopt},
        {"height NaN", {{100, 200}, {10, nan}}, std::nullopt},
        {"width NaN", {{100, 200}, {nan, 10}}, std::nullopt},
        {"origin NaN", {{nan, 200}, {10, 10}}, std::nullopt},
        {"null rectangle", {{inf, inf}, {0, 0}}, std::nullopt},
        {"infinite origin", {{inf, 0}, {10, 10}}, std::nullopt},
        {"infinite width", {{0, 0}, {inf, 10}}, std::nullopt},
        {"negative origin", {{-300, -20}, {5, 5}}, RectObject{-300, -20, 5, 5}},
    };
    for (const auto& [name, rect, expected] : cases) {
        EXPECT_EQ(rectDictionary(rect), expected) << name;
    }
}

TEST(RectDictionary, PublishesExactlyTheFourKeys) {
    const Message message = rectMessage(RectObject{1, 2, 3, 4});
    // Comparing the whole text means an extra key, a renamed one or a number printed as 4 would
    // fail.
    EXPECT_EQ(message.dump(), R"({"height":4.0,"width":3.0,"x":1.0,"y":2.0})");
}

TEST(AccessibilityRect, ReadsPositionAndSizeOfTheRightKinds) {
    sim::SimPlatform sim;
    sim.addApplication(7, "com.example.app");
    auto element = sim.makeElement(7);
    const auto read = [&] { return accessibilityRect(sim, element.handle()); };

    element.set("AXPosition", platform::Point{10, 20});
    element.set("AXSize", platform::Size{30, 40});
    EXPECT_EQ(read(), (RectObject{10, 20, 30, 40}));

    // The position is still (10, 20), so the top becomes 20 - 40 = -20.
    element.set("AXSize", platform::Size{30, -40});
    EXPECT_EQ(read(), (RectObject{10, -20, 30, 40})) << "negative height is normalised";

    // Stricter than rectDictionary, which would widen this to 1.
    element.set("AXSize", platform::Size{0, 18});
    EXPECT_EQ(read(), std::nullopt) << "a zero-width element has no rectangle";

    element.set("AXSize", platform::Size{30, 0});
    EXPECT_EQ(read(), std::nullopt);

    // The size is made valid again so that only the position can cause the refusal.
    element.set("AXSize", platform::Size{30, 40});
    element.set("AXPosition", platform::Size{10, 20});
    EXPECT_EQ(read(), std::nullopt) << "a position of another kind counts as absent";

    element.set("AXPosition", platform::Point{10, 20});
    element.set("AXSize", platform::Rect{{0, 0}, {30, 40}});
    EXPECT_EQ(read(), std::nullopt);

    element.set("AXSize", platform::Size{30, 40});
    element.fail("AXPosition");
    EXPECT_EQ(read(), std::nullopt);

    element.set("AXPosition", platform::Point{10, 20});
    element.remove("AXSize");
    EXPECT_EQ(read(), std::nullopt);
}

}  // namespace
}  // namespace dtm
