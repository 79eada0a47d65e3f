/*
 * Converts an optional sign and decimal digits to a 32-bit process id, using 0 for input it
 * refuses.
 */
#include "shell/process_id.h"

#include <cstdint>
#include <limits>

namespace dtm {

platform::ProcessID parseProcessID(std::optional<std::string_view> text) {
    if (!text || text->empty()) return 0;
    std::string_view digits = *text;
    const bool negative = digits.front() == '-';
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty()) return 0;

    // Accumulate the magnitude, giving up as soon as it leaves the range of either sign.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    // The limit is 2147483648, so "-2147483648" passes. Checking after each digit also keeps the
    // 64-bit sum from overflowing on long input.
    std::int64_t magnitude = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) return 0;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Only positive 2147483648 is still out of range here.
    if (value > std::numeric_limits<std::int32_t>::max()) return 0;
    return static_cast<platform::ProcessID>(value);
}

}  // namespace dtm
