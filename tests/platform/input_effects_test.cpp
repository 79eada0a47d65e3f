/*
 * Checks which inputs may move the focus and which key presses may change the text selection. Each
 * case passes plain codes, flags or event types to a predicate and compares the answer, so cases
 * share no state and their order is free. The streamed code and flags identify the failing row,
 * since all rows of a table share one expectation.
 */
#include "platform/input_effects.h"

#include <gtest/gtest.h>

#include "platform/events.h"

namespace dtm::platform {
namespace {

TEST(InputEffects, KeysAndButtonsThatCanMoveTheFocus) {
    using event_flag::command;
    using event_flag::control;
    using event_flag::option;
    using event_flag::shift;
    struct Case {
        std::uint16_t code;
        std::uint64_t flags;
        bool moves;
    };
    const Case cases[] = {
        {48, 0, true},       {48, shift, true},  {36, 0, true},  {76, 0, true},
        {53, 0, true},       {122, 0, true},     {97, 0, true},  {90, 0, true},
        {37, control, true}, {2, command, true}, {0, 0, false},  {0, shift, false},
        {12, option, false}, {49, 0, false},     {51, 0, false}, {123, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyMayMoveFocus(c.code, c.flags), c.moves)
            << "code " << c.code << " flags " << c.flags;
    using namespace event_type;
    for (const auto type : {leftMouseDown, rightMouseDown, otherMouseDown})
        EXPECT_TRUE(pointerMayMoveFocus(type));
    for (const auto type : {mouseMoved, leftMouseDragged, scrollWheel, keyDown})
        EXPECT_FALSE(pointerMayMoveFocus(type));
}

TEST(InputEffects, KeysThatCanSelectText) {
    using event_flag::command;
    using event_flag::control;
    using event_flag::shift;
    struct Case {
        std::uint16_t code;
        std::uint64_t flags;
        bool selects;
    };
    // Neither code nor flag decides alone. Code 123 selects with shift but not bare, code 0
    // selects with control or command but not with shift, and code 49 does not select even with
    // shift.
    const Case cases[] = {
        {123, shift, true}, {126, shift, true}, {115, shift, true}, {121, shift, true},
        {0, control, true}, {0, command, true}, {0, shift, false},  {123, 0, false},
        {49, shift, false}, {0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyMayChangeSelection(c.code, c.flags), c.selects)
            << "code " << c.code << " flags " << c.flags;
}

}  // namespace
}  // namespace dtm::platform
