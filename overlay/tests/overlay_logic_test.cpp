/*
 * Checks the overlay's logic on literal values, without opening a window or starting a monitor.
 * The parsing, geometry and placement tests compare single results. RestartBackoff and
 * PermissionNotice keep state between calls, so their tests feed one object a sequence, and the
 * order of those lines matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/permission_notice.h"
#include "host/restart_backoff.h"
#include "protocol/monitor_state.h"
#include "view/keyboard_geometry.h"
#include "view/placement.h"

namespace overlay {
namespace {

// The line also carries members the parser does not read, such as focusID and secure, which must
// not get it rejected.
TEST(StateLine, ReadsWhatTheOverlayDraws) {
    const auto state = parseStateLine(
        R"({"accessibility":true,"anchor":{"height":17,"width":1,"x":130,"y":140},)"
        R"("anchorKind":"caret","field":{"height":34,"width":456,"x":132,"y":132},"focusID":3,)"
        R"("globallyPaused":false,"inputMonitoring":true,"layout":{"available":true,"id":"us",)"
        R"("labels":{"a":"a","isoIntl":"<","shiftLeft":"shift"},"layoutID":"us","name":"English"},)"
        R"("monitoring":true,"pressed":["a","shiftLeft"],"secure":false,)"
        R"("suggestions":{"height":200,"width":456,"x":132,"y":166},"type":"state","visible":true})");
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->visible);
    EXPECT_EQ(state->anchor, (Rect{130, 140, 1, 17}));
    EXPECT_EQ(state->field, (Rect{132, 132, 456, 34}));
    EXPECT_EQ(state->suggestions, (Rect{132, 166, 456, 200}));
    EXPECT_EQ(state->labels.at("isoIntl"), "<");
    EXPECT_EQ(state->pressed, (std::set<std::string>{"a", "shiftLeft"}));
}

// The lines fail at different steps: text that is not JSON and the array are no objects, the
// positioned message has no type, the next lacks accessibility, and another gives inputMonitoring
// as a string.
TEST(StateLine, IgnoresWhatIsNotAWholeStateMessage) {
    for (const char* line : {
             "",
             "not json",
             R"({"positioned":true,"x":1,"y":2})",
             R"({"type":"state","visible":true})",
             R"({"accessibility":true,"globallyPaused":false,"inputMonitoring":"yes",)"
             R"("type":"state","visible":false})",
             "[1,2,3]",
         }) {
        EXPECT_FALSE(parseStateLine(line)) << line;
    }
}

// All four flags are there, so the line parses; the absent anchor alone turns visible to false.
TEST(StateLine, VisibleWithoutAnAnchorIsNothingToDraw) {
    const auto state = parseStateLine(
        R"({"accessibility":true,"globallyPaused":false,"inputMonitoring":true,"layout":{},)"
        R"("pressed":[],"type":"state","visible":true})");
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->visible);
}

TEST(KeyboardGeometry, EveryKeySitsInsideTheKeyboardWithoutOverlap) {
    for (const auto kind : {KeyboardKind::ansi, KeyboardKind::iso}) {
        const auto& geometry = keyboardGeometry(kind);
        std::vector<std::pair<std::string, UnitRect>> parts;
        for (const auto& key : geometry.keys) {
            // A key may have several rectangles. They all go into one list, so parts of the same
            // key must not overlap each other either.
            for (const auto& part : key.parts)
                parts.emplace_back(key.id, part);
        }
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto& [id, a] = parts[i];
            EXPECT_GE(a.x, 0) << id;
            EXPECT_LE(a.x + a.width, geometry.widthUnits + 1e-9) << id;
            EXPECT_LE(a.y + a.height, geometry.heightUnits + 1e-9) << id;
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                const auto& [other, b] = parts[j];
                // Two rectangles are apart when one ends before the other begins on at least one
                // axis. The tolerance lets keys that share an edge pass despite rounding.
                const bool apart = a.x + a.width <= b.x + 1e-9 || b.x + b.width <= a.x + 1e-9 ||
                                   a.y + a.height <= b.y + 1e-9 || b.y + b.height <= a.y + 1e-9;
                EXPECT_TRUE(apart) << id << " overlaps " << other;
            }
        }
    }
}

TEST(KeyboardGeometry, HoldsEveryKeyOfItsKind) {
    // Every key identifier of the protocol; only ISO keyboards have "isoIntl".
    const std::vector<std::string> all = {
        "a",           "arrowDown", "arrowLeft", "arrowRight",  "arrowUp",
        "b",           "backquote", "backslash", "bracketLeft", "bracketRight",
        "c",           "caps",      "comma",     "commandLeft", "commandRight",
        "control",     "d",         "delete",    "digit0",      "digit1",
        "digit2",      "digit3",    "digit4",    "digit5",      "digit6",
        "digit7",      "digit8",    "digit9",    "e",           "enter",
        "equal",       "f",         "fn",        "g",           "h",
        "i",           "isoIntl",   "j",         "k",           "l",
        "m",           "minus",     "n",         "o",           "optionLeft",
        "optionRight", "p",         "period",    "q",           "quote",
        "r",           "s",         "semicolon", "shiftLeft",   "shiftRight",
        "slash",       "space",     "t",         "tab",         "u",
        "v",           "w",         "x",         "y",           "z"};
    for (const auto kind : {KeyboardKind::ansi, KeyboardKind::iso}) {
        std::vector<std::string> ids;
        for (const auto& key : keyboardGeometry(kind).keys)
            ids.push_back(key.id);
        // Comparing sorted lists, not sets, also catches an identifier that occurs twice. The
        // expected list is not sorted here, so a new identifier has to be inserted there in its
        // sorted place.
        std::sort(ids.begin(), ids.end());
        auto expected = all;
        if (kind == KeyboardKind::ansi) std::erase(expected, "isoIntl");
        EXPECT_EQ(ids, expected);
    }
}

TEST(KeyboardGeometry, IsoWhenTheKeyBesideLeftShiftHasACaptionOrIsHeld) {
    EXPECT_EQ(keyboardKindFor({{"isoIntl", "<"}}, {}), KeyboardKind::iso);
    EXPECT_EQ(keyboardKindFor({{"isoIntl", ""}}, {}), KeyboardKind::ansi);
    EXPECT_EQ(keyboardKindFor({{"a", "a"}}, {}), KeyboardKind::ansi);
    EXPECT_EQ(keyboardKindFor({}, {"isoIntl"}), KeyboardKind::iso);
}

// The caret's centre at 300.5 less half of 500 is 50.5, expected as 51. The field's bottom at 166
// plus a gap of 8 gives 174; without a field, the caret's bottom at 157 gives 165.
TEST(Placement, BelowTheFieldCentredOnTheCaretAvoidingPopupsAndEdges) {
    const Rect screen{0, 0, 1280, 1024};
    const Size size{500, 180};
    const Rect caret{300, 140, 1, 17};
    const Rect field{132, 132, 456, 34};
    struct Case {
        const char* name;
        Rect anchor;
        std::optional<Rect> field;
        std::optional<Rect> suggestions;
        Point expected;
    };
    // With the popup below, the top would be 132 - 8 - 180 = -56 and is held at 0. On the right, x
    // stops at 1280 - 500 = 780. In the last case a keyboard below would end at 974 + 8 + 180 =
    // 1162, past 1024, so it goes above, at 940 - 8 - 180 = 752.
    const Case cases[] = {
        {"below the field", caret, field, std::nullopt, {51, 174}},
        {"below the caret without a field", caret, std::nullopt, std::nullopt, {51, 165}},
        {"above when the popup is below (kept on screen)",
         caret,
         field,
         Rect{132, 166, 456, 300},
         {51, 0}},
        {"below when the popup is above",
         Rect{300, 640, 1, 17},
         Rect{132, 632, 456, 34},
         Rect{132, 400, 456, 230},
         {51, 674}},
        {"kept inside on the left", Rect{10, 140, 1, 17}, field, std::nullopt, {0, 174}},
        {"kept inside on the right", Rect{1270, 140, 1, 17}, field, std::nullopt, {780, 174}},
        {"above when nothing fits below",
         Rect{300, 950, 1, 17},
         Rect{132, 940, 456, 34},
         std::nullopt,
         {51, 752}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(placeOverlay(size, test.anchor, test.field, test.suggestions, screen),
                  test.expected)
            << test.name;
    }
}

TEST(RestartBackoff, DoublesWhileFailingAndStartsOverAfterAHealthyRun) {
    RestartBackoff backoff;
    EXPECT_DOUBLE_EQ(backoff.nextDelay(0.1), 0.5);
    EXPECT_DOUBLE_EQ(backoff.nextDelay(0.1), 1.0);
    EXPECT_DOUBLE_EQ(backoff.nextDelay(0.1), 2.0);
    // The next delay is 4.0 by now; 8.0 and 16.0 follow, then 32.0 is cut to 30.0, so ten calls
    // are enough to reach the maximum.
    for (int i = 0; i < 10; ++i)
        backoff.nextDelay(0.1);
    EXPECT_DOUBLE_EQ(backoff.nextDelay(0.1), RestartBackoff::maximumDelay);
    // A run of 60 s exceeds healthyRun, and the delay is reset before it is chosen, so this very
    // call gets 0.5.
    EXPECT_DOUBLE_EQ(backoff.nextDelay(60), 0.5);
}

TEST(PermissionNotice, OneLinePerChangeNoneWhileUnchanged) {
    PermissionNotice notice;
    EXPECT_FALSE(notice.update(true, true));
    const auto missing = notice.update(false, true);
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("no accessibility permission"), std::string::npos);
    EXPECT_EQ(missing->find('\n'), std::string::npos);
    EXPECT_FALSE(notice.update(false, true));
    // One permission was missing already; losing the second changes the pair, which calls for a
    // new line.
    const auto both = notice.update(false, false);
    ASSERT_TRUE(both);
    EXPECT_NE(both->find("no accessibility and no input monitoring"), std::string::npos);
    EXPECT_TRUE(notice.update(true, true));
    EXPECT_FALSE(notice.update(true, true));

    // A fresh object: a permission missing in the first report is told at once, with no earlier
    // state to compare with.
    PermissionNotice startsMissing;
    EXPECT_TRUE(startsMissing.update(true, false));
}

}  // namespace
}  // namespace overlay
