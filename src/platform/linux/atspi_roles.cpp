/*
 * Translates protocol role numbers into role names and tests single bits of a state set. Text
 * roles are settled first, in a switch, because some of their names depend on the states; other
 * roles go through a fixed table.
 */
#include "platform/linux/atspi_roles.h"

#include <atspi/atspi-constants.h>

#include <utility>

namespace dtm::linux_backend {
namespace {

// Searched from the front, so the first entry for a role wins. Roles handled by the switch in
// roleName never get here, and an entry for one would have no effect.
constexpr std::pair<std::uint32_t, const char*> fixedRoles[] = {
    {ATSPI_ROLE_COMBO_BOX, "AXComboBox"},
    {ATSPI_ROLE_TOOL_BAR, "AXToolbar"},
    {ATSPI_ROLE_FRAME, "AXWindow"},
    {ATSPI_ROLE_WINDOW, "AXWindow"},
    {ATSPI_ROLE_DIALOG, "AXWindow"},
    {ATSPI_ROLE_APPLICATION, "AXApplication"},
    {ATSPI_ROLE_PUSH_BUTTON, "AXButton"},
    {ATSPI_ROLE_TOGGLE_BUTTON, "AXCheckBox"},
    {ATSPI_ROLE_CHECK_BOX, "AXCheckBox"},
    {ATSPI_ROLE_RADIO_BUTTON, "AXRadioButton"},
    {ATSPI_ROLE_LABEL, "AXStaticText"},
    {ATSPI_ROLE_STATIC, "AXStaticText"},
    {ATSPI_ROLE_LIST, "AXList"},
    {ATSPI_ROLE_LIST_BOX, "AXList"},
    {ATSPI_ROLE_LIST_ITEM, "AXCell"},
    {ATSPI_ROLE_TABLE, "AXTable"},
    {ATSPI_ROLE_TABLE_CELL, "AXCell"},
    {ATSPI_ROLE_TREE_TABLE, "AXOutline"},
    {ATSPI_ROLE_MENU_BAR, "AXMenuBar"},
    {ATSPI_ROLE_MENU, "AXMenu"},
    {ATSPI_ROLE_MENU_ITEM, "AXMenuItem"},
    {ATSPI_ROLE_SCROLL_BAR, "AXScrollBar"},
    {ATSPI_ROLE_SCROLL_PANE, "AXScrollArea"},
    {ATSPI_ROLE_SLIDER, "AXSlider"},
    {ATSPI_ROLE_SPIN_BUTTON, "AXIncrementor"},
    {ATSPI_ROLE_PAGE_TAB_LIST, "AXTabGroup"},
    {ATSPI_ROLE_IMAGE, "AXImage"},
    {ATSPI_ROLE_LINK, "AXLink"},
    {ATSPI_ROLE_DOCUMENT_WEB, "AXWebArea"},
    {ATSPI_ROLE_PANEL, "AXGroup"},
    {ATSPI_ROLE_FILLER, "AXGroup"},
    {ATSPI_ROLE_SECTION, "AXGroup"},
    {ATSPI_ROLE_GROUPING, "AXGroup"},
};

}  // namespace

// The range test must come first, since shifting a 64-bit value by 64 or more is undefined; such
// state numbers count as not set. State 3 tests the mask 8.
bool hasState(StateSet states, std::uint32_t state) {
    return state < 64 && (states & (StateSet{1} << state)) != 0;
}

// Password text and a plain entry share one name in roleName, so callers need this test to tell
// them apart.
bool isSecureRole(std::uint32_t role) {
    return role == ATSPI_ROLE_PASSWORD_TEXT;
}

std::string roleName(std::uint32_t role, StateSet states) {
    switch (role) {
        case ATSPI_ROLE_PASSWORD_TEXT:
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_EDITBAR:
            return "AXTextField";
        // Single-line alone gives a field; both states, neither, or multi-line alone give an area.
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_PARAGRAPH:
        case ATSPI_ROLE_DOCUMENT_TEXT:
        case ATSPI_ROLE_TERMINAL:
            // Text that says it is single-line is a field; everything else an area.
            return hasState(states, ATSPI_STATE_SINGLE_LINE) &&
                           !hasState(states, ATSPI_STATE_MULTI_LINE)
                       ? "AXTextField"
                       : "AXTextArea";
        default:
            break;
    }
    for (const auto& [known, name] : fixedRoles) {
        if (known == role) return name;
    }
    return "AXUnknown";
}

}  // namespace dtm::linux_backend
