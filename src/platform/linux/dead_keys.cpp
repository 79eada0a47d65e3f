/*
 * Translates a dead-key keysym into a printable character by a linear scan of a constant table. It
 * holds no state and needs no display connection, so calls may come in any order.
 */
#include "platform/linux/dead_keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <utility>

namespace dtm::linux_backend {
namespace {

// A new entry needs a keysym not yet listed: the scan stops at the first match, so a later
// duplicate would never be reached.
constexpr std::pair<std::uint32_t, char32_t> deadKeyTable[] = {
    {XKB_KEY_dead_grave, U'`'},
    {XKB_KEY_dead_acute, U'\u00B4'},
    {XKB_KEY_dead_circumflex, U'^'},
    {XKB_KEY_dead_tilde, U'~'},
    {XKB_KEY_dead_macron, U'\u00AF'},
    {XKB_KEY_dead_breve, U'\u02D8'},
    {XKB_KEY_dead_abovedot, U'\u02D9'},
    {XKB_KEY_dead_diaeresis, U'\u00A8'},
    {XKB_KEY_dead_abovering, U'\u02DA'},
    {XKB_KEY_dead_doubleacute, U'\u02DD'},
    {XKB_KEY_dead_caron, U'\u02C7'},
    {XKB_KEY_dead_cedilla, U'\u00B8'},
    {XKB_KEY_dead_ogonek, U'\u02DB'},
    {XKB_KEY_dead_iota, U'\u037A'},
    {XKB_KEY_dead_belowdot, U'.'},
    {XKB_KEY_dead_stroke, U'/'},
    {XKB_KEY_dead_abovecomma, U'\u02BC'},
    {XKB_KEY_dead_abovereversedcomma, U'\u02BD'},
    {XKB_KEY_dead_semivoiced_sound, U'\u309C'},
    {XKB_KEY_dead_voiced_sound, U'\u309B'},
    {XKB_KEY_dead_currency, U'\u00A4'},
    {XKB_KEY_dead_greek, U'\u00B5'},
};

}  // namespace

std::optional<char32_t> spacingCharacterForDeadKey(std::uint32_t keysym) {
    for (const auto& [dead, spacing] : deadKeyTable) {
        if (dead == keysym) return spacing;
    }
    // An ordinary letter such as XKB_KEY_a ends up here, because the table lists dead keysyms
    // only.
    return std::nullopt;
}

}  // namespace dtm::linux_backend
