/*
 * Pins down which key presses and pointer events count as able to move the focus. A table pairs
 * key codes and modifier flags with the expected answer, and two lists do the same for pointer
 * event types. The predicates take plain values, so the checks need no set-up.
 */
#include "platform/focus_moving_input.h"

#include <gtest/gtest.h>

#include "platform/events.h"

namespace dtm::platform {
namespace {

TEST(FocusMovingInput, KeysAndButtonsThatCanMoveTheFocus) {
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
    // A keyDown is refused here although some keys move the focus, because keys are judged by
    // keyMayMoveFocus with their code and flags.
    for (const auto type : {mouseMoved, leftMouseDragged, scrollWheel, keyDown})
        EXPECT_FALSE(pointerMayMoveFocus(type));
}

}  // namespace
}  // namespace dtm::platform
