/*
 * Checks how an accessibility role, together with its set of states, is turned into an AX role
 * name, and how single states are read from such a set.
 */
#include "platform/linux/atspi_roles.h"

#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>

namespace dtm::linux_backend {
namespace {

StateSet states(std::initializer_list<AtspiStateType> list) {
    StateSet set = 0;
    for (auto state : list)
        set |= StateSet{1} << state;
    return set;
}

TEST(AtspiRoles, TextRolesBecomeFieldsAndAreas) {
    const auto single = states({ATSPI_STATE_SINGLE_LINE, ATSPI_STATE_EDITABLE});
    const auto multi = states({ATSPI_STATE_MULTI_LINE, ATSPI_STATE_EDITABLE});
    EXPECT_EQ(roleName(ATSPI_ROLE_TEXT, single), "AXTextField");
    EXPECT_EQ(roleName(ATSPI_ROLE_TEXT, multi), "AXTextArea");
    // With neither line state set, the text role falls back to an area, while an entry is a field
    // without help from its states.
    EXPECT_EQ(roleName(ATSPI_ROLE_TEXT, 0), "AXTextArea");
    EXPECT_EQ(roleName(ATSPI_ROLE_ENTRY, 0), "AXTextField");
    EXPECT_EQ(roleName(ATSPI_ROLE_PASSWORD_TEXT, single), "AXTextField");
    EXPECT_TRUE(isSecureRole(ATSPI_ROLE_PASSWORD_TEXT));
    EXPECT_FALSE(isSecureRole(ATSPI_ROLE_ENTRY));
}

TEST(AtspiRoles, OtherRolesUseTheirCounterparts) {
    EXPECT_EQ(roleName(ATSPI_ROLE_COMBO_BOX, 0), "AXComboBox");
    EXPECT_EQ(roleName(ATSPI_ROLE_TOOL_BAR, 0), "AXToolbar");
    EXPECT_EQ(roleName(ATSPI_ROLE_FRAME, 0), "AXWindow");
    EXPECT_EQ(roleName(ATSPI_ROLE_PUSH_BUTTON, 0), "AXButton");
    EXPECT_EQ(roleName(ATSPI_ROLE_INVALID, 0), "AXUnknown");
}

TEST(AtspiRoles, StateBitsSpanBothWords) {
    EXPECT_TRUE(hasState(states({ATSPI_STATE_FOCUSED}), ATSPI_STATE_FOCUSED));
    EXPECT_FALSE(hasState(states({ATSPI_STATE_FOCUSED}), ATSPI_STATE_EDITABLE));
    EXPECT_TRUE(hasState(StateSet{1} << 40, 40));
    // The valid bits end at 63. A shift by 64 would be undefined, so the answer must be false even
    // when every bit is set.
    EXPECT_FALSE(hasState(~StateSet{0}, 64));
}

}  // namespace
}  // namespace dtm::linux_backend
