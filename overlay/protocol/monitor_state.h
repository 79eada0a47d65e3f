#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace overlay {

/// A rectangle in global screen points, origin at the top left, y downwards.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool operator==(const Rect&) const = default;
};

/// What the overlay needs from one `state` line of the monitor.
struct MonitorState {
    bool accessibility = false;
    bool inputMonitoring = false;
    bool visible = false;
    bool globallyPaused = false;
    std::map<std::string, std::string> labels;  // key identifier -> caption
    std::set<std::string> pressed;              // key identifiers held while typing
    std::optional<Rect> anchor;
    std::optional<Rect> field;
    std::optional<Rect> suggestions;

    bool operator==(const MonitorState&) const = default;
};

/// Reads one line of the monitor's standard output. Lines that are not a well-formed `state`
/// message (other message types, broken JSON, missing members) give nothing: a host ignores
/// what it does not understand rather than acting on half a message.
std::optional<MonitorState> parseStateLine(std::string_view line);

}  // namespace overlay
