/*
 * Checks the geometric test that tells a believable caret rectangle from a wrong one, and the
 * choice between caret and field that builds on it. Both are pure functions of their arguments, so
 * the cases need no monitor or simulated platform.
 */
#include "focus/caret_plausibility.h"

#include <gtest/gtest.h>

namespace dtm {
namespace {

// Spans x 100 to 500 and y 200 to 270; the cases below are placed around these edges.
constexpr RectObject field{100, 200, 400, 70};

TEST(CaretPlausibility, ACaretMustSitInsideItsFieldAndFitItsHeight) {
    struct Case {
        const char* name;
        RectObject caret;
        bool plausible;
    };
    // The tolerance is small: x 501 is 1 past the right edge and passes, 520 is 20 past and fails.
    // The half-scrolled line runs from y 192 to 210, so its middle at 201 is still inside, whereas
    // the one at 170 ends at 188, wholly above the field.
    const Case cases[] = {
        {"a line-high caret inside", {150, 210, 1, 18}, true},
        {"at the field's left edge", {100, 200, 1, 18}, true},
        {"at the right edge, within the tolerance", {501, 240, 1, 18}, true},
        {"a line half scrolled out at the top", {150, 192, 1, 18}, true},
        {"as tall as the field", {150, 200, 1, 70}, true},
        {"taller than the field", {150, 190, 1, 90}, false},
        {"left of the field (window-relative answer)", {50, 240, 1, 18}, false},
        {"above the field", {150, 170, 1, 18}, false},
        {"below the field", {150, 290, 1, 18}, false},
        {"right of the field", {520, 210, 1, 18}, false},
        {"the screen's bottom-left corner", {0, 1006, 1, 18}, false},
        {"the screen's origin", {0, 0, 1, 18}, false},
    };
    for (const auto& [name, caret, plausible] : cases) {
        EXPECT_EQ(caretIsPlausible(caret, field), plausible) << name;
    }
    EXPECT_TRUE(caretIsPlausible({0, 1006, 1, 18}, std::nullopt))
        << "without a field there is nothing to check against";
}

TEST(CaretPlausibility, TheOneRuleForCaretOrField) {
    const RectObject sane{150, 210, 1, 18};
    // Its height equals the field's, which the plausibility cases accept, so the empty flag has to
    // be what rejects it.
    const RectObject fullHeight{100, 200, 1, 70};  // what some toolkits report in an empty area
    const RectObject outside{0, 1006, 1, 18};
    EXPECT_EQ(chooseCaretOrField(sane, field, false), CaretOrField::caret);
    EXPECT_EQ(chooseCaretOrField(sane, field, true), CaretOrField::field)
        << "an empty field anchors at the field, even with a sane caret";
    EXPECT_EQ(chooseCaretOrField(fullHeight, field, true), CaretOrField::field);
    EXPECT_EQ(chooseCaretOrField(outside, field, false), CaretOrField::field);
    EXPECT_EQ(chooseCaretOrField(outside, std::nullopt, true), CaretOrField::caret)
        << "without a field the caret is all there is";
}

}  // namespace
}  // namespace dtm
