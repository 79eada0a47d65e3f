#include "focus/suggestion_popup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace dtm {
namespace {

/// Whether a window-list number is an integer within the signed 32-bit range; a real number
/// counts only when it holds an integral value.
std::optional<std::int32_t> asInt32(const platform::WindowNumber& number) {
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    if (const auto* integer = std::get_if<std::int64_t>(&number)) {
        if (*integer < lowest || *integer > highest) return std::nullopt;
        return static_cast<std::int32_t>(*integer);
    }
    const double real = std::get<double>(number);
    if (!(real >= lowest && real <= highest) || std::trunc(real) != real) return std::nullopt;
    return static_cast<std::int32_t>(real);
}

/// A window rectangle normalised as the platform standardises one (negative sizes extend left
/// or upwards).
struct Bounds {
    double minX, minY, maxX, maxY;
    double width() const { return maxX - minX; }
};

Bounds normalised(const platform::Rect& rect) {
    const double x1 = rect.origin.x, x2 = rect.origin.x + rect.size.width;
    const double y1 = rect.origin.y, y2 = rect.origin.y + rect.size.height;
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

/// Every point of the field lies within the window (equal rectangles count as containing).
bool contains(const Bounds& window, const RectObject& field) {
    return window.minX <= field.x && window.minY <= field.y &&
           field.x + field.width <= window.maxX && field.bottom() <= window.maxY;
}

bool isCandidate(const platform::WindowInfo& window, platform::ProcessID pid,
                 const RectObject& field) {
    if (!window.ownerPID) return false;
    const auto owner = asInt32(*window.ownerPID);
    if (!owner || *owner != pid) return false;
    if (!window.layer) return false;
    const auto* layer = std::get_if<std::int64_t>(&*window.layer);
    if (!layer || *layer != 0) return false;
    if (!window.bounds) return false;
    return contains(normalised(*window.bounds), field);
}

}  // namespace

std::optional<RectObject> chromeSuggestions(platform::EventServices& events,
                                            platform::ProcessID pid, const RectObject& field) {
    const auto windows = events.copyWindowList();
    if (!windows) return std::nullopt;

    std::vector<const platform::Rect*> candidates;
    for (const auto& window : *windows) {
        if (isCandidate(window, pid, field)) candidates.push_back(&*window.bounds);
    }
    if (candidates.empty()) return std::nullopt;

    double widest = 0;
    for (const auto* rect : candidates)
        widest = std::max(widest, normalised(*rect).width());

    for (const auto* rect : candidates) {
        const Bounds bounds = normalised(*rect);
        if (!(bounds.width() < widest)) continue;
        if (!(field.top() - bounds.minY <= 40)) continue;
        if (!(bounds.maxY > field.bottom() + 10)) continue;
        return rectDictionary(*rect);
    }
    return std::nullopt;
}

}  // namespace dtm
