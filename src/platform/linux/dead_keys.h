#pragma once

#include <cstdint>
#include <optional>

namespace dtm::linux_backend {

/// The spacing character that stands for a dead key (´ for dead_acute, ¨ for dead_diaeresis,
/// ...), which is what the key shows when dead-key sequences are not started; absent for a
/// keysym that is no dead key of the table.
std::optional<char32_t> spacingCharacterForDeadKey(std::uint32_t keysym);

}  // namespace dtm::linux_backend
