#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/events.h"

namespace dtm::macos {

/// Storage type codes of a platform number (the documented values of `CFNumberType`).
namespace number_type {
inline constexpr long sInt8 = 1;
inline constexpr long sInt16 = 2;
inline constexpr long sInt32 = 3;
inline constexpr long sInt64 = 4;
inline constexpr long float32 = 5;
inline constexpr long float64 = 6;
inline constexpr long charType = 7;
inline constexpr long shortType = 8;
inline constexpr long intType = 9;
inline constexpr long longType = 10;
inline constexpr long longLongType = 11;
inline constexpr long floatType = 12;
inline constexpr long doubleType = 13;
inline constexpr long cfIndex = 14;
inline constexpr long nsInteger = 15;
inline constexpr long cgFloat = 16;
}  // namespace number_type

/// Whether numbers stored with this type code hold a real (floating-point) value.
bool isRealNumberType(long type);

/// A window-description number from a platform number stored with `type`: a real type gives
/// `real`; any other type gives `integer`, the value read as a signed 64-bit integer, or `real`
/// when that read was not exact (absent), as for an unsigned value beyond the signed range.
platform::WindowNumber windowNumber(long type, std::optional<std::int64_t> integer, double real);

/// The window list from `count` entries, front-most first. `entryAt(i)` gives the description
/// of entry i, or nothing when that entry is not a window description at all; then the list as a
/// whole cannot be read and is absent.
template <class EntryAt>
std::optional<std::vector<platform::WindowInfo>> assembleWindowList(std::size_t count,
                                                                    EntryAt&& entryAt) {
    std::vector<platform::WindowInfo> windows;
    windows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<platform::WindowInfo> window = entryAt(i);
        if (!window) return std::nullopt;
        windows.push_back(std::move(*window));
    }
    return windows;
}

}  // namespace dtm::macos
